/*
 * Encodes a pixel buffer as a PNG through libpng's simplified API, in two passes over the same
 * image description: one to learn the size, one to write the bytes.
 */
#include "devserver/web/PngEncode.h"

#include <png.h>

namespace devserver::web {

std::optional<std::vector<std::uint8_t>> encode_png(const std::vector<std::uint8_t>& pixels,
                                                    int width, int height, PngPixels layout) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = layout == PngPixels::Rgb ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    // With no output buffer libpng only counts the bytes; the row stride of 0 means tightly packed
    // rows.
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    std::vector<std::uint8_t> file(size);
    if (!png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    file.resize(size);
    return file;
}

}  // namespace devserver::web
