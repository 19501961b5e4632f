/*
 * Paints an RGB gradient with diagonal bands into memory, row by row, and hands the pixels to
 * encode_png, whose result is returned.
 */
#include "devserver/web/BannerImage.h"

#include <algorithm>

#include "devserver/web/PngEncode.h"

namespace devserver::web {

std::optional<std::vector<std::uint8_t>> banner_png(int width, int height) {
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    // A purple-to-gold sweep crossed by darker diagonal bands.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The divisor is at least 1, so a picture one pixel wide does not divide by zero.
            const double t = static_cast<double>(x) / std::max(1, width - 1);
            // Pixels where x + y is 0 to 39 are darkened, 40 to 119 are not, and 120 starts the
            // next dark band.
            const bool band = ((x + y) / 40) % 3 == 0;
            const double shade = band ? 0.75 : 1.0;
            auto* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            p[0] = static_cast<std::uint8_t>((98 + t * (255 - 98)) * shade);
            p[1] = static_cast<std::uint8_t>((0 + t * 184) * shade);
            p[2] = static_cast<std::uint8_t>((250 - t * 250) * shade);
        }
    }
    return encode_png(rgb, width, height, PngPixels::Rgb);
}

}  // namespace devserver::web
