#include "app/frontend/SceneRenderer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "app/frontend/Contrast.h"
#include "app/frontend/Palette.h"
#include "app/frontend/TextFit.h"
#include "app/frontend/TextMarkup.h"
#include "app/frontend/Utf8.h"

namespace app::frontend {

using platform::Color;
using platform::GameObject;
using platform::Vec2;

namespace {

constexpr std::uint64_t kEvictAfterFrames = 240;
constexpr float kFieldPadding = 16.0f;  // layout units

Color multiply(Color a, Color b) {
    auto m = [](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>((unsigned{x} * unsigned{y} + 127) / 255);
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

Color shade(Color c, float k) {
    auto s = [k](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::clamp(static_cast<float>(v) * k, 0.0f, 255.0f));
    };
    return {s(c.r), s(c.g), s(c.b), c.a};
}

// The look of a button's picture: hovered lighter, pressed darker, unusable grey and faded.
Color button_tint(const GameObject& o, const PointerLook& look) {
    const auto* button = o.get_component<platform::Button>();
    if (button == nullptr) {
        return palette::kButtonPlain;
    }
    if (!button->interactable) {
        return palette::kButtonUnusable;
    }
    if (look.pressed == &o) {
        return palette::kButtonPressed;
    }
    if (look.hovered == &o) {
        return palette::kButtonHovered;
    }
    return palette::kButtonPlain;
}

std::array<Vec2, 4> to_window(const std::array<Vec2, 4>& corners, const Letterbox& box) {
    return {box.to_window(corners[0]), box.to_window(corners[1]), box.to_window(corners[2]),
            box.to_window(corners[3])};
}

// Whether an upright quad of window corners covers every pixel of a width × height target.
bool covers(const std::array<Vec2, 4>& q, int width, int height) {
    const bool upright = q[0].y == q[1].y && q[0].x == q[3].x && q[2].x == q[1].x &&
                         q[2].y == q[3].y && q[1].x > q[0].x && q[3].y < q[0].y;
    return upright && q[3].x <= 0 && q[3].y <= 0 && q[1].x >= static_cast<float>(width) &&
           q[1].y >= static_cast<float>(height);
}

}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer& renderer, FontFiles fonts)
    : renderer_(renderer), textures_(renderer, std::move(fonts)) {
    SDL_SetRenderDrawBlendMode(&renderer_, SDL_BLENDMODE_BLEND);
}

SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::draw_quad(const Placed& p, const Letterbox& box, TextureRef texture, Color tint,
                              float fill, const DrawList::SourceCut& visible) {
    fill = std::clamp(fill, 0.0f, 1.0f);
    if (tint.a == 0 || fill <= 0.0f) {
        return;  // nothing to see
    }
    // Corners: bottom-left, bottom-right, top-right, top-left; a partial fill cuts from the right.
    const auto& q = p.corners;
    const float l = visible.left, r = std::min(visible.right, fill);
    const float t = visible.top, b = visible.bottom;
    if (p.clip || (l == 0.0f && r == fill && t == 0.0f && b == 1.0f)) {
        std::array<Vec2, 4> c = q;
        c[1] = {c[0].x + (c[1].x - c[0].x) * fill, c[0].y + (c[1].y - c[0].y) * fill};
        c[2] = {c[3].x + (c[2].x - c[3].x) * fill, c[3].y + (c[2].y - c[3].y) * fill};
        if (p.clip) {
            draw_clipped_quad(c, *p.clip, box, texture, tint, fill);
        } else {
            list_.add_quad(texture, to_window(c, box), tint, fill);
        }
        return;
    }
    // Only the part of the picture that can show, and of that what the fill leaves: columns from
    // `l` to `r`, rows from `t` to `b` (from the top), as shares of the whole picture.
    if (r <= l || b <= t) {
        return;  // nothing of the picture shows
    }
    // The point of the quad at (u across the picture, v down it): the quad is the picture's
    // rectangle carried by the object's placement, so its edges are straight and parallel.
    auto at = [&q](float u, float v) {
        return Vec2{q[3].x + (q[2].x - q[3].x) * u + (q[0].x - q[3].x) * v,
                    q[3].y + (q[2].y - q[3].y) * u + (q[0].y - q[3].y) * v};
    };
    list_.add_cut_quad(texture, to_window({at(l, b), at(r, b), at(r, t), at(l, t)}, box), tint,
                       {l, r, t, b});
}

void SceneRenderer::draw_clipped_quad(const std::array<Vec2, 4>& c, const Placed::Clip& clip,
                                      const Letterbox& box, TextureRef texture, Color tint,
                                      float fill) {
    const float l = std::min({c[0].x, c[1].x, c[2].x, c[3].x});
    const float r = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
    const float b = std::min({c[0].y, c[1].y, c[2].y, c[3].y});
    const float t = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
    if (r <= clip.left || l >= clip.right || t <= clip.bottom || b >= clip.top) {
        return;  // scrolled out of view
    }
    const bool upright = c[0].y == c[1].y && c[0].x == c[3].x && c[1].x > c[0].x && c[3].y > c[0].y;
    if (!upright || (l >= clip.left && r <= clip.right && b >= clip.bottom && t <= clip.top)) {
        list_.add_quad(texture, to_window(c, box), tint, fill);  // wholly inside (or turned)
        return;
    }
    // Cut the rectangle to the clip, and the picture with it.
    const float cl = std::max(l, clip.left), cr = std::min(r, clip.right);
    const float cb = std::max(b, clip.bottom), ct = std::min(t, clip.top);
    const float w = r - l, h = t - b;
    const DrawList::SourceCut cut{fill * (cl - l) / w, fill * (cr - l) / w, (t - ct) / h,
                                  (t - cb) / h};
    const std::array<Vec2, 4> cut_corners{Vec2{cl, cb}, Vec2{cr, cb}, Vec2{cr, ct}, Vec2{cl, ct}};
    list_.add_cut_quad(texture, to_window(cut_corners, box), tint, cut);
}

const SceneRenderer::LaidOutText* SceneRenderer::lay_out(const Placed& p, const std::string& text,
                                                         int pixel_size, Width room, int max_height,
                                                         const TextStyle& style) {
    const Color colour = style.appearance.high_contrast
                             ? lightened_to(style.colour, palette::high_contrast::kTextLuminance)
                             : style.colour;
    const std::uint32_t rgb =
        (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b;
    auto& laid = texts_[p.object->id() * 2 + (style.markup ? 0 : 1)];
    laid.seen = frame_;
    if (laid.pixel_size == pixel_size && laid.rgb == rgb && laid.room == room &&
        laid.max_height == max_height && laid.appearance == style.appearance &&
        laid.caret == style.caret && laid.markup == style.markup && laid.text == text) {
        return &laid;
    }
    auto font_at = [this](int size) { return textures_.font(size); };
    const float scale = style.appearance.scale;
    // A word that fits the whole width at the text's own size is not broken for the margin.
    int margin = 0;
    if (room.margin > 0) {
        if (SizedFont* own = textures_.font(pixel_size)) {
            margin = side_margin(*own, parse_markup(text, {}), room.width, room.margin);
        }
    }
    const int max_width = std::max(1, room.width - 2 * margin);
    std::vector<TextRun> runs;
    FittedText fitted;
    if (style.markup) {
        runs = parse_markup(text, {colour.r, colour.g, colour.b, 255});
        if (style.appearance.high_contrast) {
            for (auto& run : runs) {
                run.color = lightened_to(run.color, palette::high_contrast::kTextLuminance);
            }
        }
        if (style.caret) {
            runs.push_back({"|", {colour.r, colour.g, colour.b, 255}});
        }
        fitted = fit_text(font_at, runs, pixel_size, scale, max_width, max_height);
    } else {
        // What a player typed is shown as typed, never read as markup, on one line that shows
        // its end (where the caret is) when it is too long for the field; the interface scale
        // makes it as large as the field's height lets it.
        const int size =
            fit_text(font_at, {{"Ag", {}}}, pixel_size, scale, 1 << 20, max_height).pixel_size;
        SizedFont* f = textures_.font(size);
        if (f == nullptr) {
            return nullptr;
        }
        std::string shown = fit_end(*f, text, style.caret ? "|" : "", max_width);
        if (!shown.empty()) {
            runs.push_back({std::move(shown), {colour.r, colour.g, colour.b, 255}});
        }
        if (style.caret) {
            runs.push_back({"|", {colour.r, colour.g, colour.b, 255}});
        }
        fitted = {f, size, wrap_text(*f, runs, max_width)};
    }
    if (fitted.font == nullptr) {
        return nullptr;
    }
    laid = {.text = text,
            .pixel_size = pixel_size,
            .rgb = rgb,
            .room = room,
            .margin = margin,
            .caret = style.caret,
            .markup = style.markup,
            .appearance = style.appearance,
            .max_height = max_height,
            .drawn_size = fitted.pixel_size,
            .lines = std::move(fitted.lines),
            .line_skip = fitted.font->line_skip(),
            .seen = frame_};
    return &laid;
}

void SceneRenderer::draw_text(const Placed& p, const Letterbox& box, const std::string& text,
                              const TextStyle& style) {
    const int pixel_size = static_cast<int>(std::lround(style.font_size * p.scale * box.scale));
    // In high contrast the text keeps clear of its sides, where a control's frame is drawn.
    const auto margins = style.appearance.high_contrast
                             ? palette::high_contrast::label_margins(*p.object, box.scale)
                             : palette::high_contrast::LabelMargins{};
    const float k = std::max(1e-6f, p.scale * box.scale);
    const int width = std::max(1, static_cast<int>(p.width * k));
    const int wanted_margin = static_cast<int>(std::lround(margins.side * k));
    // Above and below it too, as far as the frame's two lines reach.
    const int max_height = std::max(1, static_cast<int>((p.height - 2 * margins.depth) * k));
    const LaidOutText* laid =
        lay_out(p, text, pixel_size, {width, wanted_margin}, max_height, style);
    if (laid == nullptr) {
        return;
    }
    const float margin = static_cast<float>(laid->margin) / k;
    // Lines are laid out in the object's own rectangle space (origin at its pivot, y up), where a
    // window pixel of text is 1 / k units, and each piece goes through the object's placement:
    // a text under a rotated or mirrored parent turns with it.
    const auto& t = p.object->transform();
    // The centre of the object's whole rectangle (p.width may be narrowed to a field's inside).
    const float cx = (0.5f - t.pivot.x) * t.size.x;
    const float cy = (0.5f - t.pivot.y) * t.size.y;
    const float line_height = static_cast<float>(laid->line_skip) / k;
    const float half = p.width / 2 - margin;
    auto line_width = [k](const TextLine& line) {
        float width = 0;
        for (const auto& piece : line) {
            width += static_cast<float>(piece.width) / k;
        }
        return width;
    };
    auto line_left = [&](float width) {
        return style.align == platform::TextAlign::Left    ? cx - half
               : style.align == platform::TextAlign::Right ? cx + half - width
                                                           : cx - width / 2.0f;
    };
    float top = cy + line_height * static_cast<float>(laid->lines.size()) / 2.0f;
    if (style.appearance.high_contrast) {
        // One black plate behind all the lines, a little wider than their glyphs.
        float left = 1e30f, right = -1e30f;
        for (const auto& line : laid->lines) {
            if (const float width = line_width(line); width > 0) {
                left = std::min(left, line_left(width));
                right = std::max(right, line_left(width) + width);
            }
        }
        if (right > left) {
            const float pad = palette::high_contrast::kPlatePadding;
            const float bottom = top - line_height * static_cast<float>(laid->lines.size());
            const float plate_top = top;
            Placed plate = p;
            plate.corners = {p.to_world.apply({left - pad, bottom}),
                             p.to_world.apply({right + pad, bottom}),
                             p.to_world.apply({right + pad, plate_top}),
                             p.to_world.apply({left - pad, plate_top})};
            Color ground = palette::high_contrast::kPlate;
            ground.a = style.colour.a;
            draw_quad(plate, box, {}, ground);
        }
    }
    for (const auto& line : laid->lines) {
        float x = line_left(line_width(line));
        for (const auto& piece : line) {
            // The text's own alpha fades its coloured spans too (a fading reward number).
            const auto alpha =
                static_cast<std::uint8_t>((unsigned{piece.colour.a} * style.colour.a + 127) / 255);
            if (const auto* texture = textures_.text(piece.text, laid->drawn_size, piece.colour)) {
                const float w = static_cast<float>(texture->width) / k;
                const float h = static_cast<float>(texture->height) / k;
                Placed quad = p;
                quad.corners = {p.to_world.apply({x, top - h}), p.to_world.apply({x + w, top - h}),
                                p.to_world.apply({x + w, top}), p.to_world.apply({x, top})};
                // The colour is in the texture already; only its alpha is applied again. Only
                // the rows and columns the glyphs reach are drawn.
                draw_quad(quad, box, texture->ref, {255, 255, 255, alpha}, 1.0f, texture->visible);
            }
            x += static_cast<float>(piece.width) / k;
        }
        top -= line_height;
    }
}

void SceneRenderer::draw_sparkles(const FrameContext& frame, const Placed& p) {
    const Letterbox& box = frame.box;
    const auto* particles = p.object->get_component<platform::ParticleSystem>();
    if (particles == nullptr || !particles->is_playing()) {
        return;
    }
    const double now = frame.engine.time().time();
    auto& burst = bursts_[p.object->id()];
    burst.seen = frame_;
    if (burst.play_count != particles->play_count()) {
        burst.play_count = particles->play_count();
        burst.start = now;
    }
    const double age = now - burst.start;
    const double life = std::max(0.05, double{particles->start_lifetime_max});
    const double emitting = std::max(0.0, double{particles->duration}) * 0.3;
    if (age < 0 || age > emitting + life) {
        return;
    }
    if (!spark_) {
        spark_ = frame.engine.resources().load_sprite("Images/spark");
    }
    const TextureRef texture = textures_.sprite(spark_).ref;
    Vec2 centre{0, 0};
    for (const auto& corner : p.corners) {
        centre = {centre.x + corner.x / 4, centre.y + corner.y / 4};
    }
    // Every spark's direction, speed, size and birth come from a small hash of the system and the
    // spark's number, so a burst looks the same every frame it is drawn.
    constexpr int kSparks = 18;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    vertices.reserve(kSparks * 4);
    indices.reserve(kSparks * 6);
    for (int i = 0; i < kSparks; ++i) {
        std::uint32_t h = static_cast<std::uint32_t>(p.object->id() * 2654435761u) ^
                          static_cast<std::uint32_t>(i * 40503 + 17);
        auto next = [&h] {
            h ^= h << 13;
            h ^= h >> 17;
            h ^= h << 5;
            return static_cast<float>(h & 0xFFFF) / 65535.0f;
        };
        const float angle = next() * 6.2832f;
        const float speed = (0.5f + next()) * 260.0f * p.scale;  // layout units per second
        const float own_life = static_cast<float>(life) * (0.6f + 0.4f * next());
        const float birth = static_cast<float>(emitting) * next();
        const float t = static_cast<float>(age) - birth;
        if (t < 0 || t > own_life) {
            continue;
        }
        const float k = t / own_life;
        const float travelled = speed * own_life * (1 - (1 - k) * (1 - k)) / 2;  // slowing down
        const Vec2 at = box.to_window(
            {centre.x + std::cos(angle) * travelled, centre.y + std::sin(angle) * travelled});
        const float half = (14.0f + 18.0f * next()) * (1 - 0.6f * k) * p.scale * box.scale;
        const SDL_Color colour{255, static_cast<std::uint8_t>(200 + 55 * (1 - k)), 90,
                               static_cast<std::uint8_t>(255 * (1 - k * k))};
        const int base = static_cast<int>(vertices.size());
        vertices.push_back({{at.x - half, at.y - half}, colour, {0, 0}});
        vertices.push_back({{at.x + half, at.y - half}, colour, {1, 0}});
        vertices.push_back({{at.x + half, at.y + half}, colour, {1, 1}});
        vertices.push_back({{at.x - half, at.y + half}, colour, {0, 1}});
        for (const int v : {0, 1, 2, 0, 2, 3}) {
            indices.push_back(base + v);
        }
    }
    list_.add_triangles(texture, vertices, indices);
}

void SceneRenderer::draw_image(const FrameContext& frame, const Placed& p) {
    const auto* image = p.object->get_component<platform::Image>();
    if (image == nullptr || !image->enabled) {
        return;
    }
    const auto& texture = textures_.sprite(image->sprite);
    const Color tint = multiply(image->color, button_tint(*p.object, frame.look));
    // An opaque picture over the whole window hides everything drawn before it.
    if (texture.opaque && tint.a == 255 && image->fill_amount >= 1.0f &&
        covers(to_window(p.corners, frame.box), frame.width, frame.height)) {
        list_.drop_elements_so_far();
    }
    draw_quad(p, frame.box, texture.ref, tint, image->fill_amount, texture.visible);
}

void SceneRenderer::draw_frame_line(const Placed& p, const Letterbox& box, float inset, float width,
                                    Color colour) {
    const auto& pivot = p.object->transform().pivot;
    const float l = -pivot.x * p.width + inset, r = l + p.width - 2 * inset;
    const float b = -pivot.y * p.height + inset, t = b + p.height - 2 * inset;
    if (r - l <= 2 * width || t - b <= 2 * width) {
        return;
    }
    const std::array<std::array<Vec2, 4>, 4> edges = {{
        {Vec2{l, b}, Vec2{r, b}, Vec2{r, b + width}, Vec2{l, b + width}},
        {Vec2{l, t - width}, Vec2{r, t - width}, Vec2{r, t}, Vec2{l, t}},
        {Vec2{l, b + width}, Vec2{l + width, b + width}, Vec2{l + width, t - width},
         Vec2{l, t - width}},
        {Vec2{r - width, b + width}, Vec2{r, b + width}, Vec2{r, t - width},
         Vec2{r - width, t - width}},
    }};
    for (const auto& e : edges) {
        Placed piece = p;
        piece.corners = {p.to_world.apply(e[0]), p.to_world.apply(e[1]), p.to_world.apply(e[2]),
                         p.to_world.apply(e[3])};
        draw_quad(piece, box, {}, colour);
    }
}

void SceneRenderer::draw_control_frame(const FrameContext& frame, const Placed& p) {
    if (!frame.engine.application().appearance.high_contrast) {
        return;
    }
    const auto* button = p.object->get_component<platform::Button>();
    const auto* field = p.object->get_component<platform::InputField>();
    const auto* toggle = p.object->get_component<platform::Toggle>();
    if (button == nullptr && field == nullptr && toggle == nullptr) {
        return;
    }
    // A control that draws nothing of its own (a banner's empty slot) gets no frame either.
    const auto* image = p.object->get_component<platform::Image>();
    if (image == nullptr || !image->enabled || image->color.a == 0) {
        return;
    }
    const bool usable = button != nullptr  ? button->interactable
                        : field != nullptr ? field->interactable
                                           : toggle->interactable;
    const float line = palette::high_contrast::frame_line(frame.box.scale, {p.width, p.height}) /
                       std::max(1e-6f, p.scale);
    draw_frame_line(p, frame.box, 0, line, palette::high_contrast::kFrameDark);
    draw_frame_line(
        p, frame.box, line, line,
        usable ? palette::high_contrast::kFrameLight : palette::high_contrast::kFrameUnusable);
}

void SceneRenderer::draw_toggle(const FrameContext& frame, const Placed& p) {
    const auto* toggle = p.object->get_component<platform::Toggle>();
    if (toggle == nullptr) {
        return;
    }
    // A check box at the left of the rectangle, with the gold mark inside when it is on.
    const auto& pivot = p.object->transform().pivot;
    const float side = std::min(p.width, p.height) * 0.8f;
    const float l = -pivot.x * p.width + p.height * 0.1f;
    const float b = -pivot.y * p.height + (p.height - side) / 2;
    auto square = [&](float inset) {
        Placed boxed = p;
        boxed.corners = {p.to_world.apply({l + inset, b + inset}),
                         p.to_world.apply({l + side - inset, b + inset}),
                         p.to_world.apply({l + side - inset, b + side - inset}),
                         p.to_world.apply({l + inset, b + side - inset})};
        return boxed;
    };
    draw_quad(square(0), frame.box, {}, shade(toggle->normal_color, palette::kToggleBoxShade));
    if (frame.engine.application().appearance.high_contrast) {
        // The box framed light on dark, as the other controls are.
        const float line = palette::high_contrast::frame_line(frame.box.scale);
        auto edge = [&](float inset, Color colour) {
            const float a = inset, z = side - inset;
            const std::array<std::array<Vec2, 4>, 4> edges = {{
                {Vec2{l + a, b + a}, Vec2{l + z, b + a}, Vec2{l + z, b + a + line},
                 Vec2{l + a, b + a + line}},
                {Vec2{l + a, b + z - line}, Vec2{l + z, b + z - line}, Vec2{l + z, b + z},
                 Vec2{l + a, b + z}},
                {Vec2{l + a, b + a}, Vec2{l + a + line, b + a}, Vec2{l + a + line, b + z},
                 Vec2{l + a, b + z}},
                {Vec2{l + z - line, b + a}, Vec2{l + z, b + a}, Vec2{l + z, b + z},
                 Vec2{l + z - line, b + z}},
            }};
            for (const auto& e : edges) {
                Placed piece = p;
                piece.corners = {p.to_world.apply(e[0]), p.to_world.apply(e[1]),
                                 p.to_world.apply(e[2]), p.to_world.apply(e[3])};
                draw_quad(piece, frame.box, {}, colour);
            }
        };
        edge(0, palette::high_contrast::kFrameDark);
        edge(line, toggle->interactable ? palette::high_contrast::kFrameLight
                                        : palette::high_contrast::kFrameUnusable);
    }
    if (toggle->is_on) {
        draw_quad(square(side * 0.2f), frame.box, {}, palette::kHighlight);
    }
}

void SceneRenderer::draw_input_field(const FrameContext& frame, const Placed& p) {
    const auto* field = p.object->get_component<platform::InputField>();
    if (field == nullptr || (field->text.empty() && !field->is_focused())) {
        return;
    }
    const bool secret = field->content == platform::InputContent::Password;
    const std::string shown = secret ? std::string(utf8_length(field->text), '*') : field->text;
    const auto* placeholder = field->placeholder();
    // A little room between the field's edges and what is typed.
    Placed inner = p;
    inner.width = std::max(0.0f, p.width - 2 * kFieldPadding);
    draw_text(inner, frame.box, shown,
              {.font_size = placeholder ? placeholder->font_size : 36,
               .colour = palette::kTypedText,
               .align = platform::TextAlign::Left,
               .caret = field->is_focused() && (frame_ / 15) % 2 == 0,
               .markup = false,
               .appearance = frame.engine.application().appearance});
}

void SceneRenderer::draw_label(const FrameContext& frame, const Placed& p) {
    const auto* text = p.object->get_component<platform::Text>();
    if (text == nullptr || !text->enabled) {
        return;
    }
    // A placeholder shows only while its field is empty and not being typed into.
    const auto* parent = p.object->parent();
    const auto* field = parent ? parent->get_component<platform::InputField>() : nullptr;
    const bool is_placeholder = field != nullptr && field->placeholder() == text;
    if (is_placeholder && (!field->text.empty() || field->is_focused())) {
        return;
    }
    draw_text(p, frame.box, text->text,
              {.font_size = text->font_size,
               .colour = text->color,
               .align = text->align,
               .appearance = frame.engine.application().appearance});
}

void SceneRenderer::draw_backdrop(const Letterbox& box) {
    // The layout area: a dark mine gradient behind everything.
    const Vec2 tl = box.to_window({0, Letterbox::kReferenceHeight});
    const float w = Letterbox::kReferenceWidth * box.scale,
                h = Letterbox::kReferenceHeight * box.scale;
    constexpr Color top = palette::kBackdropTop, bottom = palette::kBackdropBottom;
    const std::vector<SDL_Vertex> vertices = {
        {{tl.x, tl.y}, {top.r, top.g, top.b, top.a}, {0, 0}},
        {{tl.x + w, tl.y}, {top.r, top.g, top.b, top.a}, {0, 0}},
        {{tl.x + w, tl.y + h}, {bottom.r, bottom.g, bottom.b, bottom.a}, {0, 0}},
        {{tl.x, tl.y + h}, {bottom.r, bottom.g, bottom.b, bottom.a}, {0, 0}},
    };
    list_.begin_element(0);
    list_.add_triangles({}, vertices, {0, 1, 2, 0, 2, 3});
    list_.end_element();
}

const std::vector<Placed>& SceneRenderer::draw(platform::Engine& engine, const Letterbox& box,
                                               const PointerLook& look) {
    ++frame_;
    textures_.next_frame();
    list_.clear();
    draw_backdrop(box);
    // Every object is drawn by each kind's function in this order: its picture, then what a
    // control adds over it, then its text, then its sparks.
    static constexpr std::array kDrawers = {
        &SceneRenderer::draw_image, &SceneRenderer::draw_toggle,   &SceneRenderer::draw_input_field,
        &SceneRenderer::draw_label, &SceneRenderer::draw_sparkles,
    };
    FrameContext frame{engine, box, look};
    SDL_GetRendererOutputSize(&renderer_, &frame.width, &frame.height);
    placed_ = place_scene(engine);
    // A control's high-contrast frame is drawn over what it holds (its pictures and its label's
    // plate), once the last of them is drawn: an element of its own after them.
    constexpr std::uint64_t kFrameElement = std::uint64_t{1} << 63;
    std::vector<const Placed*> framed;
    auto frame_ended_controls = [&](const GameObject* next) {
        while (!framed.empty()) {
            const GameObject* control = framed.back()->object;
            const GameObject* o = next;
            while (o != nullptr && o != control) {
                o = o->parent();
            }
            if (o != nullptr) {
                return;  // still inside the control
            }
            list_.begin_element(control->id() | kFrameElement);
            draw_control_frame(frame, *framed.back());
            list_.end_element();
            framed.pop_back();
        }
    };
    const bool high_contrast = engine.application().appearance.high_contrast;
    for (const Placed& p : placed_) {
        frame_ended_controls(p.object);
        list_.begin_element(p.object->id());
        for (const auto drawer : kDrawers) {
            (this->*drawer)(frame, p);
        }
        list_.end_element();
        if (high_contrast && (p.object->get_component<platform::Button>() != nullptr ||
                              p.object->get_component<platform::Toggle>() != nullptr ||
                              p.object->get_component<platform::InputField>() != nullptr)) {
            framed.push_back(&p);
        }
    }
    frame_ended_controls(nullptr);
    layer_.draw(renderer_, list_, palette::kWindowBars);
    evict();
    return placed_;
}

void SceneRenderer::draw_cursor(platform::Engine& engine, Vec2 window_point) {
    const auto& cursor = engine.application().cursor();
    if (!cursor || !cursor->sprite) {
        return;
    }
    const auto& texture = textures_.sprite(cursor->sprite);
    if (texture.ref.texture == nullptr) {
        return;
    }
    const SDL_FRect dst{window_point.x - cursor->hotspot.x, window_point.y - cursor->hotspot.y,
                        static_cast<float>(texture.width), static_cast<float>(texture.height)};
    SDL_SetTextureColorMod(texture.ref.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture.ref.texture, 255);
    SDL_RenderCopyF(&renderer_, texture.ref.texture, &texture.ref.region, &dst);
}

void SceneRenderer::evict() {
    textures_.evict();
    // Layouts of texts and bursts of objects that were destroyed, hidden or stopped.
    std::erase_if(texts_, [this](const auto& entry) {
        return frame_ - entry.second.seen > kEvictAfterFrames;
    });
    std::erase_if(bursts_, [this](const auto& entry) {
        return frame_ - entry.second.seen > kEvictAfterFrames;
    });
}

}  // namespace app::frontend
