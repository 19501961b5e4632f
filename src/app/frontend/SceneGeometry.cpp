#include "app/frontend/SceneGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/frontend/Letterbox.h"
#include "platform/engine/LayoutGroup.h"
#include "platform/engine/RecyclingList.h"

namespace app::frontend {

using platform::GameObject;
using platform::Vec2;

Affine Affine::then(const Affine& m) const {
    return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
            b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
}

bool Affine::invert(Affine& out) const {
    const float det = a * d - b * c;
    if (std::abs(det) < 1e-12f) {
        return false;
    }
    const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    out = {ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
    return true;
}

namespace {

struct Frame {
    Affine to_world;                    // parent's rectangle space (origin at the parent's pivot)
    float left, bottom, width, height;  // the parent's rectangle in that space
    float rotation;
    float scale;
    std::optional<Placed::Clip> clip;  // what the parent's children may show in
};

// The clip a list gives its rows: its own rectangle, within the clip it stands in.
Placed::Clip clip_of(const Placed& list, const std::optional<Placed::Clip>& outer) {
    Placed::Clip c{1e30f, 1e30f, -1e30f, -1e30f};
    for (const Vec2 corner : list.corners) {
        c.left = std::min(c.left, corner.x);
        c.bottom = std::min(c.bottom, corner.y);
        c.right = std::max(c.right, corner.x);
        c.top = std::max(c.top, corner.y);
    }
    if (outer) {
        c = {std::max(c.left, outer->left), std::max(c.bottom, outer->bottom),
             std::min(c.right, outer->right), std::min(c.top, outer->top)};
    }
    return c;
}

void place(platform::Engine& engine, GameObject& object, const Frame& parent,
           std::vector<Placed>& out) {
    if (!object.active_self() || object.destroy_pending()) {
        return;
    }
    if (const auto* canvas = object.get_component<platform::Canvas>(); canvas && !canvas->enabled) {
        return;
    }
    const auto& t = object.transform();
    const float ax = parent.left + t.anchor.x * parent.width;
    const float ay = parent.bottom + t.anchor.y * parent.height;
    const float radians = t.rotation * std::numbers::pi_v<float> / 180.0f;
    const float cs = std::cos(radians), sn = std::sin(radians);
    const Affine local{cs * t.scale.x, sn * t.scale.x,    -sn * t.scale.y,
                       cs * t.scale.y, ax + t.position.x, ay + t.position.y};
    Placed p;
    p.object = &object;
    p.to_world = parent.to_world.then(local);
    p.width = t.size.x;
    p.height = t.size.y;
    p.rotation = parent.rotation + t.rotation;
    p.scale = parent.scale * (std::abs(t.scale.x) + std::abs(t.scale.y)) / 2.0f;
    const float l = -t.pivot.x * t.size.x, b = -t.pivot.y * t.size.y;
    p.corners = {p.to_world.apply({l, b}), p.to_world.apply({l + t.size.x, b}),
                 p.to_world.apply({l + t.size.x, b + t.size.y}),
                 p.to_world.apply({l, b + t.size.y})};
    p.clip = parent.clip;
    out.push_back(p);
    // The lists cut what their rows show at their own edges.
    const bool clips_children = object.get_component<platform::RecyclableScrollRect>() != nullptr ||
                                object.get_component<platform::VerticalLayoutGroup>() != nullptr;
    const Frame frame{
        p.to_world, l,          b,       t.size.x,
        t.size.y,   p.rotation, p.scale, clips_children ? clip_of(p, parent.clip) : parent.clip};
    (void)engine;
    for (const auto& child : object.children()) {
        place(engine, *child, frame, out);
    }
}

bool is_control(const GameObject& o) {
    return o.get_component<platform::Button>() || o.get_component<platform::Toggle>() ||
           o.get_component<platform::InputField>();
}

// Whether the object handles pointer events: a control, or an object with a behaviour (which may
// hear pointer events).
bool takes_pointer(const GameObject& o) {
    if (is_control(o)) {
        return true;
    }
    return std::any_of(o.components().begin(), o.components().end(),
                       [](const std::unique_ptr<platform::Component>& c) {
                           return dynamic_cast<const platform::Behaviour*>(c.get()) != nullptr;
                       });
}

// Whether the object catches the pointer: a shown picture (even a fully transparent one, so a
// modal panel's backdrop stops clicks reaching what lies under it) unless it lets the pointer
// through, or a control. Texts let the pointer through, so labels and floating numbers never
// steal taps; a behaviour hears the pointer where its object or its children show a picture.
bool catches_pointer(const GameObject& o) {
    if (const auto* image = o.get_component<platform::Image>();
        image && image->enabled && image->catches_pointer) {
        return true;
    }
    return is_control(o);
}

bool inside(const std::array<Vec2, 4>& q, Vec2 p) {
    // A rectangle squashed to a line or a point covers nothing (the side test below would take
    // every point of that line for inside).
    const float twice_area =
        (q[2].x - q[0].x) * (q[3].y - q[1].y) - (q[3].x - q[1].x) * (q[2].y - q[0].y);
    if (std::abs(twice_area) < 1e-6f) {
        return false;
    }
    // The quad is convex; p is inside when it is on the same side of every edge.
    bool pos = false, neg = false;
    for (std::size_t i = 0; i < 4; ++i) {
        const Vec2 u = q[i], v = q[(i + 1) % 4];
        const float cross = (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x);
        pos = pos || cross > 0;
        neg = neg || cross < 0;
    }
    return !(pos && neg);
}

}  // namespace

std::vector<Placed> place_scene(platform::Engine& engine) {
    std::vector<Placed> out;
    out.reserve(512);
    // The reference rectangle: origin at its bottom-left corner.
    const Frame screen{Affine{}, 0, 0, Letterbox::kReferenceWidth, Letterbox::kReferenceHeight,
                       0,        1, {}};
    auto roots = engine.roots();
    std::stable_sort(roots.begin(), roots.end(), [](const GameObject* x, const GameObject* y) {
        const auto* cx = x->get_component<platform::Canvas>();
        const auto* cy = y->get_component<platform::Canvas>();
        return (cx ? cx->sort_order : 0) < (cy ? cy->sort_order : 0);
    });
    for (GameObject* root : roots) {
        place(engine, *root, screen, out);
    }
    return out;
}

GameObject* hit_test(const std::vector<Placed>& placed, Vec2 point) {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        if (!catches_pointer(*it->object) || !inside(it->corners, point) ||
            (it->clip && !it->clip->contains(point))) {
            continue;
        }
        // The event goes to the nearest object, from the one hit up through its parents, that
        // handles it: a tap on a button's label presses the button.
        for (GameObject* o = it->object; o != nullptr; o = o->parent()) {
            if (takes_pointer(*o)) {
                return o;
            }
        }
        return nullptr;
    }
    return nullptr;
}

}  // namespace app::frontend
