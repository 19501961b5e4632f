#include "platform/http/PictureHeader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::http::read_picture_size;

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

const std::vector<std::uint8_t> kPng =
    bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,   0, 0, 13, 'I', 'H', 'D',
           'R',  0,   0,   1,   44,   0,    0,    0,    200, 8, 6, 0,  0,   0});

// SOI, an APP0 segment of 16 bytes, a DHT marker segment, then SOF2 (progressive) 640 x 480.
const std::vector<std::uint8_t> kJpeg =
    bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F',  'I',  'F',  0, 1,  1, 0, 0,    1, 0,    1,
           0,    0,    0xFF, 0xC4, 0, 3,  0,   0xFF, 0xFF, 0xC2, 0, 17, 8, 1, 0xE0, 2, 0x80, 3});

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

}  // namespace
