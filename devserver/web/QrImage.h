#pragma once

// QR code pictures for wallet linking: libqrencode makes the symbol, libpng writes it as a
// grey-scale PNG of a fixed square size (the client cuts a 512 x 512 picture out of it).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace devserver::web {

inline constexpr int kQrImagePixels = 512;

// The PNG file of a QR code (error correction M, 8-bit mode) holding text, with a quiet zone of
// four modules, scaled by whole pixels and centred. nullopt when the text is too long for a QR
// code or encoding fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> qr_png(std::string_view text,
                                                              int pixels = kQrImagePixels);

}  // namespace devserver::web
