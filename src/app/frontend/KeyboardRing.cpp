/*
 * Turns the drawn scene into keyboard focus candidates and outlines the focused object. Both steps
 * read the same placed list, which is in drawing order: the index of a control's panel becomes the
 * candidate's layer, so a panel drawn later ranks higher. Whether a control can be reached is
 * decided by the pointer's own hit_test, so keyboard and pointer agree on what is covered.
 */
#include "app/frontend/KeyboardRing.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "platform/engine/RecyclingList.h"

namespace app::frontend {

using platform::GameObject;

namespace {

// The first component found decides: a button that is not interactable is refused even if the
// object also has a toggle. A list has no such flag here and counts by its presence alone.
bool usable_control(const GameObject& o) {
    if (const auto* button = o.get_component<platform::Button>()) {
        return button->interactable;
    }
    if (const auto* toggle = o.get_component<platform::Toggle>()) {
        return toggle->interactable;
    }
    if (const auto* field = o.get_component<platform::InputField>()) {
        return field->interactable;
    }
    return o.get_component<platform::RecyclableScrollRect>() != nullptr;
}

int focus_order(const GameObject& o) {
    if (const auto* button = o.get_component<platform::Button>()) {
        return button->focus_order;
    }
    if (const auto* toggle = o.get_component<platform::Toggle>()) {
        return toggle->focus_order;
    }
    return 0;
}

bool is_panel(const GameObject& o) {
    const auto* canvas = o.get_component<platform::Canvas>();
    if (canvas == nullptr) {
        return false;
    }
    const auto* backdrop = o.get_component<platform::Image>();
    return canvas->sort_order > 0 || (backdrop != nullptr && backdrop->catches_pointer);
}

bool within(const GameObject* inner, const GameObject& outer) {
    for (; inner != nullptr; inner = inner->parent()) {
        if (inner == &outer) {
            return true;
        }
    }
    return false;
}

// The mean of the four corners, which is the middle of a rotated rectangle too.
platform::Vec2 centre(const Placed& p) {
    platform::Vec2 c{0, 0};
    for (const auto corner : p.corners) {
        c.x += corner.x / 4.0f;
        c.y += corner.y / 4.0f;
    }
    return c;
}

}  // namespace

std::vector<platform::FocusCandidate> focus_candidates(const std::vector<Placed>& placed) {
    std::unordered_map<const GameObject*, int> draw_index;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        draw_index.emplace(placed[i].object, static_cast<int>(i));
    }
    std::vector<platform::FocusCandidate> out;
    for (const auto& p : placed) {
        const GameObject& object = *p.object;
        // hit_test returns the object that would take the pointer, perhaps a descendant, so
        // within() climbs from it: a list whose centre lies under a button in one of its rows
        // still counts. A null hit is refused.
        if (!usable_control(object) || !within(hit_test(placed, centre(p)), object)) {
            continue;
        }
        platform::FocusCandidate c;
        c.object = p.object;
        c.order = focus_order(object);
        for (const GameObject* o = object.parent(); o != nullptr; o = o->parent()) {
            if (is_panel(*o)) {
                const auto at = draw_index.find(o);
                // Adding one keeps a panel at index 0 above layer zero, which the close-button
                // test below relies on; index 4 gives layer 5. A panel absent from the list gets
                // 1.
                c.layer = at == draw_index.end() ? 1 : at->second + 1;
                break;
            }
        }
        c.panel_close = c.layer > 0 && object.name().ends_with("_close");
        // Layout y points up, so the top is the largest y.
        c.top = std::max({p.corners[0].y, p.corners[1].y, p.corners[2].y, p.corners[3].y});
        c.left = std::min({p.corners[0].x, p.corners[1].x, p.corners[2].x, p.corners[3].x});
        out.push_back(c);
    }
    return out;
}

void draw_focus_ring(SDL_Renderer& renderer, const std::vector<Placed>& placed,
                     const GameObject* focused, const Letterbox& box) {
    if (focused == nullptr) {
        return;
    }
    const auto at = std::find_if(placed.begin(), placed.end(),
                                 [focused](const Placed& p) { return p.object == focused; });
    if (at == placed.end()) {
        return;
    }
    float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
    for (const auto corner : at->corners) {
        const auto w = box.to_window(corner);
        left = std::min(left, w.x);
        right = std::max(right, w.x);
        top = std::min(top, w.y);
        bottom = std::max(bottom, w.y);
    }
    // The ring's width grows with the window, at least two pixels of each colour.
    const int width = std::max(2, static_cast<int>(std::lround(6.0f * box.scale)));
    SDL_SetRenderDrawBlendMode(&renderer, SDL_BLENDMODE_NONE);
    // Draws nested one-pixel outlines outwards, starting `grow` pixels out. At scale 0.5 the width
    // is 3: the light band takes offsets 0 to 2 and the dark one 3 to 5, so they meet without
    // overlapping.
    const auto frame = [&](int grow, Uint8 r, Uint8 g, Uint8 b) {
        for (int i = 0; i < width; ++i) {
            const int g_out = grow + i;
            const SDL_Rect rect{static_cast<int>(left) - g_out, static_cast<int>(top) - g_out,
                                static_cast<int>(right - left) + 2 * g_out,
                                static_cast<int>(bottom - top) + 2 * g_out};
            SDL_SetRenderDrawColor(&renderer, r, g, b, 255);
            SDL_RenderDrawRect(&renderer, &rect);
        }
    };
    frame(width, 0x10, 0x10, 0x10);  // dark outer edge
    frame(0, 0xFF, 0xE0, 0x40);      // light inner band
}

}  // namespace app::frontend
