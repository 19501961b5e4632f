#pragma once

#include <SDL.h>

#include <vector>

#include "app/frontend/Letterbox.h"
#include "app/frontend/SceneGeometry.h"
#include "platform/engine/KeyboardFocus.h"

namespace app::frontend {

// The controls the keyboard may reach on the drawn screen: usable buttons, toggles and input
// fields, and lists, that a pointer would reach at their centre (a panel's backdrop hides what lies
// under it). Each stands in the layer of the panel it belongs to: the nearest canvas above it that
// is sorted above the screen or stops the pointer with a backdrop of its own.
[[nodiscard]] std::vector<platform::FocusCandidate> focus_candidates(
    const std::vector<Placed>& placed);

// The focus ring: a light frame with a dark edge around the focused object, seen on any ground.
void draw_focus_ring(SDL_Renderer& renderer, const std::vector<Placed>& placed,
                     const platform::GameObject* focused, const Letterbox& box);

}  // namespace app::frontend
