#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A picture that an Image shows: either a file under assets/ (loaded by resource path) or bytes
// that were downloaded (an encoded PNG/JPEG). Front ends turn it into a texture; the engine only
// names it.
struct Sprite {
    std::string resource_path;   // e.g. "Images/pickaxe_basic"; empty for downloaded pictures
    std::filesystem::path file;  // the file on disk, when it came from assets/
    std::vector<std::uint8_t> encoded;  // the downloaded bytes, when it came from the web
    int width = 0;
    int height = 0;

    // The part of the picture to show, in pixels from its lower-left corner, with its pivot (0..1
    // across the part); the whole picture when absent.
    struct Cut {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        float pivot_x = 0.5f;
        float pivot_y = 0.5f;
    };
    std::optional<Cut> cut;
};

using SpritePtr = std::shared_ptr<const Sprite>;

// The picture with only `wanted` of it shown, clipped to the picture's own pixels: a picture
// smaller than the cut is shown whole, and nothing outside its pixels is ever read. Null for a
// null picture or one of unknown size.
[[nodiscard]] SpritePtr cut_sprite(const SpritePtr& picture, Sprite::Cut wanted);

}  // namespace platform
