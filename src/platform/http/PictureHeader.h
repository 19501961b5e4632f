#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace platform::http {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The pixel size of an encoded PNG or JPEG picture, read from its header; nullopt when the bytes
// are neither (or the header is cut short). Decoding the pixels is the front end's work.
[[nodiscard]] std::optional<PictureSize> read_picture_size(std::span<const std::uint8_t> bytes);

}  // namespace platform::http
