#pragma once

// One frame on its way to a client: bytes of its own (almost every reply), or bytes built once
// and shared by every connection that sends them (a rankings board), with the few bytes that
// differ for this connection put in at their places. A shared frame is never copied: its write
// gathers the shared pieces and its own ones.

#include <asio/buffer.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace devserver::realtime {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class OutFrame {
  public:
    OutFrame() = default;
    explicit OutFrame(std::vector<std::uint8_t> bytes) : own_(std::move(bytes)) {}

    // This connection's bytes at a place of a shared frame, replacing as many shared ones.
    struct Patch {
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };
    // The shared frame with the patches (in order of offset, apart, within the frame) in place.
    [[nodiscard]] static OutFrame shared(SharedBytes bytes, std::vector<Patch> patches);

    [[nodiscard]] std::size_t size() const { return shared_ ? shared_->size() : own_.size(); }
    // Appends the buffers of the frame, in order; valid while the frame lives.
    void add_buffers(std::vector<asio::const_buffer>& out) const;
    // The whole frame in one piece (a copy for a shared frame).
    [[nodiscard]] std::vector<std::uint8_t> bytes() const;

  private:
    // A frame of its own; for a shared one, the patches' bytes one after another.
    std::vector<std::uint8_t> own_;
    SharedBytes shared_;
    struct Piece {
        bool own;
        std::size_t offset;  // in own_ or in *shared_
        std::size_t size;
    };
    std::vector<Piece> pieces_;  // a shared frame's, in order
};

}  // namespace devserver::realtime
