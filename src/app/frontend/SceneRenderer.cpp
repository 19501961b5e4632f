#include "app/frontend/SceneRenderer.h"

#include <SDL_image.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "app/frontend/Palette.h"
#include "app/frontend/TextLayout.h"
#include "app/frontend/TextMarkup.h"
#include "app/frontend/Utf8.h"

namespace app::frontend {

using platform::Color;
using platform::GameObject;
using platform::Vec2;

namespace {

constexpr std::uint64_t kEvictAfterFrames = 240;
constexpr float kFieldPadding = 16.0f;  // layout units

std::uint32_t pack(Color c) {
    return (std::uint32_t{c.r} << 24) | (std::uint32_t{c.g} << 16) | (std::uint32_t{c.b} << 8) |
           c.a;
}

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

}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer& renderer, std::filesystem::path font_file)
    : renderer_(renderer), font_file_(std::move(font_file)) {
    SDL_SetRenderDrawBlendMode(&renderer_, SDL_BLENDMODE_BLEND);
}

SceneRenderer::~SceneRenderer() = default;

TTF_Font* SceneRenderer::font(int pixel_size) {
    pixel_size = std::clamp(pixel_size, 6, 200);
    if (auto it = fonts_.find(pixel_size); it != fonts_.end()) {
        return it->second.get();
    }
    FontPtr f(TTF_OpenFont(font_file_.string().c_str(), pixel_size));
    if (!f) {
        spdlog::error("font {} could not be opened: {}", font_file_.string(), TTF_GetError());
    }
    return fonts_.emplace(pixel_size, std::move(f)).first->second.get();
}

SDL_Texture* SceneRenderer::sprite_texture(const platform::SpritePtr& sprite, int& w, int& h) {
    if (!sprite) {
        return nullptr;
    }
    auto it = sprites_.find(sprite.get());
    if (it == sprites_.end()) {
        SurfacePtr surface;
        if (!sprite->encoded.empty()) {
            SDL_RWops* rw = SDL_RWFromConstMem(sprite->encoded.data(),
                                               static_cast<int>(sprite->encoded.size()));
            surface.reset(IMG_Load_RW(rw, 1));
        } else if (!sprite->file.empty()) {
            surface.reset(IMG_Load(sprite->file.string().c_str()));
        }
        CachedTexture cached;
        if (surface) {
            cached.texture.reset(SDL_CreateTextureFromSurface(&renderer_, surface.get()));
            cached.width = surface->w;
            cached.height = surface->h;
        } else {
            spdlog::warn("picture {} could not be decoded", sprite->resource_path);
        }
        it = sprites_.emplace(sprite.get(), std::make_pair(sprite, std::move(cached))).first;
    }
    auto& cached = it->second.second;
    cached.last_used = frame_;
    w = cached.width;
    h = cached.height;
    return cached.texture.get();
}

SceneRenderer::CachedTexture* SceneRenderer::text_texture(const std::string& text, int pixel_size,
                                                          Color colour) {
    const auto key = std::make_tuple(text, pixel_size, pack(colour));
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        TTF_Font* f = font(pixel_size);
        if (f == nullptr) {
            return nullptr;
        }
        const SurfacePtr surface(
            TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{colour.r, colour.g, colour.b, 255}));
        if (!surface) {
            return nullptr;
        }
        CachedTexture cached;
        cached.texture.reset(SDL_CreateTextureFromSurface(&renderer_, surface.get()));
        cached.width = surface->w;
        cached.height = surface->h;
        SDL_SetTextureAlphaMod(cached.texture.get(), colour.a);
        it = texts_.emplace(key, std::move(cached)).first;
    }
    it->second.last_used = frame_;
    return &it->second;
}

void SceneRenderer::draw_quad(const Placed& p, const Letterbox& box, SDL_Texture* texture,
                              Color tint, float fill) {
    fill = std::clamp(fill, 0.0f, 1.0f);
    // Corners: bottom-left, bottom-right, top-right, top-left; a partial fill cuts from the right.
    std::array<Vec2, 4> c = p.corners;
    c[1] = {c[0].x + (c[1].x - c[0].x) * fill, c[0].y + (c[1].y - c[0].y) * fill};
    c[2] = {c[3].x + (c[2].x - c[3].x) * fill, c[3].y + (c[2].y - c[3].y) * fill};
    if (tint.a == 0 || fill <= 0.0f) {
        return;  // nothing to see
    }
    // An upright, unmirrored rectangle is a plain copy, which software renderers do far faster
    // than triangles.
    const bool upright = std::abs(c[0].y - c[1].y) < 1e-3f && std::abs(c[0].x - c[3].x) < 1e-3f &&
                         c[1].x > c[0].x && c[3].y > c[0].y;
    if (upright) {
        const Vec2 tl = box.to_window(c[3]);
        const Vec2 br = box.to_window(c[1]);
        const SDL_FRect dst{tl.x, tl.y, br.x - tl.x, br.y - tl.y};
        if (texture == nullptr) {
            SDL_SetRenderDrawColor(&renderer_, tint.r, tint.g, tint.b, tint.a);
            SDL_RenderFillRectF(&renderer_, &dst);
            return;
        }
        int tw = 0, th = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        const SDL_Rect src{0, 0, std::max(1, static_cast<int>(std::lround(tw * fill))), th};
        SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(texture, tint.a);
        SDL_RenderCopyF(&renderer_, texture, &src, &dst);
        return;
    }
    const SDL_Color colour{tint.r, tint.g, tint.b, tint.a};
    const float u[4] = {0, fill, fill, 0};
    const float v[4] = {1, 1, 0, 0};
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 w = box.to_window(c[static_cast<std::size_t>(i)]);
        vertices[i] = SDL_Vertex{SDL_FPoint{w.x, w.y}, colour, SDL_FPoint{u[i], v[i]}};
    }
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(&renderer_, texture, vertices, 4, indices, 6);
}

void SceneRenderer::draw_text(const Placed& p, const Letterbox& box, const std::string& text,
                              const TextStyle& style) {
    const Color colour = style.colour;
    const int pixel_size = static_cast<int>(std::lround(style.font_size * p.scale * box.scale));
    TTF_Font* f = font(pixel_size);
    if (f == nullptr) {
        return;
    }
    const int max_width = std::max(1, static_cast<int>(p.width * p.scale * box.scale));
    std::vector<TextRun> runs;
    if (style.markup) {
        // The text's own alpha fades its coloured spans too (a fading reward number).
        runs = parse_markup(text, {colour.r, colour.g, colour.b, 255});
        for (auto& run : runs) {
            run.color.a = static_cast<std::uint8_t>((unsigned{run.color.a} * colour.a + 127) / 255);
        }
    } else {
        // What a player typed is shown as typed, never read as markup, on one line that shows
        // its end (where the caret is) when it is too long for the field.
        std::string shown = fit_end(*f, text, style.caret ? "|" : "", max_width);
        if (!shown.empty()) {
            runs.push_back({std::move(shown), colour});
        }
    }
    if (style.caret) {
        runs.push_back({"|", colour});
    }
    const auto lines = wrap_text(*f, runs, max_width);
    // Lines are laid out in the object's own rectangle space (origin at its pivot, y up), where a
    // window pixel of text is 1 / k units, and each piece goes through the object's placement:
    // a text under a rotated or mirrored parent turns with it.
    const float k = std::max(1e-6f, p.scale * box.scale);
    const auto& t = p.object->transform();
    // The centre of the object's whole rectangle (p.width may be narrowed to a field's inside).
    const float cx = (0.5f - t.pivot.x) * t.size.x;
    const float cy = (0.5f - t.pivot.y) * t.size.y;
    const float line_height = static_cast<float>(TTF_FontLineSkip(f)) / k;
    float top = cy + line_height * static_cast<float>(lines.size()) / 2.0f;
    for (const auto& line : lines) {
        float width = 0;
        for (const auto& piece : line) {
            width += static_cast<float>(piece.width) / k;
        }
        float x = style.align == platform::TextAlign::Left    ? cx - p.width / 2
                  : style.align == platform::TextAlign::Right ? cx + p.width / 2 - width
                                                              : cx - width / 2.0f;
        for (const auto& piece : line) {
            if (auto* texture = text_texture(piece.text, pixel_size, piece.colour)) {
                const float w = static_cast<float>(texture->width) / k;
                const float h = static_cast<float>(texture->height) / k;
                Placed quad = p;
                quad.corners = {p.to_world.apply({x, top - h}), p.to_world.apply({x + w, top - h}),
                                p.to_world.apply({x + w, top}), p.to_world.apply({x, top})};
                // The colour is in the texture already; only its alpha is applied again.
                draw_quad(quad, box, texture->texture.get(), {255, 255, 255, piece.colour.a});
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
    int tw = 0, th = 0;
    SDL_Texture* texture = sprite_texture(spark_, tw, th);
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
    if (!vertices.empty()) {
        SDL_RenderGeometry(&renderer_, texture, vertices.data(), static_cast<int>(vertices.size()),
                           indices.data(), static_cast<int>(indices.size()));
    }
}

void SceneRenderer::draw_image(const FrameContext& frame, const Placed& p) {
    const auto* image = p.object->get_component<platform::Image>();
    if (image == nullptr || !image->enabled) {
        return;
    }
    int tw = 0, th = 0;
    SDL_Texture* texture = sprite_texture(image->sprite, tw, th);
    const Color tint = multiply(image->color, button_tint(*p.object, frame.look));
    draw_quad(p, frame.box, texture, tint, image->fill_amount);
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
    draw_quad(square(0), frame.box, nullptr, shade(toggle->normal_color, palette::kToggleBoxShade));
    if (toggle->is_on) {
        draw_quad(square(side * 0.2f), frame.box, nullptr, palette::kHighlight);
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
               .markup = false});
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
              {.font_size = text->font_size, .colour = text->color, .align = text->align});
}

void SceneRenderer::draw_backdrop(const Letterbox& box) {
    SDL_SetRenderDrawColor(&renderer_, palette::kWindowBars.r, palette::kWindowBars.g,
                           palette::kWindowBars.b, palette::kWindowBars.a);
    SDL_RenderClear(&renderer_);
    // The layout area: a dark mine gradient behind everything.
    const Vec2 tl = box.to_window({0, Letterbox::kReferenceHeight});
    const float w = Letterbox::kReferenceWidth * box.scale,
                h = Letterbox::kReferenceHeight * box.scale;
    constexpr Color top = palette::kBackdropTop, bottom = palette::kBackdropBottom;
    const SDL_Vertex bg[4] = {
        {{tl.x, tl.y}, {top.r, top.g, top.b, top.a}, {0, 0}},
        {{tl.x + w, tl.y}, {top.r, top.g, top.b, top.a}, {0, 0}},
        {{tl.x + w, tl.y + h}, {bottom.r, bottom.g, bottom.b, bottom.a}, {0, 0}},
        {{tl.x, tl.y + h}, {bottom.r, bottom.g, bottom.b, bottom.a}, {0, 0}},
    };
    const int bg_indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(&renderer_, nullptr, bg, 4, bg_indices, 6);
}

const std::vector<Placed>& SceneRenderer::draw(platform::Engine& engine, const Letterbox& box,
                                               const PointerLook& look) {
    ++frame_;
    draw_backdrop(box);
    // Every object is drawn by each kind's function in this order: its picture, then what a
    // control adds over it, then its text, then its sparks.
    static constexpr std::array kDrawers = {
        &SceneRenderer::draw_image, &SceneRenderer::draw_toggle,   &SceneRenderer::draw_input_field,
        &SceneRenderer::draw_label, &SceneRenderer::draw_sparkles,
    };
    const FrameContext frame{engine, box, look};
    placed_ = place_scene(engine);
    for (const Placed& p : placed_) {
        for (const auto drawer : kDrawers) {
            (this->*drawer)(frame, p);
        }
    }
    evict();
    return placed_;
}

void SceneRenderer::draw_cursor(platform::Engine& engine, Vec2 window_point) {
    const auto& cursor = engine.application().cursor();
    if (!cursor || !cursor->sprite) {
        return;
    }
    int w = 0, h = 0;
    SDL_Texture* texture = sprite_texture(cursor->sprite, w, h);
    if (texture == nullptr) {
        return;
    }
    const SDL_FRect dst{window_point.x - cursor->hotspot.x, window_point.y - cursor->hotspot.y,
                        static_cast<float>(w), static_cast<float>(h)};
    SDL_RenderCopyF(&renderer_, texture, nullptr, &dst);
}

void SceneRenderer::evict() {
    std::erase_if(texts_, [this](const auto& entry) {
        return frame_ - entry.second.last_used > kEvictAfterFrames;
    });
    // A picture nobody else holds any more (a downloaded code image that was replaced) can never
    // be drawn again; pictures from assets/ stay held by the engine's resources.
    for (auto it = sprites_.begin(); it != sprites_.end();) {
        auto& [sprite, cached] = it->second;
        if (sprite.use_count() == 1 && frame_ - cached.last_used > kEvictAfterFrames) {
            it = sprites_.erase(it);
        } else {
            ++it;
        }
    }
    // Bursts of objects that were destroyed or stopped.
    std::erase_if(bursts_, [this](const auto& entry) {
        return frame_ - entry.second.seen > kEvictAfterFrames;
    });
}

}  // namespace app::frontend
