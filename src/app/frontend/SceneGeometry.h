#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform/engine/Engine.h"

namespace app::frontend {

// A 2-D affine transform: x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    [[nodiscard]] platform::Vec2 apply(platform::Vec2 p) const {
        return {a * p.x + c * p.y + e, b * p.x + d * p.y + f};
    }
    [[nodiscard]] Affine then(const Affine& inner) const;  // this ∘ inner
    [[nodiscard]] bool invert(Affine& out) const;
};

// One object as it is drawn: its rectangle's corners in layout units (bottom-left, bottom-right,
// top-right, top-left), its total rotation, and its place in drawing order.
struct Placed {
    platform::GameObject* object = nullptr;
    std::array<platform::Vec2, 4> corners;
    Affine to_world;  // from the object's own rectangle space (origin at its pivot) to layout units
    float width = 0;
    float height = 0;
    float rotation = 0;  // degrees, counter-clockwise
    float scale = 1;     // the average scale, for text size
    // Where the object may show, in layout units: a list (a recycling list, a vertical layout
    // group) shows its rows only inside its own rectangle (the bounding box of its corners), so
    // rows scrolled half out are cut.
    struct Clip {
        float left = 0, bottom = 0, right = 0, top = 0;
        [[nodiscard]] bool contains(platform::Vec2 p) const {
            return p.x >= left && p.x <= right && p.y >= bottom && p.y <= top;
        }
    };
    std::optional<Clip> clip;
};

// Walks the live scene in drawing order (shown canvases by sort order, then hierarchy order) and
// places every shown object. The root rectangle is the 1080 × 1920 reference.
[[nodiscard]] std::vector<Placed> place_scene(platform::Engine& engine);

// Who gets a pointer event at a layout point. The topmost placed object under the point that
// catches the pointer (a shown picture, or a button, toggle or input field) is hit; the event goes
// to the nearest of it and its parents that handles pointer events (a button, toggle, input field,
// or an object with a behaviour). Null when nothing is hit, or when neither the hit object nor its
// parents handle anything: a panel's backdrop stops the pointer.
[[nodiscard]] platform::GameObject* hit_test(const std::vector<Placed>& placed,
                                             platform::Vec2 point);

}  // namespace app::frontend
