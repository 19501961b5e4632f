/*
 * Draws QR pictures with qr_png and reads them back through libpng, so the checks look at real
 * pixels and not just at the file's bytes. They cover the size, the pure black and white pixels,
 * the white border and the refusal of input that cannot be drawn. No test reads the text back out
 * of the symbol.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "devserver/web/QrImage.h"

namespace devserver::web {
namespace {

// grey holds one byte per pixel, row after row. Check ok first: if the second read step fails,
// grey already has its size while width and height are still 0.
struct DecodedPng {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;
};

DecodedPng decode(const std::vector<std::uint8_t>& file) {
    DecodedPng out;
    png_image image{};
    // libpng refuses an image whose version is not set, and expects the other fields to be zero.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        return out;
    }
    // Must be set between the two read steps, since PNG_IMAGE_SIZE works out the buffer from it.
    image.format = PNG_FORMAT_GRAY;
    out.grey.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.grey.data(), 0, nullptr)) {
        png_image_free(&image);
        return out;
    }
    out.ok = true;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return out;
}

TEST(QrImageTest, MakesADecodableSquarePngWithAQuietBorder) {
    const auto png = qr_png("delvora-wallet-link:0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(png.has_value());
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Stops the test here on a short file, because std::equal below would read past its end.
    ASSERT_GE(png->size(), signature.size());
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));

    const DecodedPng image = decode(*png);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, kQrImagePixels);
    EXPECT_EQ(image.height, kQrImagePixels);
    std::size_t dark = 0;
    for (auto pixel : image.grey) {
        // No grey in between: a blurred or scaled module edge would fail here.
        ASSERT_TRUE(pixel == 0 || pixel == 255);
        dark += pixel == 0 ? 1 : 0;
    }
    // A QR symbol is roughly half dark; the border rows and columns are white.
    EXPECT_GT(dark, image.grey.size() / 5);
    // Together the bounds are 20% and 60% of the pixels, wide because the share of dark modules
    // varies with the text.
    EXPECT_LT(dark, image.grey.size() * 3 / 5);
    for (int i = 0; i < kQrImagePixels; ++i) {
        EXPECT_EQ(image.grey[static_cast<std::size_t>(i)], 255);                   // first row
        EXPECT_EQ(image.grey[static_cast<std::size_t>(i) * kQrImagePixels], 255);  // first column
    }
    // The finder pattern's top-left corner sits just inside the quiet zone: dark.
    bool found_dark_near_corner = false;
    // Walks the diagonal, pixel (y, y), through the first quarter. The border is equally wide on
    // both sides, so the diagonal leads to the corner of the finder pattern.
    for (int y = 0; y < kQrImagePixels / 4 && !found_dark_near_corner; ++y) {
        found_dark_near_corner = image.grey[static_cast<std::size_t>(y) * kQrImagePixels +
                                            static_cast<std::size_t>(y)] == 0;
    }
    EXPECT_TRUE(found_dark_near_corner);
}

TEST(QrImageTest, DifferentTextsGiveDifferentPictures) {
    const auto a = qr_png("delvora-wallet-link:aaaa");
    const auto b = qr_png("delvora-wallet-link:bbbb");
    ASSERT_TRUE(a && b);
    EXPECT_NE(decode(*a).grey, decode(*b).grey);
}

TEST(QrImageTest, RefusesWhatCannotBeDrawn) {
    // Lower-case letters need byte mode, where the largest symbol holds 2953 bytes. The smallest
    // symbol is 21 modules wide, so 10 pixels cannot show it.
    EXPECT_FALSE(qr_png(std::string(4000, 'x')).has_value());  // too long for any QR version
    EXPECT_FALSE(qr_png("short", 10).has_value());             // smaller than one pixel per module
    EXPECT_FALSE(qr_png("short", 0).has_value());
}

}  // namespace
}  // namespace devserver::web
