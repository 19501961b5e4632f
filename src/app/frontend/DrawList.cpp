/*
 * Records draw calls into flat arrays and plays them back through SDL later. The add methods
 * append a command, store triangle data in arrays shared by the whole list, and widen the bounds
 * of the open element, which is the last in elements_. Elements and commands refer to their data
 * by position and count, so the arrays only make sense together. An element gets its hash when it
 * ends, so the last one must be ended before hashes are compared. Replay reads the same arrays and
 * has to happen before the next clear.
 */
#include "app/frontend/DrawList.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace app::frontend {

using platform::Vec2;

namespace {

// FNV-1a over the values that decide an element's pixels.
struct Hasher {
    std::uint64_t value = 14695981039346656037ull;
    // Takes the bytes by shifting, lowest first, so the result does not depend on the machine's
    // byte order.
    void add(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            value = (value ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
        }
    }
    // Hashes the bit pattern, so 0.0f and -0.0f count as different although they compare equal.
    void add(float f) { add(std::uint64_t{std::bit_cast<std::uint32_t>(f)}); }
    void add(platform::Color c) {
        add(std::uint64_t{c.r} << 24 | std::uint64_t{c.g} << 16 | std::uint64_t{c.b} << 8 | c.a);
    }
};

// The pixels a shape with these window points may touch, one pixel wider all round for
// rounding and filtering.
template <typename Points>
PixelBounds bounds_of(const Points& points) {
    // The edges start inside out so that the first point replaces them. Without points they stay
    // that way and the result is empty.
    float l = 1e30f, t = 1e30f, r = -1e30f, b = -1e30f;
    for (const Vec2 p : points) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x);
        b = std::max(b, p.y);
    }
    // Clamped before the cast, because converting a float beyond int's range is undefined.
    auto to_int = [](float v) { return static_cast<int>(std::clamp(v, -1e8f, 1e8f)); };
    // Points from x = 10.3 to x = 20 give left 9 and right 21.
    return {to_int(std::floor(l)) - 1, to_int(std::floor(t)) - 1, to_int(std::ceil(r)) + 1,
            to_int(std::ceil(b)) + 1};
}

// A point of the picture (shares of its size) in its texture's coordinates.
SDL_FPoint to_texture(const TextureRef& t, SDL_FPoint uv) {
    // With a region at x = 64, 32 wide, in a texture 256 wide, u = 0.5 becomes (64 + 16) / 256 =
    // 0.3125. The texture's size must not be zero.
    return {(static_cast<float>(t.region.x) + uv.x * static_cast<float>(t.region.w)) /
                static_cast<float>(t.texture_width),
            (static_cast<float>(t.region.y) + uv.y * static_cast<float>(t.region.h)) /
                static_cast<float>(t.texture_height)};
}

}  // namespace

void PixelBounds::include(const PixelBounds& o) {
    // The edges of an empty box are placeholders and must not be merged: a fresh box (0 to -1)
    // joined with one starting at 10 would otherwise keep left = 0.
    if (o.empty()) {
        return;
    }
    if (empty()) {
        *this = o;
        return;
    }
    left = std::min(left, o.left);
    top = std::min(top, o.top);
    right = std::max(right, o.right);
    bottom = std::max(bottom, o.bottom);
}

void DrawList::clear() {
    elements_.clear();
    commands_.clear();
    vertices_.clear();
    indices_.clear();
    open_ = false;
}

void DrawList::begin_element(std::uint64_t key) {
    // Closes an element still open, so a caller may begin the next one without ending the last.
    end_element();
    Element e;
    e.key = key;
    e.first = commands_.size();
    elements_.push_back(e);
    open_ = true;
}

void DrawList::end_element() {
    // Ending twice is harmless; the hash is computed once, over the finished command range.
    if (!open_) {
        return;
    }
    open_ = false;
    Element& e = elements_.back();
    e.count = commands_.size() - e.first;
    if (e.count == 0) {
        elements_.pop_back();
        return;
    }
    Hasher h;
    h.add(e.key);
    for (std::size_t i = e.first; i < e.first + e.count; ++i) {
        const Command& c = commands_[i];
        // The texture counts by its id, not its pointer, since an address can be reused for other
        // pixels.
        h.add(c.texture.id);
        for (const Vec2 p : c.corners) {
            h.add(p.x);
            h.add(p.y);
        }
        h.add(c.tint);
        h.add(c.fill);
        h.add(c.left);
        h.add(c.top);
        h.add(c.bottom);
        // The vertices themselves are hashed, not first_vertex, so the same drawing hashes alike
        // wherever it lies in the shared arrays.
        for (std::size_t v = c.first_vertex; v < c.first_vertex + c.vertex_count; ++v) {
            const SDL_Vertex& vertex = vertices_[v];
            h.add(vertex.position.x);
            h.add(vertex.position.y);
            h.add(platform::Color{vertex.color.r, vertex.color.g, vertex.color.b, vertex.color.a});
            h.add(vertex.tex_coord.x);
            h.add(vertex.tex_coord.y);
        }
        for (std::size_t k = c.first_index; k < c.first_index + c.index_count; ++k) {
            // The cast selects the integer overload; a plain int would be ambiguous between it and
            // the float one.
            h.add(static_cast<std::uint64_t>(indices_[k]));
        }
    }
    e.hash = h.value;
}

void DrawList::drop_elements_so_far() {
    const bool open = open_;
    // Read before clear() empties elements_. The open element then starts again under its key, so
    // later adds still belong to it.
    const std::uint64_t key = open ? elements_.back().key : 0;
    clear();
    if (open) {
        begin_element(key);
    }
}

void DrawList::add(const Command& command, const PixelBounds& bounds) {
    // Something added outside any element opens one with key 0, which stays open until the next
    // begin or end.
    if (!open_) {
        begin_element(0);
    }
    commands_.push_back(command);
    elements_.back().bounds.include(bounds);
}

void DrawList::add_quad(TextureRef texture, const std::array<Vec2, 4>& corners,
                        platform::Color tint, float fill) {
    Command c;
    c.texture = texture;
    c.corners = corners;
    c.tint = tint;
    c.fill = fill;
    add(c, bounds_of(corners));
}

void DrawList::add_cut_quad(TextureRef texture, const std::array<Vec2, 4>& corners,
                            platform::Color tint, SourceCut cut) {
    Command c;
    c.texture = texture;
    c.corners = corners;
    c.tint = tint;
    // The right edge travels in fill, the same field add_quad uses with left at 0.
    c.fill = cut.right;
    c.left = cut.left;
    c.top = cut.top;
    c.bottom = cut.bottom;
    add(c, bounds_of(corners));
}

void DrawList::add_triangles(TextureRef texture, const std::vector<SDL_Vertex>& vertices,
                             const std::vector<int>& indices) {
    if (vertices.empty() || indices.empty()) {
        return;
    }
    Command c;
    c.texture = texture;
    // The start positions are taken before the inserts, while the sizes still mark where the new
    // data begins.
    c.first_vertex = vertices_.size();
    c.vertex_count = vertices.size();
    c.first_index = indices_.size();
    c.index_count = indices.size();
    vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
    if (texture.texture != nullptr && texture.shared()) {
        // The picture's coordinates, carried into its region of the shared texture.
        for (std::size_t v = c.first_vertex; v < vertices_.size(); ++v) {
            vertices_[v].tex_coord = to_texture(texture, vertices_[v].tex_coord);
        }
    }
    // Indices are stored unchanged: they count from this command's first vertex, and replay hands
    // SDL a pointer to that vertex.
    indices_.insert(indices_.end(), indices.begin(), indices.end());
    std::vector<Vec2> points;
    points.reserve(vertices.size());
    for (const auto& v : vertices) {
        points.push_back({v.position.x, v.position.y});
    }
    add(c, bounds_of(points));
}

void DrawList::replay(SDL_Renderer& renderer, const Element& element) const {
    for (std::size_t i = element.first; i < element.first + element.count; ++i) {
        replay(renderer, commands_[i]);
    }
}

void DrawList::replay(SDL_Renderer& renderer, const Command& c) const {
    SDL_Texture* texture = c.texture.texture;
    if (c.vertex_count > 0) {
        SDL_RenderGeometry(&renderer, texture, &vertices_[c.first_vertex],
                           static_cast<int>(c.vertex_count), &indices_[c.first_index],
                           static_cast<int>(c.index_count));
        return;
    }
    const auto& q = c.corners;  // window pixels, y down
    const platform::Color tint = c.tint;
    const SDL_Rect& region = c.texture.region;
    if (texture != nullptr) {
        SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(texture, tint.a);
    }
    // Shares become whole pixels. With a region 200 wide, left 0.25 and fill 0.75, the source
    // starts at 50 and is 150 - 50 = 100 wide. A share that rounds to nothing still gets one
    // pixel.
    const int src_left = static_cast<int>(std::lround(region.w * c.left));
    const int src_top = static_cast<int>(std::lround(region.h * c.top));
    const SDL_Rect src{region.x + src_left, region.y + src_top,
                       std::max(1, static_cast<int>(std::lround(region.w * c.fill)) - src_left),
                       std::max(1, static_cast<int>(std::lround(region.h * c.bottom)) - src_top)};
    // An upright, unmirrored rectangle is a plain copy, which software renderers do far faster
    // than triangles.
    const bool upright = std::abs(q[0].y - q[1].y) < 1e-3f && std::abs(q[0].x - q[3].x) < 1e-3f &&
                         q[1].x > q[0].x && q[3].y < q[0].y;
    if (upright) {
        const SDL_FRect dst{q[3].x, q[3].y, q[1].x - q[3].x, q[1].y - q[3].y};
        if (texture == nullptr) {
            SDL_SetRenderDrawColor(&renderer, tint.r, tint.g, tint.b, tint.a);
            SDL_RenderFillRectF(&renderer, &dst);
        } else {
            SDL_RenderCopyF(&renderer, texture, &src, &dst);
        }
        return;
    }
    // A turned (or mirrored) rectangle is the renderer's rotated copy: its edges along the
    // picture's rows (u) and down its columns (d) are square to each other.
    const Vec2 u{q[1].x - q[0].x, q[1].y - q[0].y};
    const Vec2 d{q[0].x - q[3].x, q[0].y - q[3].y};
    const float w = std::hypot(u.x, u.y), h = std::hypot(d.x, d.y);
    // The dot product is w * h times the cosine of the angle between the edges, so this tolerance
    // limits the angle whatever the size of the quad.
    const bool square = std::abs(u.x * d.x + u.y * d.y) <= 1e-4f * w * h;
    if (texture != nullptr && square && w > 0 && h > 0) {
        // Clockwise on the screen, from the picture's downward edge; a mirrored picture runs its
        // rows the other way.
        const double angle = std::atan2(-d.x, d.y) * 180.0 / std::numbers::pi;
        // The cross product's sign tells the handedness: u = (1, 0) with d = (0, 1) gives 1, and
        // reversing u gives -1.
        const bool mirrored = u.x * d.y - u.y * d.x < 0;
        const float cx = (q[0].x + q[1].x + q[2].x + q[3].x) / 4;
        const float cy = (q[0].y + q[1].y + q[2].y + q[3].y) / 4;
        // SDL turns the copy about the centre of dst when no centre is passed, so dst is the
        // unturned rectangle around the quad's centre.
        const SDL_FRect dst{cx - w / 2, cy - h / 2, w, h};
        SDL_RenderCopyExF(&renderer, texture, &src, &dst, angle, nullptr,
                          mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        return;
    }
    // Anything else (a sheared picture, a turned flat colour) is two triangles.
    if (texture != nullptr) {
        // The tint goes into the vertex colours here, so the modulation set above is put back to
        // neutral to keep it from counting twice.
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }
    const SDL_Color colour{tint.r, tint.g, tint.b, tint.a};
    // Texture coordinates in the order of the corners; v grows down the picture, so the two bottom
    // corners come first with c.bottom.
    const float us[4] = {c.left, c.fill, c.fill, c.left};
    const float vs[4] = {c.bottom, c.bottom, c.top, c.top};
    SDL_Vertex vertices[4];
    for (std::size_t i = 0; i < 4; ++i) {
        SDL_FPoint uv{us[i], vs[i]};
        if (texture != nullptr && c.texture.shared()) {
            uv = to_texture(c.texture, uv);
        }
        vertices[i] = SDL_Vertex{SDL_FPoint{q[i].x, q[i].y}, colour, uv};
    }
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(&renderer, texture, vertices, 4, indices, 6);
}

}  // namespace app::frontend
