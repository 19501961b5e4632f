/*
 * Measures where a scene's objects appear, as upright boxes, and compares those boxes to report
 * overlaps in words. The measuring step walks the placed scene and can yield two boxes for one
 * object, its rectangle and its glyphs, each cut to the clip. The checks work on that list alone
 * and use parent links to leave out pairs that belong together. Boxes point at the scene's objects
 * without owning them, so the list must not be used after those objects are gone.
 */
#include "app/frontend/DrawnBoxes.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/frontend/Palette.h"
#include "app/frontend/SceneGeometry.h"
#include "app/frontend/TextFit.h"
#include "app/frontend/TextLayout.h"
#include "app/frontend/TextMarkup.h"

namespace app::frontend {

using platform::GameObject;
using platform::Vec2;

namespace {

// Boxes that only touch, or overlap by less than this in layout units, do not count: rounding
// of the text sizes moves glyphs by a fraction of a unit.
constexpr float kTouch = 1.0f;

// Climbs the parent links from object, so an object belongs to itself and to each of its
// ancestors; a null object belongs to nothing.
bool belongs_to(const GameObject* object, const GameObject& owner) {
    for (const GameObject* o = object; o != nullptr; o = o->parent()) {
        if (o == &owner) {
            return true;
        }
    }
    return false;
}

bool is_control(const GameObject& o) {
    return o.get_component<platform::Button>() != nullptr ||
           o.get_component<platform::Toggle>() != nullptr ||
           o.get_component<platform::InputField>() != nullptr;
}

// Takes the corners in any order, so a turned object gets the upright box around it. Here y grows
// upwards: bottom is the smallest y.
DrawnBox bounds(const GameObject& object, DrawnBox::Kind kind, const std::array<Vec2, 4>& q) {
    DrawnBox b{&object, kind, 1e30f, 1e30f, -1e30f, -1e30f};
    for (const Vec2 c : q) {
        b.left = std::min(b.left, c.x);
        b.bottom = std::min(b.bottom, c.y);
        b.right = std::max(b.right, c.x);
        b.top = std::max(b.top, c.y);
    }
    return b;
}

// The box cut to a list's clip; false when nothing of it is left in sight.
bool cut_to(DrawnBox& b, const std::optional<Placed::Clip>& clip) {
    if (clip) {
        b.left = std::max(b.left, clip->left);
        b.right = std::min(b.right, clip->right);
        b.bottom = std::max(b.bottom, clip->bottom);
        b.top = std::min(b.top, clip->top);
    }
    // A box wholly outside the clip comes out inverted and fails here. So does a box without area,
    // even when there is no clip.
    return b.right > b.left && b.top > b.bottom;
}

std::string name_of(const DrawnBox& b) {
    return "\"" + b.object->name() + "\"";
}

const char* kind_of(const DrawnBox& b) {
    switch (b.kind) {
        case DrawnBox::Kind::Text:
            return "text";
        case DrawnBox::Kind::Button:
            return "button";
        case DrawnBox::Kind::Picture:
            return "picture";
        case DrawnBox::Kind::Frame:
            break;
    }
    return "frame";
}

bool is_text_or_button(const DrawnBox& b) {
    return b.kind == DrawnBox::Kind::Text || b.kind == DrawnBox::Kind::Button;
}

}  // namespace

bool DrawnBox::overlaps(const DrawnBox& o) const {
    // The shared stretch must exceed kTouch on both axes: 0 to 10 against 9.5 to 20 shares 0.5 and
    // does not count, against 8 to 20 it shares 2 and does.
    return std::min(right, o.right) - std::max(left, o.left) > kTouch &&
           std::min(top, o.top) - std::max(bottom, o.bottom) > kTouch;
}

bool DrawnBox::inside(const DrawnBox& o) const {
    // The same tolerance applies outwards: a text reaching 100.8 is still inside a frame that ends
    // at 100.
    return left >= o.left - kTouch && right <= o.right + kTouch && bottom >= o.bottom - kTouch &&
           top <= o.top + kTouch;
}

std::vector<DrawnBox> DrawnBoxes::measure(platform::Engine& engine, const Letterbox& box) {
    std::vector<DrawnBox> out;
    for (const Placed& p : place_scene(engine)) {
        const GameObject& o = *p.object;
        const auto* image = o.get_component<platform::Image>();
        const auto* text = o.get_component<platform::Text>();
        DrawnBox::Kind kind = DrawnBox::Kind::Frame;
        // Tested before the image, so a control with a visible picture is listed as a button.
        if (is_control(o)) {
            kind = DrawnBox::Kind::Button;
        } else if (image != nullptr && image->enabled && image->color.a > 0) {
            kind = DrawnBox::Kind::Picture;
        }
        DrawnBox whole = bounds(o, kind, p.corners);
        if (cut_to(whole, p.clip)) {
            out.push_back(whole);
        }
        // Markup is stripped before the test, so a text made only of markup, spaces and line
        // breaks gets no glyph box.
        if (text == nullptr || !text->enabled || text->color.a == 0 ||
            strip_markup(text->text).find_first_not_of(" \r\n") == std::string::npos) {
            continue;
        }
        // The glyphs, laid out the way the renderer lays them out.
        const float k = std::max(1e-6f, p.scale * box.scale);
        const int pixel_size =
            static_cast<int>(std::lround(static_cast<float>(text->font_size) * k));
        const auto margins = engine.application().appearance.high_contrast
                                 ? palette::high_contrast::label_margins(o, box.scale)
                                 : palette::high_contrast::LabelMargins{};
        float margin = margins.side;
        if (margin > 0) {
            if (SizedFont* own = fonts_.at(pixel_size)) {
                // side_margin works in pixels, so the margin goes in multiplied by k and comes
                // back divided by it. If the font is not available, the margin stays as it was.
                margin =
                    static_cast<float>(side_margin(*own, parse_markup(text->text, text->color),
                                                   static_cast<int>(p.width * k),
                                                   static_cast<int>(std::lround(margin * k)))) /
                    k;
            }
        }
        // A width of 200 with margins of 10 at k = 1.5 leaves 180 * 1.5 = 270 pixels. At least one
        // pixel is kept, however large the margins.
        const int max_width = std::max(1, static_cast<int>((p.width - 2 * margin) * k));
        const float frame_depth = margins.depth;
        const int max_height = std::max(1, static_cast<int>((p.height - 2 * frame_depth) * k));
        const auto fitted = fit_text([this](int size) { return fonts_.at(size); },
                                     parse_markup(text->text, text->color), pixel_size,
                                     engine.application().appearance.scale, max_width, max_height);
        // The measurements below use the font handed back with the lines, not pixel_size, so that
        // heights and widths come from the same fit.
        SizedFont* f = fitted.font;
        if (f == nullptr) {
            continue;
        }
        const auto& lines = fitted.lines;
        const auto& t = o.transform();
        // The rectangle's centre as seen from its pivot: with a size of 100, a pivot at 0 puts it
        // at 50 and a pivot at 0.5 puts it at 0.
        const float cx = (0.5f - t.pivot.x) * t.size.x;
        const float cy = (0.5f - t.pivot.y) * t.size.y;
        const float line_height = static_cast<float>(f->line_skip()) / k;
        // The block of lines is centred vertically, and the last line counts with the font's
        // height instead of the line skip. Three lines with a skip of 12 and a height of 10 around
        // 0 reach from 18 down to 18 - 24 - 10 = -16.
        const float top = cy + line_height * static_cast<float>(lines.size()) / 2.0f;
        const float bottom = top - line_height * static_cast<float>(lines.size() - 1) -
                             static_cast<float>(TTF_FontHeight(&f->primary())) / k;
        float left = 1e30f, right = -1e30f;
        for (const auto& line : lines) {
            float width = 0;
            for (const auto& piece : line) {
                width += static_cast<float>(piece.width) / k;
            }
            // An empty line has no glyphs; counting it would stretch the box to the point where
            // its alignment puts it.
            if (width <= 0) {
                continue;
            }
            const float half = p.width / 2 - margin;
            const float x = text->align == platform::TextAlign::Left    ? cx - half
                            : text->align == platform::TextAlign::Right ? cx + half - width
                                                                        : cx - width / 2.0f;
            left = std::min(left, x);
            right = std::max(right, x + width);
        }
        if (right <= left) {
            continue;
        }
        // Up to here the extents are local to the object; to_world carries all four corners over,
        // so turned or scaled texts are covered too.
        DrawnBox glyphs =
            bounds(o, DrawnBox::Kind::Text,
                   {p.to_world.apply({left, bottom}), p.to_world.apply({right, bottom}),
                    p.to_world.apply({right, top}), p.to_world.apply({left, top})});
        if (cut_to(glyphs, p.clip)) {
            out.push_back(glyphs);
        }
    }
    return out;
}

std::string DrawnBoxes::apart(const std::vector<DrawnBox>& boxes, const GameObject& owner) {
    std::string faults;
    // Pairs already reported: an object can have both a button and a text box, and one line for
    // each pair is enough.
    std::set<std::pair<const GameObject*, const GameObject*>> told;
    for (const DrawnBox& mine : boxes) {
        if (mine.kind == DrawnBox::Kind::Frame || !belongs_to(mine.object, owner)) {
            continue;
        }
        for (const DrawnBox& other : boxes) {
            // Ancestors of the owner are skipped as well, since the owner lies on them. The
            // emplace has to stay last: it records the pair, so it may run only once an overlap is
            // certain.
            if (!is_text_or_button(other) || belongs_to(other.object, owner) ||
                belongs_to(&owner, *other.object) || !mine.overlaps(other) ||
                !told.emplace(mine.object, other.object).second) {
                continue;
            }
            faults += "the " + std::string(kind_of(mine)) + " " + name_of(mine) + " covers the " +
                      kind_of(other) + " " + name_of(other) + "\n";
        }
    }
    return faults;
}

std::string DrawnBoxes::tidy(const std::vector<DrawnBox>& boxes, const GameObject& owner) {
    std::string faults;
    const DrawnBox* frame = nullptr;
    std::vector<const DrawnBox*> mine;
    for (const DrawnBox& b : boxes) {
        // The owner's own rectangle becomes the frame and is not compared with the contents. It
        // may be missing from the list, for instance when clipped away, and then the check for
        // texts running out is skipped.
        if (b.object == &owner && b.kind != DrawnBox::Kind::Text) {
            frame = &b;
        } else if (is_text_or_button(b) && belongs_to(b.object, owner)) {
            mine.push_back(&b);
        }
    }
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const DrawnBox& a = *mine[i];
        // Only texts are held to the frame; a button reaching past it is not reported.
        if (frame != nullptr && a.kind == DrawnBox::Kind::Text && !a.inside(*frame)) {
            faults += "the text " + name_of(a) + " runs out of " + name_of(*frame) + "\n";
        }
        // Starting after i compares each pair once and never a box with itself.
        for (std::size_t j = i + 1; j < mine.size(); ++j) {
            const DrawnBox& b = *mine[j];
            // Two boxes of one object, such as a button and its own text, are meant to overlap,
            // and so are an object and anything below it.
            if (a.object == b.object || belongs_to(a.object, *b.object) ||
                belongs_to(b.object, *a.object) || !a.overlaps(b)) {
                continue;
            }
            faults += "the " + std::string(kind_of(a)) + " " + name_of(a) + " and the " +
                      kind_of(b) + " " + name_of(b) + " overlap\n";
        }
    }
    return faults;
}

}  // namespace app::frontend
