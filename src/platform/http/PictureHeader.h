#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace platform::http {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The pixel size of an encoded PNG or JPEG picture, read from its header; nullopt when the bytes
// are neither (or the header is cut short). Decoding the pixels is the front end's work.
[[nodiscard]] std::optional<PictureSize> read_picture_size(std::span<const std::uint8_t> bytes);

// The largest side, in pixels, of a picture the client decodes. A small file can declare a huge
// size (a 1.5 MB download of 20,000 x 20,000 pixels decodes to 1.6 GB), so the size is checked
// from the header before any pixel is decoded.
inline constexpr int kLargestPictureSide = 4096;

// The size of a picture the client may decode, or why it may not: the bytes are no PNG or JPEG,
// or a side is above kLargestPictureSide.
[[nodiscard]] std::variant<PictureSize, std::string> check_picture(
    std::span<const std::uint8_t> bytes);

}  // namespace platform::http
