#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "app/frontend/DrawList.h"
#include "app/frontend/FontChain.h"
#include "app/frontend/SdlHandles.h"
#include "app/frontend/TextureAtlas.h"
#include "platform/engine/Engine.h"

namespace app::frontend {

// The renderer's textures: pictures decoded once per sprite, and texts rendered once per text,
// size and colour (their alpha is applied when they are drawn, so a fading text is rendered
// once), with the fonts they are rendered in. What has not been used for a while is dropped.
// Small ones share the pages of an atlas; the rest have textures of their own.
class TextureCache {
  public:
    struct Texture {
        TextureRef ref;
        int width = 0;
        int height = 0;
        bool opaque = false;  // every pixel of the picture is fully opaque
        // The part of the picture that can show: its pixels that are not fully transparent, with
        // one more all round (what filtering reads beside them), as shares of its size. Drawing
        // only this part draws the same pixels with less work.
        DrawList::SourceCut visible;
    };

    TextureCache(SDL_Renderer& renderer, FontFiles fonts);

    // Null texture when the picture is missing or cannot be decoded.
    const Texture& sprite(const platform::SpritePtr& sprite);
    // Null when the font cannot be opened or the text is empty.
    const Texture* text(const std::string& text, int pixel_size, platform::Color colour);
    // Null when the font cannot be opened; sizes are clamped to what the renderer draws.
    SizedFont* font(int pixel_size) { return fonts_.at(pixel_size); }

    // Marks the start of a frame: what is used from now on is kept.
    void next_frame() { ++frame_; }
    // Drops what has not been used for a while (a picture only when nobody else holds it).
    void evict();

  private:
    struct Entry {
        Texture texture;
        TexturePtr owned;
        std::optional<TextureAtlas::Slot> shared;
        std::uint64_t last_used = 0;
    };
    Entry make(SurfacePtr surface);

    SDL_Renderer& renderer_;
    FontChain fonts_;
    // Before the entries, which hold its slots: it goes after them.
    TextureAtlas atlas_;
    std::unordered_map<const platform::Sprite*, std::pair<platform::SpritePtr, Entry>> sprites_;
    // By text, pixel size and colour; looked up by a view of the text, so a lookup copies nothing.
    std::map<std::tuple<std::string, int, std::uint32_t>, Entry, std::less<>> texts_;
    std::uint64_t frame_ = 0;
    std::uint64_t next_id_ = 1;
    Texture missing_;
};

}  // namespace app::frontend
