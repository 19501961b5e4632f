/*
 * Packs pictures into shared page textures. A picture that passes the size checks gets a room on a
 * shelf, which is a row of a page, and is copied there with its border. The slot returned owns
 * that room and gives it back when destroyed or overwritten; free spans are then joined and empty
 * shelves at the bottom dropped. Slots point back to the atlas, so it must outlive them and stay
 * at one address.
 */
#include "app/frontend/TextureAtlas.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace app::frontend {

namespace {

// Rooms are rounded up so that pictures of nearly one size share shelves and reuse each other's
// room: texts of one font size differ by a pixel or two in height.
constexpr int kHeightStep = 8;
constexpr int kWidthStep = 4;

// Meant for values of zero or more: 13 in steps of 4 gives (13 + 3) / 4 * 4 = 16, while 12 stays
// 12.
int round_up(int value, int step) {
    return (value + step - 1) / step * step;
}

// The picture as ARGB8888 with a one-pixel border of its edge pixels: what a texture of its own
// reads outside its edges, since its coordinates are clamped there.
std::vector<std::uint32_t> bordered_pixels(SDL_Surface& picture) {
    SurfacePtr argb(SDL_ConvertSurfaceFormat(&picture, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!argb || SDL_LockSurface(argb.get()) != 0) {
        return {};
    }
    const int w = argb->w, h = argb->h;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w + 2) *
                                   static_cast<std::size_t>(h + 2));
    // Rows -1 and h are the border: the clamp turns them into copies of rows 0 and h - 1. This
    // needs at least one row and one column, which add() checks beforehand.
    for (int y = -1; y <= h; ++y) {
        // The pitch counts bytes and may exceed w * 4, so the row is found through a byte pointer.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(argb->pixels) + std::clamp(y, 0, h - 1) * argb->pitch);
        std::uint32_t* to = out.data() + static_cast<std::size_t>(y + 1) * (w + 2);
        to[0] = row[0];
        std::copy(row, row + w, to + 1);
        to[w + 1] = row[w - 1];
    }
    SDL_UnlockSurface(argb.get());
    return out;
}

}  // namespace

// Gives back the room held so far, then takes over the other's. The other slot keeps its old
// numbers but has no atlas, so its destructor releases nothing. Without the self check, a slot
// would go on using a room it had just released.
TextureAtlas::Slot& TextureAtlas::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        if (atlas_ != nullptr) {
            atlas_->release(page_, shelf_, room_);
        }
        atlas_ = std::exchange(other.atlas_, nullptr);
        page_ = other.page_;
        shelf_ = other.shelf_;
        room_ = other.room_;
        region_ = other.region_;
    }
    return *this;
}

TextureAtlas::Slot::~Slot() {
    if (atlas_ != nullptr) {
        atlas_->release(page_, shelf_, room_);
    }
}

// The page is kept as an index, not a pointer, so a slot stays valid when pages_ grows and moves
// its elements.
SDL_Texture* TextureAtlas::Slot::texture() const {
    return atlas_ != nullptr ? atlas_->pages_[static_cast<std::size_t>(page_)].texture.get()
                             : nullptr;
}

int TextureAtlas::Slot::page_size() const {
    return atlas_ != nullptr ? atlas_->limits_.page_size : 0;
}

TextureAtlas::TextureAtlas(SDL_Renderer& renderer, Limits limits)
    : renderer_(renderer), limits_(limits) {}

std::optional<TextureAtlas::Slot> TextureAtlas::add(SDL_Surface& picture) {
    const int w = picture.w, h = picture.h;
    if (w <= 0 || h <= 0 || w > limits_.max_width || h > limits_.max_height) {
        return std::nullopt;
    }
    // The 2 is the border, one pixel on each side: a 10 x 20 picture needs 12 x 22 and gets a room
    // of 12 x 24.
    const int room_w = round_up(w + 2, kWidthStep), room_h = round_up(h + 2, kHeightStep);
    if (room_w > limits_.page_size || room_h > limits_.page_size) {
        return std::nullopt;
    }
    const auto room = find_room(room_w, room_h);
    if (!room) {
        return std::nullopt;
    }
    const std::vector<std::uint32_t> pixels = bordered_pixels(picture);
    // The slot is made before the upload so that it already owns the room if a later step fails.
    // Its region leaves out the border: a room at (0, 0) gives a picture at (1, 1).
    Slot slot(*this, room->page, room->shelf, {room->x, room->y, room_w, room_h},
              {room->x + 1, room->y + 1, w, h});
    const SDL_Rect bordered{room->x, room->y, w + 2, h + 2};
    if (pixels.empty() ||
        SDL_UpdateTexture(slot.texture(), &bordered, pixels.data(),
                          (w + 2) * static_cast<int>(sizeof(std::uint32_t))) != 0) {
        return std::nullopt;  // the slot gives its room back
    }
    return slot;
}

std::optional<TextureAtlas::Room> TextureAtlas::find_room(int width, int height) {
    for (int page = 0; page < pages(); ++page) {
        if (auto room = room_in(page, width, height)) {
            return room;
        }
    }
    if (pages() >= limits_.max_pages) {
        return std::nullopt;
    }
    TexturePtr texture(SDL_CreateTexture(&renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STATIC, limits_.page_size,
                                         limits_.page_size));
    if (!texture) {
        spdlog::info("no further atlas page ({}): pictures get textures of their own",
                     SDL_GetError());
        // Lowering the limit to the pages that exist stops later calls from trying, and logging,
        // the same failure again.
        limits_.max_pages = pages();
        return std::nullopt;
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    pages_.push_back({.texture = std::move(texture), .shelves = {}, .next_y = 0});
    // A new page has no shelves, and add() has checked that the room is no larger than a page, so
    // this finds one.
    return room_in(pages() - 1, width, height);
}

std::optional<TextureAtlas::Room> TextureAtlas::room_in(int page_index, int width, int height) {
    Page& page = pages_[static_cast<std::size_t>(page_index)];
    // A shelf of about this height, or an empty one not much higher, with a span wide enough.
    for (std::size_t s = 0; s < page.shelves.size(); ++s) {
        Shelf& shelf = page.shelves[s];
        // The height limit keeps low pictures from wasting high shelves. For a room 24 high, a
        // shelf in use may be up to 24 + 6 + 8 = 38 high, an empty one up to 56.
        const bool fits_height = shelf.height >= height &&
                                 (shelf.height <= height + height / 4 + kHeightStep ||
                                  (shelf.used == 0 && shelf.height <= 2 * height + kHeightStep));
        if (!fits_height) {
            continue;
        }
        const auto span = std::find_if(shelf.free.begin(), shelf.free.end(),
                                       [width](const Span& f) { return f.width >= width; });
        if (span == shelf.free.end()) {
            continue;
        }
        const int x = span->x;
        // Taking the room from the span's left end keeps the free list sorted by x, which
        // release() relies on.
        span->x += width;
        span->width -= width;
        if (span->width == 0) {
            shelf.free.erase(span);
        }
        ++shelf.used;
        return Room{page_index, static_cast<int>(s), x, shelf.y};
    }
    if (page.next_y + height > limits_.page_size) {
        return std::nullopt;
    }
    page.shelves.push_back({.y = page.next_y,
                            .height = height,
                            .free = {{width, limits_.page_size - width}},
                            .used = 1});
    // A room as wide as the page leaves nothing free, and spans of no width are not kept.
    if (page.shelves.back().free.front().width == 0) {
        page.shelves.back().free.clear();
    }
    page.next_y += height;
    return Room{page_index, static_cast<int>(page.shelves.size()) - 1, 0, page.shelves.back().y};
}

void TextureAtlas::release(int page_index, int shelf_index, const SDL_Rect& room) {
    Page& page = pages_[static_cast<std::size_t>(page_index)];
    Shelf& shelf = page.shelves[static_cast<std::size_t>(shelf_index)];
    // Inserts the room before the first span to its right. With {0, 12} and {20, 100} free,
    // releasing x = 12, width 8 first makes {12, 108}, then {0, 120}.
    auto next = std::find_if(shelf.free.begin(), shelf.free.end(),
                             [&room](const Span& f) { return f.x > room.x; });
    next = shelf.free.insert(next, {room.x, room.w});
    // Joined with the spans it touches, so that a wide picture finds the room again.
    if (auto after = std::next(next);
        after != shelf.free.end() && next->x + next->width == after->x) {
        next->width += after->width;
        shelf.free.erase(after);
    }
    if (next != shelf.free.begin()) {
        if (auto before = std::prev(next); before->x + before->width == next->x) {
            before->width += next->width;
            shelf.free.erase(next);
        }
    }
    --shelf.used;
    // Empty shelves at the bottom of the page give their rows back for shelves of any height.
    while (!page.shelves.empty() && page.shelves.back().used == 0) {
        // Only shelves at the end are removed, so the shelf indexes held by other slots stay
        // right. An empty shelf below which another is in use keeps its height and waits for a
        // room that suits it.
        page.next_y = page.shelves.back().y;
        page.shelves.pop_back();
    }
}

}  // namespace app::frontend
