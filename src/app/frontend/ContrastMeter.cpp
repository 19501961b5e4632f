/*
 * Measures how well texts and controls stand out, using the colours really drawn instead of those
 * the scene asks for. Each drawn box below the owner is turned into window pixels and measured as
 * a text (glyphs against ground) or as a control (contrast across its edge). Both ways rest on a
 * tally that finds the commonest colour of a set of pixels, and pixels outside the picture are
 * skipped. The results become lines of text, with those under the required contrast repeated as
 * faults.
 */
#include "app/frontend/ContrastMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "app/frontend/Contrast.h"
#include "platform/engine/Components.h"
#include "platform/engine/GameObject.h"

namespace app::frontend {

using platform::Color;

namespace {

// The casts keep the low eight bits of each shifted value. The alpha read back is dropped and the
// colour taken as opaque.
Color colour_of(std::uint32_t argb) {
    return {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
            static_cast<std::uint8_t>(argb), 255};
}

// The commonest colour among the pixels, counted in buckets of 16 levels per channel and
// answered as the mean of the commonest bucket; nullopt without pixels.
class Tally {
  public:
    void add(Color c) {
        // The top four bits of each channel form the key, so #FFB800 falls into bucket 0xFB0.
        // Nearly equal shades are thereby counted together, while the sums keep their exact values
        // for the mean.
        auto& b = buckets_[(c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4)];
        ++b.count;
        b.r += c.r;
        b.g += c.g;
        b.b += c.b;
    }
    [[nodiscard]] std::optional<Color> commonest() const {
        const Bucket* best = nullptr;
        for (const auto& [key, b] : buckets_) {
            // The strict comparison lets the lowest key win a tie, as the map is walked in key
            // order, so the answer does not depend on the order of the pixels.
            if (best == nullptr || b.count > best->count) {
                best = &b;
            }
        }
        if (best == nullptr) {
            return std::nullopt;
        }
        // Adding half the count rounds to the nearest level: a sum of 5 over 2 pixels gives (5 +
        // 1) / 2 = 3. The count is at least 1, since a bucket is only made by add().
        auto mean = [best](std::uint64_t sum) {
            return static_cast<std::uint8_t>((sum + best->count / 2) / best->count);
        };
        return Color{mean(best->r), mean(best->g), mean(best->b), 255};
    }

  private:
    struct Bucket {
        std::uint64_t count = 0, r = 0, g = 0, b = 0;
    };
    std::map<int, Bucket> buckets_;
};

// Bounds include their last pixel, hence the - 1. A box wholly outside the picture comes out with
// its ends crossed, and the loops over it then do nothing.
PixelBounds inside_of(const Pixels& p, PixelBounds b) {
    return {std::max(b.left, 0), std::max(b.top, 0), std::min(b.right, p.width - 1),
            std::min(b.bottom, p.height - 1)};
}

// The clipping is what keeps the index within argb, which must hold width * height pixels, row
// after row.
template <typename Visit>
void each_pixel(const Pixels& p, const PixelBounds& box, Visit visit) {
    const PixelBounds b = inside_of(p, box);
    for (int y = b.top; y <= b.bottom; ++y) {
        for (int x = b.left; x <= b.right; ++x) {
            visit(x, y, colour_of(p.argb[static_cast<std::size_t>(y) * p.width + x]));
        }
    }
}

// The commonest colour of the ring between box grown by `outer` and box grown by `inner`
// pixels (negative: shrunk).
std::optional<Color> ring(const Pixels& p, const PixelBounds& box, int outer, int inner) {
    // Growing by a negative number shrinks. If the inner box shrinks until its ends cross, every
    // pixel of the outer one counts as ring; once the outer box has crossed too there are no
    // pixels and the answer is nullopt.
    const PixelBounds o{box.left - outer, box.top - outer, box.right + outer, box.bottom + outer};
    const PixelBounds i{box.left - inner, box.top - inner, box.right + inner, box.bottom + inner};
    Tally tally;
    each_pixel(p, o, [&](int x, int y, Color c) {
        if (x < i.left || x > i.right || y < i.top || y > i.bottom) {
            tally.add(c);
        }
    });
    return tally.commonest();
}

// The first kind of control found decides, in the order button, toggle, field. An object with none
// of them is not inactive.
bool inactive_control(const platform::GameObject& o) {
    if (const auto* button = o.get_component<platform::Button>()) {
        return !button->interactable;
    }
    if (const auto* toggle = o.get_component<platform::Toggle>()) {
        return !toggle->interactable;
    }
    if (const auto* field = o.get_component<platform::InputField>()) {
        return !field->interactable;
    }
    return false;
}

}  // namespace

// Two passes are needed, because the ink can only be told apart once the ground is known. A box
// with no pixels in the picture gives the default result, with a ratio of 1.
MeasuredContrast measure_text(const Pixels& pixels, const PixelBounds& box) {
    Tally all;
    each_pixel(pixels, box, [&](int, int, Color c) { all.add(c); });
    const auto ground = all.commonest();
    if (!ground) {
        return {};
    }
    Tally ink;
    each_pixel(pixels, box, [&](int, int, Color c) {
        if (contrast_ratio(c, *ground) >= 1.5) {
            ink.add(c);
        }
    });
    // Without ink the ground stands in for it, which makes the ratio exactly 1.
    const Color drawn = ink.commonest().value_or(*ground);
    return {*ground, drawn, contrast_ratio(drawn, *ground)};
}

MeasuredContrast measure_edge(const Pixels& pixels, const PixelBounds& box, int band) {
    // One-pixel rings from `band` pixels outside the edge to twice that inside, one pixel more
    // either way for an edge that falls between pixels: the strongest contrast between two of
    // them is the edge's.
    std::vector<Color> rings;
    // Here k counts inwards from the edge and 0 is the box's own outermost pixels. A band of 2
    // runs from k = -3, three pixels outside, to k = 5, nine rings in all; rings that hold no
    // pixels are left out.
    for (int k = -band - 1; k <= 2 * band + 1; ++k) {
        if (const auto c = ring(pixels, box, -k, -k - 1)) {
            rings.push_back(*c);
        }
    }
    MeasuredContrast best;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        for (std::size_t j = i + 1; j < rings.size(); ++j) {
            // Only a ratio above the starting 1.0 replaces the result, so an edge of one flat
            // colour keeps the default colours. The first ring of the pair, the outer one, is
            // reported as ground.
            if (const double r = contrast_ratio(rings[i], rings[j]); r > best.ratio) {
                best = {rings[i], rings[j], r};
            }
        }
    }
    return best;
}

ContrastReport measure_contrast(const Pixels& pixels, const std::vector<DrawnBox>& boxes,
                                const platform::GameObject& owner, const Letterbox& box, int band,
                                double least) {
    ContrastReport report;
    for (const DrawnBox& b : boxes) {
        const bool text = b.kind == DrawnBox::Kind::Text;
        if (!text && b.kind != DrawnBox::Kind::Button) {
            continue;
        }
        const platform::GameObject* o = b.object;
        // Climbs towards the root until the owner is met; running out of parents means the object
        // lies elsewhere in the scene.
        while (o != nullptr && o != &owner) {
            o = o->parent();
        }
        if (o == nullptr) {
            continue;
        }
        // A control that draws nothing of its own shows no extent to measure.
        const auto* image = b.object->get_component<platform::Image>();
        if (!text && (image == nullptr || !image->enabled || image->color.a == 0)) {
            continue;
        }
        const auto top_left = box.to_window({b.left, b.top});
        const auto bottom_right = box.to_window({b.right, b.bottom});
        // Rounds outwards so that partly covered pixels count, then takes 1 off because the last
        // pixel is included: 10.4 to 20.6 becomes pixels 10 to 20, and 10 to 20 becomes 10 to 19.
        const PixelBounds pixels_box{static_cast<int>(std::floor(top_left.x)),
                                     static_cast<int>(std::floor(top_left.y)),
                                     static_cast<int>(std::ceil(bottom_right.x)) - 1,
                                     static_cast<int>(std::ceil(bottom_right.y)) - 1};
        if (pixels_box.empty()) {
            continue;
        }
        const MeasuredContrast m =
            text ? measure_text(pixels, pixels_box) : measure_edge(pixels, pixels_box, band);
        // An inactive control and its label need no contrast (WCAG 1.4.3 and 1.4.11): listed,
        // not held to the least.
        const bool exempt = inactive_control(*b.object) || (b.object->parent() != nullptr &&
                                                            inactive_control(*b.object->parent()));
        char ratio[16];
        std::snprintf(ratio, sizeof ratio, "%.2f:1", m.ratio);
        const std::string line = std::string(text ? "text" : "control") + " \"" + b.object->name() +
                                 "\" " + colour_text(m.ink) + " on " + colour_text(m.ground) + " " +
                                 ratio + (exempt ? " (inactive)" : "");
        report.table += line + "\n";
        // The unrounded ratio is compared, so 4.496 is printed as 4.50 and is still a fault when
        // the least is 4.5.
        if (m.ratio < least && !exempt) {
            report.faults += line + " is under the least contrast\n";
        }
    }
    return report;
}

std::string colour_text(Color c) {
    // Exactly enough room for the hash sign, six digits and the closing zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

}  // namespace app::frontend
