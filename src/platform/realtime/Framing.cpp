/*
 * Builds and parses length-prefixed frames. The handshake and ping encoders wrap a two-byte body
 * with encode_frame(), and their readers check a decoded frame before taking the number out.
 * FrameDecoder appends fed bytes to one buffer, and next() consumes frames by advancing start_
 * rather than erasing; the used-up front is reclaimed on a later feed(). Once a frame is refused,
 * the decoder stays invalid until reset().
 */
#include "platform/realtime/Framing.h"

#include <array>

namespace platform::realtime {
namespace {

constexpr std::size_t kPingCodeSize = 2;
// Past this many consumed bytes, the decoder moves the unread rest to the front of its buffer.
constexpr std::size_t kCompactThreshold = 64 * 1024;

std::uint32_t get_be32(const std::uint8_t* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

std::uint16_t get_be16(const std::uint8_t* b) {
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::array<std::uint8_t, 2> be16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

}  // namespace

// The length counts flags, tag and body but not the prefix itself. A handshake for id 258 has a
// 2-byte body, so its length is 5 and the 9 bytes are 00 00 00 05 80 00 00 01 02.
std::vector<std::uint8_t> encode_frame(std::uint8_t flags, std::uint16_t tag,
                                       std::span<const std::uint8_t> body) {
    const auto length = static_cast<std::uint32_t>(kMinFrameLength + body.size());
    std::vector<std::uint8_t> out;
    out.reserve(kLengthPrefixSize + length);
    out.push_back(static_cast<std::uint8_t>(length >> 24));
    out.push_back(static_cast<std::uint8_t>(length >> 16));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(flags);
    const auto tag_bytes = be16(tag);
    out.insert(out.end(), tag_bytes.begin(), tag_bytes.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::uint8_t> encode_handshake(std::uint16_t client_id) {
    return encode_frame(kCommandFlag, kHandshakeTag, be16(client_id));
}

// The body must be exactly two bytes, whereas ping_code() accepts extra bytes after the code.
std::optional<std::uint16_t> handshake_client_id(const Frame& frame) {
    if (!frame.is_command() || frame.tag != kHandshakeTag || frame.body.size() != 2) {
        return std::nullopt;
    }
    return get_be16(frame.body.data());
}

std::vector<std::uint8_t> encode_ping(std::uint16_t tag, std::uint16_t code) {
    return encode_frame(kPingFlag, tag, be16(code));
}

std::optional<std::uint16_t> ping_code(const Frame& frame) {
    if (!frame.is_ping() || frame.body.size() < kPingCodeSize) {
        return std::nullopt;
    }
    return get_be16(frame.body.data());
}

void FrameDecoder::feed(std::span<const std::uint8_t> bytes) {
    if (invalid_) {
        return;
    }
    compact();
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// NeedMore changes nothing, so the call can be repeated after the next feed(); out is written only
// for FrameReady.
FrameDecoder::Status FrameDecoder::next(Frame& out) {
    if (invalid_) {
        return Status::Invalid;
    }
    if (buffered() < kLengthPrefixSize) {
        return Status::NeedMore;
    }
    const std::uint8_t* head = buffer_.data() + start_;
    const std::uint32_t length = get_be32(head);
    if (length < kMinFrameLength || length > max_frame_length_) {
        // Recorded for a bad length only; a refused ping leaves it at 0.
        refused_length_ = length;
        return mark_invalid();
    }
    // The flags byte may already tell that a ping frame is too short to hold its code.
    if (buffered() > kLengthPrefixSize && (head[kLengthPrefixSize] & kPingFlag) != 0 &&
        length < kMinFrameLength + kPingCodeSize) {
        return mark_invalid();
    }
    if (buffered() < kLengthPrefixSize + length) {
        return Status::NeedMore;
    }
    const std::uint8_t* frame = head + kLengthPrefixSize;
    out.flags = frame[0];
    out.tag = get_be16(frame + 1);
    // The body is length - 3 bytes, so a length of 3 gives an empty one.
    out.body.assign(frame + kMinFrameLength, frame + length);
    start_ += kLengthPrefixSize + length;
    return Status::FrameReady;
}

// start_ has to go back to 0 along with the cleared buffer, or buffered() would wrap around below
// zero.
FrameDecoder::Status FrameDecoder::mark_invalid() {
    invalid_ = true;
    buffer_.clear();
    buffer_.shrink_to_fit();
    start_ = 0;
    return Status::Invalid;
}

// Applies the same length limits as next() but only looks: a bad length gives nullopt here without
// making the decoder invalid.
std::optional<std::size_t> FrameDecoder::pending_frame_size() const {
    if (invalid_ || buffered() < kLengthPrefixSize) {
        return std::nullopt;
    }
    const std::uint32_t length = get_be32(buffer_.data() + start_);
    if (length < kMinFrameLength || length > max_frame_length_) {
        return std::nullopt;
    }
    return kLengthPrefixSize + std::size_t{length};
}

void FrameDecoder::release_spare_capacity(std::size_t keep) {
    if (buffered() == 0 && buffer_.capacity() > keep) {
        buffer_ = {};
        start_ = 0;
    }
}

void FrameDecoder::reset() {
    buffer_.clear();
    start_ = 0;
    invalid_ = false;
    refused_length_ = 0;
}

// Moves the unread rest only when at least half the buffer is consumed, so a move never copies
// more bytes than it frees. With 70000 of 100000 bytes consumed, 30000 are moved; with 70000 of
// 200000, nothing is.
void FrameDecoder::compact() {
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ >= kCompactThreshold && start_ * 2 >= buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
}

}  // namespace platform::realtime
