#pragma once

#include <SDL.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app/frontend/DrawList.h"
#include "app/frontend/SdlHandles.h"
#include "platform/engine/Math.h"

namespace app::frontend {

// Draws a frame's elements with what did not change kept in one cached texture.
//
// An element is still when it has drawn the same for the last several frames. A still element may
// be drawn into the layer, ahead of the elements that move, when none of the moving elements before
// it in drawing order touches its pixels: the pixels come out exactly as if everything were drawn
// in order. Once the set of such elements has stayed the same for a few frames it is drawn into the
// layer; each frame then copies the layer and draws only the rest. Any change to an element in
// the layer, or a moving element before it that now overlaps it, stops the layer being used
// until a new one has settled.
class StaticLayer {
  public:
    StaticLayer() = default;

    // Clears the target to `clear_colour` and draws every element of the list.
    void draw(SDL_Renderer& renderer, const DrawList& list, platform::Color clear_colour);

    // Forgets the layer (the renderer lost what its target textures held); the next frames draw
    // everything until a new layer has settled.
    void forget() { layer_.clear(); }

    // How the last frame was drawn, for tests: from the layer, and how many elements the layer
    // holds.
    [[nodiscard]] bool last_frame_used_layer() const { return used_layer_; }
    [[nodiscard]] std::size_t layer_size() const { return layer_.size(); }

  private:
    struct Entry {
        std::uint64_t key;
        std::uint64_t hash;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // The still elements that may be drawn ahead of the rest, in drawing order.
    [[nodiscard]] std::vector<Entry> candidates(const DrawList& list) const;
    // Whether `layer` can stand for its elements in this frame's list.
    [[nodiscard]] static bool usable(const std::vector<Entry>& layer, const DrawList& list);
    bool rebuild(SDL_Renderer& renderer, const DrawList& list, platform::Color clear_colour);
    static void clear(SDL_Renderer& renderer, platform::Color colour);

    TexturePtr texture_;
    int width_ = 0, height_ = 0;
    std::vector<Entry> layer_;       // what the texture holds
    std::vector<Entry> candidates_;  // last frame's candidates
    int settled_frames_ = 0;         // how many frames in a row the candidates stayed the same
    // Each element of the last frame: its hash, and for how many frames before it drew the same.
    struct History {
        std::uint64_t hash = 0;
        int still_frames = 0;
    };
    std::unordered_map<std::uint64_t, History> history_;
    bool unsupported_ = false;
    bool used_layer_ = false;
};

}  // namespace app::frontend
