/*
 * Tests reading a picture's size from the first bytes of a PNG or JPEG, and refusing pictures by
 * that size. Two handmade headers serve as patterns: the first test cuts or spoils them and
 * expects no size, and the second rewrites their size fields to values around kLargestPictureSide.
 * No pixel data is present, so the answers have to come from the header alone.
 */
#include "platform/http/PictureHeader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using platform::http::check_picture;
using platform::http::kLargestPictureSide;
using platform::http::PictureSize;
using platform::http::read_picture_size;

// Takes ints so that character literals and values above 127 can share one list without narrowing
// errors; each is cut to its low eight bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// The signature fills offsets 0 to 7, the chunk length 8 to 11 and the chunk name 12 to 15. Width
// follows at 16 and height at 20, both big-endian: 0, 0, 1, 44 is 256 + 44 = 300. The edits below
// rely on these offsets.
const std::vector<std::uint8_t> kPng =
    bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,   0, 0, 13, 'I', 'H', 'D',
           'R',  0,   0,   1,   44,   0,    0,    0,    200, 8, 6, 0,  0,   0});

// SOI, an APP0 segment of 16 bytes, a DHT marker segment, then SOF2 (progressive) 640 x 480.
const std::vector<std::uint8_t> kJpeg =
    bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F',  'I',  'F',  0, 1,  1, 0, 0,    1, 0,    1,
           0,    0,    0xFF, 0xC4, 0, 3,  0,   0xFF, 0xFF, 0xC2, 0, 17, 8, 1, 0xE0, 2, 0x80, 3});

// n must not exceed v.size(), or the end iterator would lie past the data.
std::vector<std::uint8_t> cut(const std::vector<std::uint8_t>& v, std::size_t n) {
    return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(PictureHeader, ReadsPngAndJpegSizesAndRefusesEverythingElse) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> data;
        std::optional<std::pair<int, int>> size;
    };
    std::vector<std::uint8_t> zero_width = kPng;
    zero_width[16] = zero_width[17] = zero_width[18] = zero_width[19] = 0;
    std::vector<std::uint8_t> not_ihdr = kPng;
    not_ihdr[12] = 'X';
    // The PNG cut to 23 bytes lacks just the last byte of its height. The JPEG cut to 30 bytes
    // ends right after the frame segment's length, before its sizes. The DHT marker 0xC4 lies
    // among the frame marker values without being one, so a reader that takes it for a frame would
    // report a wrong size.
    const std::vector<Case> cases{
        {"png", kPng, std::pair{300, 200}},
        {"jpeg skips segments and the DHT marker", kJpeg, std::pair{640, 480}},
        {"png cut inside IHDR", cut(kPng, 23), std::nullopt},
        {"png of zero width", zero_width, std::nullopt},
        {"png without IHDR first", not_ihdr, std::nullopt},
        {"jpeg cut before the frame header", cut(kJpeg, 30), std::nullopt},
        {"jpeg ending before a frame", bytes({0xFF, 0xD8, 0xFF, 0xD9, 0, 0}), std::nullopt},
        {"html", bytes({'<', 'h', 't', 'm', 'l', '>'}), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = read_picture_size(c.data);
        ASSERT_EQ(size.has_value(), c.size.has_value());
        if (size) {
            EXPECT_EQ(size->width, c.size->first);
            EXPECT_EQ(size->height, c.size->second);
        }
    }
}

// kPng or kJpeg with the size its header declares replaced.
std::vector<std::uint8_t> png_of(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> png = kPng;
    // Writes the highest byte first: for i = 0 the shift is 24, for i = 3 it is 0.
    for (int i = 0; i < 4; ++i) {
        png[static_cast<std::size_t>(16 + i)] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
        png[static_cast<std::size_t>(20 + i)] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
    }
    return png;
}

std::vector<std::uint8_t> jpeg_of(int w, int h) {
    // The format stores each side in two bytes, so w and h must lie within 0 to 65,535; 640
    // becomes 2 and 0x80.
    std::vector<std::uint8_t> jpeg = kJpeg;
    const std::size_t frame = jpeg.size() - 5;  // height (2), width (2), then the component count
    jpeg[frame] = static_cast<std::uint8_t>(h >> 8);
    jpeg[frame + 1] = static_cast<std::uint8_t>(h & 0xFF);
    jpeg[frame + 2] = static_cast<std::uint8_t>(w >> 8);
    jpeg[frame + 3] = static_cast<std::uint8_t>(w & 0xFF);
    return jpeg;
}

TEST(PictureHeader, RefusesPicturesLargerThanTheLimitFromTheHeader) {
    constexpr auto kMax = static_cast<std::uint32_t>(kLargestPictureSide);
    struct Case {
        std::string name;
        std::vector<std::uint8_t> data;
        bool decodable;
    };
    // The limit itself is still accepted, and one side over it is enough to refuse. The huge sizes
    // also make width times height overflow 32 bits.
    const std::vector<Case> cases{
        {"png at the limit", png_of(kMax, kMax), true},
        {"png one pixel wider", png_of(kMax + 1, 1), false},
        {"png one pixel taller", png_of(1, kMax + 1), false},
        {"png of 20,000 x 20,000", png_of(20'000, 20'000), false},
        {"png of the largest size the format holds", png_of(0x7FFFFFFF, 0x7FFFFFFF), false},
        {"jpeg at the limit", jpeg_of(kLargestPictureSide, kLargestPictureSide), true},
        {"jpeg one pixel wider", jpeg_of(kLargestPictureSide + 1, 10), false},
        {"jpeg of 65,535 x 65,535", jpeg_of(65'535, 65'535), false},
        {"not a picture", bytes({'G', 'I', 'F', '8', '9', 'a'}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_picture(c.data);
        // Fatal on a mismatch, since the std::get calls below throw when the other alternative is
        // held.
        ASSERT_EQ(std::holds_alternative<PictureSize>(checked), c.decodable);
        if (c.decodable) {
            EXPECT_EQ(std::get<PictureSize>(checked).width, read_picture_size(c.data)->width);
        } else {
            // A refusal carries a message, which must say something.
            EXPECT_FALSE(std::get<std::string>(checked).empty());
        }
    }
}

}  // namespace
