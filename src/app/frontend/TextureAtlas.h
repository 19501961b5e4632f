#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "app/frontend/SdlHandles.h"

namespace app::frontend {

// Small pictures and texts packed into a few large textures. A renderer that draws in software
// (Mesa's llvmpipe on a machine without a GPU) pays tens of microseconds each time a draw binds
// another texture, far more than the pixels of a small picture cost: drawn from one texture, a
// screen's fifty small moving things cost about what one does.
//
// Each picture is stored with a border of its own edge pixels, so filtering at its edges reads
// what it would read from a texture of its own (whose edges are clamped). Pages are made when
// first needed, up to a limit; what does not fit gets a texture of its own from the caller.
class TextureAtlas {
  public:
    // Where a picture lies in the atlas; gives its room back when it goes.
    class Slot {
      public:
        Slot() = default;
        Slot(Slot&& other) noexcept { *this = std::move(other); }
        Slot& operator=(Slot&& other) noexcept;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot();

        [[nodiscard]] SDL_Texture* texture() const;
        // The picture's own pixels in the page, its border outside.
        [[nodiscard]] const SDL_Rect& region() const { return region_; }
        [[nodiscard]] int page_size() const;

      private:
        friend class TextureAtlas;
        Slot(TextureAtlas& atlas, int page, int shelf, SDL_Rect room, SDL_Rect region)
            : atlas_(&atlas), page_(page), shelf_(shelf), room_(room), region_(region) {}
        TextureAtlas* atlas_ = nullptr;
        int page_ = 0, shelf_ = 0;
        SDL_Rect room_{};  // what it takes of its shelf, border and rounding included
        SDL_Rect region_{};
    };

    struct Limits {
        int page_size = 2048;
        int max_pages = 4;
        // The largest picture taken; larger ones are worth a texture of their own.
        int max_width = 1024;
        int max_height = 520;
    };

    TextureAtlas(SDL_Renderer& renderer, Limits limits);
    explicit TextureAtlas(SDL_Renderer& renderer) : TextureAtlas(renderer, Limits{}) {}
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;
    // Every slot must be gone first: they point back here.
    ~TextureAtlas() = default;

    // Copies the picture in; nothing when it is too large, the atlas is full or the renderer
    // refuses a page (the caller then makes a texture of its own).
    std::optional<Slot> add(SDL_Surface& picture);

    // Pages made so far.
    [[nodiscard]] int pages() const { return static_cast<int>(pages_.size()); }

  private:
    // A span of free columns in a shelf.
    struct Span {
        int x = 0, width = 0;
    };
    // A row of the page holding pictures of about one height.
    struct Shelf {
        int y = 0, height = 0;
        std::vector<Span> free;  // sorted by x, never touching
        int used = 0;            // pictures in it
    };
    struct Page {
        TexturePtr texture;
        std::vector<Shelf> shelves;
        int next_y = 0;  // where a new shelf starts
    };

    // Room of width × height in some page: (page, shelf, x, y).
    struct Room {
        int page = 0, shelf = 0, x = 0, y = 0;
    };
    std::optional<Room> find_room(int width, int height);
    std::optional<Room> room_in(int page, int width, int height);
    void release(int page, int shelf, const SDL_Rect& room);

    SDL_Renderer& renderer_;
    Limits limits_;
    std::vector<Page> pages_;
};

}  // namespace app::frontend
