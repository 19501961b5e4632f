/*
 * Tests points against polygons and writes a finished picture to disk as an 8-bit RGBA PNG through
 * libpng. The point test helps to fill a Canvas; the writer reads its pixels back row by row.
 * Failure is reported by returning false with a message in error, after closing what was opened.
 */
#include "Canvas.h"

#include <png.h>

#include <cstdio>

namespace artgen {

bool in_polygon(const std::vector<Point>& poly, float x, float y) {
    bool in = false;
    // j starts at the last corner and then trails i by one, so the outline closes itself.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto& a = poly[i];
        const auto& b = poly[j];
        // Counts the edges a ray to the right crosses; an odd count means inside. Level edges fail
        // the first test, so the division never sees b.y - a.y = 0.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
            in = !in;
        }
    }
    return in;
}

bool write_png(const Canvas& canvas, const std::filesystem::path& file, std::string& error) {
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    if (out == nullptr) {
        error = "cannot write " + file.string();
        return false;
    }
    // Made before the error return point: libpng's longjmp must not jump over a destructor.
    std::vector<png_byte> row(static_cast<std::size_t>(canvas.width()) * 4);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        error = "libpng could not start on " + file.string();
        return false;
    }
    // A libpng error further down returns here with a non-zero value. png, info and out are not
    // assigned after this line, so they are still valid for the clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        error = "libpng failed on " + file.string();
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width()),
                 static_cast<png_uint_32>(canvas.height()), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const Rgba& p = canvas.pixels()[static_cast<std::size_t>(y * canvas.width() + x)];
            auto byte = [](float v) {
                // Clamping first keeps overshooting shades from wrapping round; 0.5 becomes 128.
                return static_cast<png_byte>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            };
            row[static_cast<std::size_t>(x) * 4 + 0] = byte(p.r);
            row[static_cast<std::size_t>(x) * 4 + 1] = byte(p.g);
            row[static_cast<std::size_t>(x) * 4 + 2] = byte(p.b);
            row[static_cast<std::size_t>(x) * 4 + 3] = byte(p.a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return true;
}

}  // namespace artgen
