#pragma once

#include "platform/engine/Math.h"

namespace platform {

// Placement of a screen element relative to its parent's rectangle. Every GameObject has one.
// `anchor` is the point of the parent rectangle (0..1 on each axis) that `position` is measured
// from; `pivot` is the point of this rectangle (0..1) that sits at that position and that rotation
// and scale turn about. Rotation is in degrees about the screen normal (counter-clockwise
// positive).
struct RectTransform {
    Vec3 position;              // anchored position (x, y) and depth (z), in layout units
    Vec2 size{100.0f, 100.0f};  // width and height in layout units
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchor{0.5f, 0.5f};
    float rotation = 0.0f;  // degrees about the screen normal
    Vec3 scale{1.0f, 1.0f, 1.0f};
};

}  // namespace platform
