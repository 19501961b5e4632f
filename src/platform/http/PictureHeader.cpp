/*
 * Reads a picture's size from its leading bytes without decoding pixels, then holds it against the
 * client's limit. PNG keeps the size at a fixed place, while JPEG needs a walk from segment to
 * segment until a frame header turns up. Both readers check lengths before they read, because the
 * byte helpers do not.
 */
#include "platform/http/PictureHeader.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace platform::http {

namespace {

// Big-endian read; the caller guarantees four bytes from `at`. Widening to unsigned first keeps a
// high top byte from shifting into the sign of an int.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

int be16(std::span<const std::uint8_t> b, std::size_t at) {
    return (int{b[at]} << 8) | int{b[at + 1]};
}

std::optional<PictureSize> png_size(std::span<const std::uint8_t> b) {
    constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // signature, then the IHDR chunk: length (4), type (4), width (4), height (4)
    if (b.size() < 24 || !std::equal(kSignature.begin(), kSignature.end(), b.begin())) {
        return std::nullopt;
    }
    if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') {
        return std::nullopt;
    }
    const std::uint32_t w = be32(b, 16);
    const std::uint32_t h = be32(b, 20);
    constexpr std::uint32_t kLargest = 0x7FFFFFFF;
    // The upper bound is the largest 32-bit int, so the casts below keep the value.
    if (w == 0 || h == 0 || w > kLargest || h > kLargest) {
        return std::nullopt;
    }
    return PictureSize{static_cast<int>(w), static_cast<int>(h)};
}

// A start-of-frame marker carries the size; C4 (Huffman tables), C8 (reserved) and CC (arithmetic
// coding conditioning) share the range but are not frames.
bool is_start_of_frame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<PictureSize> jpeg_size(std::span<const std::uint8_t> b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) {
        return std::nullopt;
    }
    std::size_t at = 2;
    // Four bytes cover the marker and its length field, which are read before anything else in the
    // segment.
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) {
            return std::nullopt;
        }
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) {
            // Moving one byte makes the second 0xFF the possible start of the marker: FF FF C0 is
            // read next as FF C0.
            ++at;  // fill byte
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) {
            return std::nullopt;  // end of image or start of scan before any frame header
        }
        const int length = be16(b, at + 2);
        // The length counts its own two bytes, so a smaller value cannot be valid.
        if (length < 2) {
            return std::nullopt;
        }
        if (is_start_of_frame(marker)) {
            // length (2), precision (1), height (2), width (2)
            if (at + 9 > b.size()) {
                return std::nullopt;
            }
            const int h = be16(b, at + 5);
            const int w = be16(b, at + 7);
            if (w == 0 || h == 0) {
                return std::nullopt;
            }
            return PictureSize{w, h};
        }
        // The length leaves out the two marker bytes: a segment at 2 with length 16 puts the next
        // marker at 20.
        at += 2 + static_cast<std::size_t>(length);
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureSize> read_picture_size(std::span<const std::uint8_t> bytes) {
    // The two signatures differ in their first byte, so a picture can match only one reader.
    if (auto size = png_size(bytes)) {
        return size;
    }
    return jpeg_size(bytes);
}

std::variant<PictureSize, std::string> check_picture(std::span<const std::uint8_t> bytes) {
    const auto size = read_picture_size(bytes);
    if (!size) {
        return std::string("the download is not a PNG or JPEG picture");
    }
    // Each side is tested alone and the limit itself passes: 4096 x 4096 is accepted, 4097 x 1 is
    // refused.
    if (size->width > kLargestPictureSide || size->height > kLargestPictureSide) {
        return "the picture declares " + std::to_string(size->width) + " x " +
               std::to_string(size->height) + " pixels, above the " +
               std::to_string(kLargestPictureSide) + " x " + std::to_string(kLargestPictureSide) +
               " the client decodes";
    }
    return *size;
}

}  // namespace platform::http
