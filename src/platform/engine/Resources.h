#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/Result.h"
#include "platform/engine/Sprite.h"

namespace platform {

// Finds what the game loads by resource path:
//   scenes    layouts/<Name>.json
//   prefabs   layouts/resources/<path>.json      ("Prefabs/GemParticle", "ranked_user")
//   pictures  assets/<path>.png                   ("Images/pickaxe_basic")
// A missing picture is "none" (null), never a crash. Parsed files are cached.
class Resources {
  public:
    explicit Resources(std::filesystem::path data_dir);

    [[nodiscard]] const std::filesystem::path& data_dir() const { return data_dir_; }
    [[nodiscard]] std::filesystem::path scene_file(std::string_view scene) const;

    [[nodiscard]] SpritePtr load_sprite(std::string_view path);
    // The layout object of a prefab (never null), or why there is none: absent or malformed.
    [[nodiscard]] Result<const nlohmann::json*> load_prefab(std::string_view path);

  private:
    std::filesystem::path data_dir_;
    std::map<std::string, SpritePtr, std::less<>> sprites_;
    std::map<std::string, nlohmann::json, std::less<>> prefabs_;
};

// Reads a JSON file (comments allowed).
[[nodiscard]] Result<nlohmann::json> read_json_file(const std::filesystem::path& file);

}  // namespace platform
