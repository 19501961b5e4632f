/*
 * Turns text into a square grey-scale PNG: libqrencode builds the symbol, its modules are painted
 * as black squares on a white canvas, and the canvas goes to the PNG encoder.
 */
#include "devserver/web/QrImage.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <string>

#include "devserver/web/PngEncode.h"

namespace devserver::web {
namespace {

constexpr int kQuietModules = 4;

struct QrCodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> qr_png(std::string_view text, int pixels) {
    if (pixels <= 0) {
        return std::nullopt;
    }
    const std::string terminated(text);
    // Version 0 lets the library pick the smallest symbol that fits; a null result, as for too
    // much data, becomes nullopt.
    std::unique_ptr<QRcode, QrCodeDeleter> code(QRcode_encodeData(
        static_cast<int>(terminated.size()),
        reinterpret_cast<const unsigned char*>(terminated.data()), 0, QR_ECLEVEL_M));
    if (!code) {
        return std::nullopt;
    }
    const int modules = code->width + 2 * kQuietModules;
    const int scale = pixels / modules;
    if (scale < 1) {
        return std::nullopt;
    }
    // Half the pixels left over by whole-number scaling, plus the quiet zone. For 512 pixels and a
    // 21-module symbol: 29 modules, scale 17, 19 pixels over, so the offset is 9 + 68 = 77.
    const int offset = (pixels - modules * scale) / 2 + kQuietModules * scale;

    // White everywhere, then each dark module as a scale x scale square.
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(pixels) * pixels, 0xff);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each symbol byte is the module's colour (1 = dark).
            if ((code->data[y * code->width + x] & 1) == 0) {
                continue;
            }
            for (int dy = 0; dy < scale; ++dy) {
                auto* row =
                    grey.data() + static_cast<std::size_t>(offset + y * scale + dy) * pixels;
                std::fill_n(row + offset + x * scale, scale, std::uint8_t{0});
            }
        }
    }

    return encode_png(grey, pixels, pixels, PngPixels::Grey);
}

}  // namespace devserver::web
