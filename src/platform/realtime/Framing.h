#pragma once

// Framing of the realtime connection (TCP, both directions).
//
//   frame    := length flags tag payload
//   length   := uint32, big-endian: the byte count of flags + tag + payload,
//               kMinFrameLength (3) .. the receiver's own maximum (each side sets its own:
//               the game client takes large boards, the server small requests); anything else
//               ends the connection before a byte of the frame is buffered for it
//   flags    := uint8; 0 for every game message
//                 bit 7 (kCommandFlag): a command of the connection itself, consumed by the client.
//                   tag kHandshakeTag (0), server to client: payload = the client's id, uint16
//                   big-endian. The connection counts as set up once it arrives.
//                 bit 6 (kPingFlag): the payload starts with a 16-bit ping code (big-endian).
//                   A ping of tag kPingRequestTag asks the peer to send the same code back under
//                   kPingReplyTag. Pings are consumed by the connection, like commands.
//   tag      := uint16, big-endian
//   payload  := the message body (see MessageWriter.h for how bodies are written)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::realtime {

inline constexpr std::uint32_t kMinFrameLength = 3;  // flags byte + 16-bit tag
inline constexpr std::size_t kLengthPrefixSize = 4;

inline constexpr std::uint8_t kCommandFlag = 0x80;
inline constexpr std::uint8_t kPingFlag = 0x40;

inline constexpr std::uint16_t kHandshakeTag = 0;  // command: the server hands out the client's id
inline constexpr std::uint16_t kPingRequestTag = 0;
inline constexpr std::uint16_t kPingReplyTag = 1;

struct Frame {
    std::uint8_t flags = 0;
    std::uint16_t tag = 0;
    std::vector<std::uint8_t> body;  // everything after the tag (for a ping: code first)

    [[nodiscard]] bool is_command() const { return (flags & kCommandFlag) != 0; }
    [[nodiscard]] bool is_ping() const { return (flags & kPingFlag) != 0; }
};

// The complete frame (length prefix included). The caller keeps body within what the peer takes.
[[nodiscard]] std::vector<std::uint8_t> encode_frame(std::uint8_t flags, std::uint16_t tag,
                                                     std::span<const std::uint8_t> body);

// The server's set-up command that gives the client its id.
[[nodiscard]] std::vector<std::uint8_t> encode_handshake(std::uint16_t client_id);
// The id carried by a handshake command; nullopt when the frame is not a well-formed handshake.
[[nodiscard]] std::optional<std::uint16_t> handshake_client_id(const Frame& frame);

// A ping frame of the given tag (kPingRequestTag or kPingReplyTag) carrying code.
[[nodiscard]] std::vector<std::uint8_t> encode_ping(std::uint16_t tag, std::uint16_t code);
// The code of a ping frame; nullopt when the frame is no ping.
[[nodiscard]] std::optional<std::uint16_t> ping_code(const Frame& frame);

// An incremental decoder for one byte stream: feed what the socket gave, then pop frames until
// NeedMore. A length outside [kMinFrameLength, max_frame_length], or a ping frame too short for
// its code, makes the decoder Invalid for good: nothing of that frame is buffered, and later feeds
// are dropped. The decoder never reserves memory from a declared length; it holds at most what was
// fed.
class FrameDecoder {
  public:
    enum class Status { NeedMore, FrameReady, Invalid };

    // max_frame_length counts flags + tag + body, as the length prefix does.
    explicit FrameDecoder(std::uint32_t max_frame_length) : max_frame_length_(max_frame_length) {}

    void feed(std::span<const std::uint8_t> bytes);
    // FrameReady: out holds the next frame (its body storage is reused).
    [[nodiscard]] Status next(Frame& out);

    [[nodiscard]] bool invalid() const { return invalid_; }
    // Bytes fed but not yet returned as frames.
    [[nodiscard]] std::size_t buffered() const { return buffer_.size() - start_; }
    // The whole size (prefix included) of the frame being received, once its length prefix has
    // arrived and is acceptable; nullopt before that.
    [[nodiscard]] std::optional<std::size_t> pending_frame_size() const;
    // The refused length prefix once the decoder went Invalid for a length (0 otherwise), so
    // that the refusal can be logged.
    [[nodiscard]] std::uint32_t refused_length() const { return refused_length_; }
    // Hands back memory kept from an earlier large frame once nothing is buffered and more than
    // `keep` bytes are reserved.
    void release_spare_capacity(std::size_t keep);
    // Forget everything, including an Invalid verdict (for a new connection).
    void reset();

  private:
    void compact();
    Status mark_invalid();

    std::uint32_t max_frame_length_;
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;  // first byte not yet consumed
    bool invalid_ = false;
    std::uint32_t refused_length_ = 0;
};

}  // namespace platform::realtime
