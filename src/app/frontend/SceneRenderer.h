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
#include "app/frontend/SdlHandles.h"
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
        TexturePtr texture;
        int width = 0;
        int height = 0;
        std::uint64_t last_used = 0;
    };
    // What every element's draw function sees of the frame.
    struct FrameContext {
        platform::Engine& engine;
        const Letterbox& box;
        const PointerLook& look;
    };
    // How a text is laid out in its rectangle.
    struct TextStyle {
        int font_size = 36;
        platform::Color colour;
        platform::TextAlign align = platform::TextAlign::Center;
        bool caret = false;  // a caret after the text
        bool markup = true;  // read colour markup; typed texts are shown as typed, on one line
    };

    // One draw function per kind of element; each draws nothing for an object without its kind.
    void draw_image(const FrameContext& frame, const Placed& p);
    void draw_toggle(const FrameContext& frame, const Placed& p);
    void draw_input_field(const FrameContext& frame, const Placed& p);
    void draw_label(const FrameContext& frame, const Placed& p);
    void draw_sparkles(const FrameContext& frame, const Placed& p);

    void draw_backdrop(const Letterbox& box);
    void draw_quad(const Placed& p, const Letterbox& box, SDL_Texture* texture,
                   platform::Color tint, float fill = 1.0f);
    void draw_text(const Placed& p, const Letterbox& box, const std::string& text,
                   const TextStyle& style);

    SDL_Texture* sprite_texture(const platform::SpritePtr& sprite, int& w, int& h);
    CachedTexture* text_texture(const std::string& text, int pixel_size, platform::Color colour);
    TTF_Font* font(int pixel_size);
    void evict();

    SDL_Renderer& renderer_;
    std::filesystem::path font_file_;
    std::map<int, FontPtr> fonts_;  // null where the font could not be opened at that size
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
