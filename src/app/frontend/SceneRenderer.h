#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/frontend/DrawList.h"
#include "app/frontend/Letterbox.h"
#include "app/frontend/SceneGeometry.h"
#include "app/frontend/StaticLayer.h"
#include "app/frontend/TextLayout.h"
#include "app/frontend/TextureCache.h"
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
// toggles; playing particle systems as sparkles.
//
// A frame is first recorded, object by object, then drawn: what lies under an opaque picture that
// covers the whole window is not drawn, and what did not change is copied from a cached layer
// (StaticLayer). Textures are cached and dropped when unused for a while; a text is laid out
// again only when it or its size changes.
class SceneRenderer {
  public:
    SceneRenderer(SDL_Renderer& renderer, FontFiles fonts);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws one frame into the renderer's target and returns where everything was placed (for hit
    // tests). Does not present.
    const std::vector<Placed>& draw(platform::Engine& engine, const Letterbox& box,
                                    const PointerLook& look);
    void draw_cursor(platform::Engine& engine, platform::Vec2 window_point);
    // The renderer lost the contents of its target textures (SDL_RENDER_TARGETS_RESET).
    void targets_lost() { layer_.forget(); }

    // How the last frame was drawn, for tests.
    [[nodiscard]] const StaticLayer& layer() const { return layer_; }
    [[nodiscard]] const DrawList& drawn() const { return list_; }

  private:
    // What every element's draw function sees of the frame.
    struct FrameContext {
        platform::Engine& engine;
        const Letterbox& box;
        const PointerLook& look;
        int width = 0;  // the target's pixels
        int height = 0;
    };
    // How a text is laid out in its rectangle.
    struct TextStyle {
        int font_size = 36;
        platform::Color colour;
        platform::TextAlign align = platform::TextAlign::Center;
        bool caret = false;  // a caret after the text
        bool markup = true;  // read colour markup; typed texts are shown as typed, on one line
        // The interface's look: texts up to this much larger, as far as they fit their
        // rectangles; in high contrast, light on a black plate.
        platform::Application::Appearance appearance;
    };
    // The pixels a text is given across, and how many of them it would keep clear at each side.
    struct Width {
        int width = 0;
        int margin = 0;
        bool operator==(const Width&) const = default;
    };
    // A text as it was last laid out for an object, kept while the text and its size stay.
    struct LaidOutText {
        std::string text;
        int pixel_size = 0;
        std::uint32_t rgb = 0;
        Width room;
        int margin = 0;  // pixels kept clear at either side (a control's label in high contrast)
        bool caret = false;
        bool markup = true;
        platform::Application::Appearance appearance;
        int max_height = 0;
        int drawn_size = 0;           // the pixel size the interface scale gave it
        std::vector<TextLine> lines;  // pieces in their own colours, before the text's alpha
        int line_skip = 0;
        std::uint64_t seen = 0;
    };

    // One draw function per kind of element; each draws nothing for an object without its kind.
    void draw_image(const FrameContext& frame, const Placed& p);
    // In high contrast, a control's frame of a dark and a light line.
    void draw_control_frame(const FrameContext& frame, const Placed& p);
    void draw_toggle(const FrameContext& frame, const Placed& p);
    void draw_input_field(const FrameContext& frame, const Placed& p);
    void draw_label(const FrameContext& frame, const Placed& p);
    void draw_sparkles(const FrameContext& frame, const Placed& p);

    void draw_backdrop(const Letterbox& box);
    // `visible`: the part of the picture that can show (TextureCache::Texture::visible); outside a
    // clip only that part is drawn.
    void draw_quad(const Placed& p, const Letterbox& box, TextureRef texture, platform::Color tint,
                   float fill = 1.0f, const DrawList::SourceCut& visible = {});
    void draw_clipped_quad(const std::array<platform::Vec2, 4>& corners, const Placed::Clip& clip,
                           const Letterbox& box, TextureRef texture, platform::Color tint,
                           float fill);
    void draw_text(const Placed& p, const Letterbox& box, const std::string& text,
                   const TextStyle& style);
    const LaidOutText* lay_out(const Placed& p, const std::string& text, int pixel_size, Width room,
                               int max_height, const TextStyle& style);
    // The four edges of the object's rectangle `inset` units in, each `width` units wide.
    void draw_frame_line(const Placed& p, const Letterbox& box, float inset, float width,
                         platform::Color colour);
    void evict();

    SDL_Renderer& renderer_;
    TextureCache textures_;
    DrawList list_;
    StaticLayer layer_;
    // By object id times two, plus one for what is typed into a field.
    std::unordered_map<std::uint64_t, LaidOutText> texts_;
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
