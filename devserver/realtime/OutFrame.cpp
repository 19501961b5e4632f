/*
 * Sends one large buffer to many receivers with small parts replaced for each, without copying or
 * changing that buffer. shared() cuts the frame into pieces that lie either in the shared bytes or
 * in the frame's own; add_buffers() lists them for a gathered write and bytes() joins them. A
 * frame with no shared buffer is simply its own bytes.
 */
#include "devserver/realtime/OutFrame.h"

#include <stdexcept>

namespace devserver::realtime {

OutFrame OutFrame::shared(SharedBytes bytes, std::vector<Patch> patches) {
    OutFrame frame;
    std::size_t at = 0;
    for (const Patch& patch : patches) {
        // Patches must ascend without overlapping. Each replaces as many bytes as it holds, so the
        // length stays the same: 4 bytes at offset 10 of 100 give shared 0-9, own 4, shared 14-99.
        if (patch.offset < at || patch.offset + patch.bytes.size() > bytes->size()) {
            throw std::logic_error("a patch outside its shared frame or out of order");
        }
        if (patch.offset > at) {
            frame.pieces_.push_back({false, at, patch.offset - at});
        }
        // The offset is taken before the insert below, so it marks where this patch will start; an
        // offset also survives own_ reallocating, as a pointer would not.
        frame.pieces_.push_back({true, frame.own_.size(), patch.bytes.size()});
        frame.own_.insert(frame.own_.end(), patch.bytes.begin(), patch.bytes.end());
        at = patch.offset + patch.bytes.size();
    }
    if (at < bytes->size()) {
        frame.pieces_.push_back({false, at, bytes->size() - at});
    }
    frame.shared_ = std::move(bytes);
    return frame;
}

// The buffers only point into this frame and its shared bytes, so the frame must stay alive and
// unchanged until the write has finished.
void OutFrame::add_buffers(std::vector<asio::const_buffer>& out) const {
    if (!shared_) {
        out.emplace_back(asio::buffer(own_));
        return;
    }
    for (const Piece& piece : pieces_) {
        const std::uint8_t* base = piece.own ? own_.data() : shared_->data();
        out.emplace_back(base + piece.offset, piece.size);
    }
}

std::vector<std::uint8_t> OutFrame::bytes() const {
    if (!shared_) {
        return own_;
    }
    std::vector<std::uint8_t> whole;
    whole.reserve(size());
    for (const Piece& piece : pieces_) {
        const std::uint8_t* base = piece.own ? own_.data() : shared_->data();
        whole.insert(whole.end(), base + piece.offset, base + piece.offset + piece.size);
    }
    return whole;
}

}  // namespace devserver::realtime
