#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"

namespace app::frontend {

// A rectangle of window pixels, edges included.
struct PixelBounds {
    int left = 0, top = 0, right = -1, bottom = -1;
    [[nodiscard]] bool empty() const { return right < left || bottom < top; }
    [[nodiscard]] bool overlaps(const PixelBounds& o) const {
        return !empty() && !o.empty() && left <= o.right && o.left <= right && top <= o.bottom &&
               o.top <= bottom;
    }
    void include(const PixelBounds& o);
};

// A texture and the name of its pixels: a texture made again for the same picture or text gets a
// new id, so a drawing recorded with the old one never matches one with the new. A picture that
// shares a texture with others (an atlas page) is the `region` of it.
struct TextureRef {
    SDL_Texture* texture = nullptr;
    std::uint64_t id = 0;
    SDL_Rect region{};  // the picture's pixels in the texture
    int texture_width = 0, texture_height = 0;

    [[nodiscard]] bool shared() const {
        return region.x != 0 || region.y != 0 || region.w != texture_width ||
               region.h != texture_height;
    }
};

// What one frame draws, recorded before anything is drawn: per scene element (an object, or the
// backdrop), its commands, a hash of everything that decides its pixels and the window pixels it
// may touch. Replaying an element draws exactly what its commands say, so two elements with
// equal hashes draw the same pixels.
class DrawList {
  public:
    struct Element {
        std::uint64_t key = 0;  // the object's id; 0 for the backdrop
        std::uint64_t hash = 0;
        PixelBounds bounds;
        std::size_t first = 0, count = 0;  // its commands
    };

    void clear();
    void begin_element(std::uint64_t key);
    // Ends the element; an element that recorded nothing is dropped.
    void end_element();
    // Forgets every element recorded so far this frame: something opaque covers all of them.
    void drop_elements_so_far();

    // A picture (or, without a texture, a flat colour) on the quad with these window corners
    // (bottom-left, bottom-right, top-right, top-left of the picture), tinted; `fill` is the share
    // of the picture shown from its left, already cut from the corners.
    void add_quad(TextureRef texture, const std::array<platform::Vec2, 4>& corners,
                  platform::Color tint, float fill = 1.0f);
    // The part of a picture shown on an upright quad: columns from `left` to `right` and rows
    // from `top` to `bottom` of the picture, as shares of its size (a picture cut by a clip).
    struct SourceCut {
        float left = 0, right = 1, top = 0, bottom = 1;
    };
    void add_cut_quad(TextureRef texture, const std::array<platform::Vec2, 4>& corners,
                      platform::Color tint, SourceCut cut);
    // Triangles in window pixels.
    void add_triangles(TextureRef texture, const std::vector<SDL_Vertex>& vertices,
                       const std::vector<int>& indices);

    [[nodiscard]] const std::vector<Element>& elements() const { return elements_; }
    void replay(SDL_Renderer& renderer, const Element& element) const;

  private:
    struct Command {
        TextureRef texture;
        std::array<platform::Vec2, 4> corners{};
        platform::Color tint;
        float fill = 1.0f;  // the right edge of the picture's columns shown
        float left = 0.0f;  // the left edge
        float top = 0.0f;   // the rows shown, from the top
        float bottom = 1.0f;
        std::size_t first_vertex = 0, vertex_count = 0;  // triangles, when vertex_count > 0
        std::size_t first_index = 0, index_count = 0;
    };
    void add(const Command& command, const PixelBounds& bounds);
    void replay(SDL_Renderer& renderer, const Command& command) const;

    std::vector<Element> elements_;
    std::vector<Command> commands_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    bool open_ = false;
};

}  // namespace app::frontend
