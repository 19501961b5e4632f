/*
 * Finds pictures, prefabs and scene files under one data folder. Sprites and prefabs are looked up
 * in a cache first, and their paths are checked before the disk is touched. A sprite carries only
 * its path, file and pixel size here, with no pixels decoded. The two loaders treat failure
 * differently: a missing picture is a null pointer that is remembered, while a prefab failure is
 * returned as an error and tried again on the next call.
 */
#include "platform/engine/Resources.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

// Resource paths are relative names of the game's own; refuse anything that could leave the folder.
bool is_safe_resource_path(std::string_view path) {
    // Joining a path that starts with '/' onto the data folder would replace the folder instead of
    // extending it.
    if (path.empty() || path.front() == '/') {
        return false;
    }
    const std::filesystem::path p{std::string(path)};
    for (const auto& part : p) {
        // Compares whole path parts, so "Images/../x" is refused but "a..b" is accepted.
        if (part == "..") {
            return false;
        }
    }
    return true;
}

// Reads width and height from a PNG header without decoding it.
void read_png_size(const std::filesystem::path& file, Sprite& sprite) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    // A file shorter than 24 bytes fails here and leaves the size as it was.
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
        return;
    }
    // Joins four bytes with the highest first: 00 00 04 38 gives 1080.
    auto be32 = [&](int at) {
        return (std::uint32_t{header[at]} << 24) | (std::uint32_t{header[at + 1]} << 16) |
               (std::uint32_t{header[at + 2]} << 8) | std::uint32_t{header[at + 3]};
    };
    // A PNG keeps its size in the IHDR chunk at bytes 16..23; anything else stays 0 × 0.
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(std::begin(kSignature), std::end(kSignature), header)) {
        return;
    }
    const std::uint32_t width = be32(16);
    const std::uint32_t height = be32(20);
    // The format limits both to 2^31 - 1.
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        return;
    }
    sprite.width = static_cast<int>(width);
    sprite.height = static_cast<int>(height);
}

}  // namespace

Result<nlohmann::json> read_json_file(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return fail("cannot open " + file.string());
    }
    try {
        // Parsing is set to throw on bad syntax, and the handler below turns that into a failed
        // Result naming the file.
        return nlohmann::json::parse(in, nullptr, true, /*ignore_comments=*/true);
    } catch (const nlohmann::json::exception& e) {
        return fail(file.string() + ": " + e.what());
    }
}

Resources::Resources(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

std::filesystem::path Resources::scene_file(std::string_view scene) const {
    return data_dir_ / "layouts" / (std::string(scene) + ".json");
}

SpritePtr Resources::load_sprite(std::string_view path) {
    if (auto it = sprites_.find(path); it != sprites_.end()) {
        return it->second;
    }
    SpritePtr result;
    if (is_safe_resource_path(path)) {
        const auto file = data_dir_ / "assets" / (std::string(path) + ".png");
        std::error_code ec;
        // The error code overload reports a file system error as "not a file" instead of throwing.
        if (std::filesystem::is_regular_file(file, ec)) {
            auto sprite = std::make_shared<Sprite>();
            sprite->resource_path = std::string(path);
            sprite->file = file;
            read_png_size(file, *sprite);
            result = std::move(sprite);
        }
    }
    if (!result) {
        spdlog::debug("picture {} not found", path);
    }
    // Stores null for a miss as well, so repeated requests for an absent picture skip the disk and
    // the log line.
    sprites_.emplace(std::string(path), result);
    return result;
}

Result<const nlohmann::json*> Resources::load_prefab(std::string_view path) {
    if (auto it = prefabs_.find(path); it != prefabs_.end()) {
        return &it->second;
    }
    if (!is_safe_resource_path(path)) {
        return fail("bad resource path " + std::string(path));
    }
    auto json = read_json_file(data_dir_ / "layouts" / "resources" / (std::string(path) + ".json"));
    if (!json.ok()) {
        return Error{json.error()};
    }
    // A file holding just the word null parses without error, so it is turned away here before it
    // can be cached.
    if (json->is_null()) {
        return fail("prefab " + std::string(path) + " holds nothing");
    }
    auto [it, inserted] = prefabs_.emplace(std::string(path), std::move(json).value());
    // Points into the cache entry, not to a copy, so the caller does not own the result.
    return &it->second;
}

}  // namespace platform
