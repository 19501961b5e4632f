#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

#include "app/frontend/Letterbox.h"
#include "app/frontend/SceneGeometry.h"
#include "platform/engine/Engine.h"

namespace app::frontend {

// How a button under the pointer looks this frame.
struct PointerLook {
    const platform::GameObject* hovered = nullptr;
    const platform::GameObject* pressed = nullptr;
};

// Draws the live scene graph with an SDL renderer (a window's, or a software one off-screen):
// shown canvases in order; images with sprite, tint, alpha, rotation and scale about the pivot;
// texts with colour markup and line breaks wrapped to their rectangle; buttons with normal,
// hovered, pressed and non-interactable looks; input fields with a caret (passwords masked);
// toggles; playing particle systems as sparkles. Textures are cached and dropped when unused for a
// while.
class SceneRenderer {
  public:
    SceneRenderer(SDL_Renderer& renderer, std::filesystem::path font_file);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws one frame into the renderer's target and returns where everything was placed (for hit
    // tests). Does not present.
    const std::vector<Placed>& draw(platform::Engine& engine, const Letterbox& box,
                                    const PointerLook& look);
    void draw_cursor(platform::Engine& engine, platform::Vec2 window_point);

  private:
    struct CachedTexture {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t last_used = 0;
    };
    SDL_Texture* sprite_texture(const platform::SpritePtr& sprite, int& w, int& h);
    CachedTexture* text_texture(const std::string& text, int pixel_size, platform::Color colour);
    TTF_Font* font(int pixel_size);
    void draw_quad(const Placed& p, const Letterbox& box, SDL_Texture* texture,
                   platform::Color tint, float fill = 1.0f);
    void draw_text(const Placed& p, const Letterbox& box, const std::string& text, int font_size,
                   platform::Color colour, platform::TextAlign align, bool caret, bool markup);
    void draw_sparkles(platform::Engine& engine, const Placed& p, const Letterbox& box);
    void evict();

    SDL_Renderer& renderer_;
    std::filesystem::path font_file_;
    std::map<int, TTF_Font*> fonts_;
    std::unordered_map<const platform::Sprite*, std::pair<platform::SpritePtr, CachedTexture>>
        sprites_;
    std::map<std::tuple<std::string, int, std::uint32_t>, CachedTexture> texts_;
    // When each playing particle system's current burst started, by object.
    struct Burst {
        int play_count = -1;
        double start = 0;
        std::uint64_t seen = 0;  // the last frame it was drawn
    };
    std::unordered_map<platform::GameObject::Id, Burst> bursts_;
    platform::SpritePtr spark_;
    std::vector<Placed> placed_;
    std::uint64_t frame_ = 0;
};

}  // namespace app::frontend
