#pragma once

// Encoding a pixel buffer as a PNG file in memory, shared by the images the web service draws.

#include <cstdint>
#include <optional>
#include <vector>

namespace devserver::web {

enum class PngPixels { Grey, Rgb };

// `pixels` holds height rows of width pixels, one byte per channel, rows packed without padding.
// Returns the file's bytes, or nothing when the encoder fails.
std::optional<std::vector<std::uint8_t>> encode_png(const std::vector<std::uint8_t>& pixels,
                                                    int width, int height, PngPixels layout);

}  // namespace devserver::web
