#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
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
};

using SpritePtr = std::shared_ptr<const Sprite>;

}  // namespace platform
