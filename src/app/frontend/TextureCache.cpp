/*
 * Turns sprites and rendered texts into textures and keeps them between frames. A lookup that
 * misses decodes or renders a surface and hands it to make(), which tries the shared atlas first,
 * falls back to a separate texture, and measures which part can show. Lookups stamp their entry
 * with the current frame number and evict() compares the stamps with the counter, so ageing
 * depends on next_frame() being called. A reference or pointer handed out stays good until evict()
 * drops its entry.
 */
#include "app/frontend/TextureCache.h"

#include <SDL_image.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <variant>

#include "platform/http/PictureHeader.h"

namespace app::frontend {

namespace {

// Counted in calls of next_frame(), not in time: an entry last used in frame 100 survives evict()
// in frame 340 and can go from frame 341.
constexpr std::uint64_t kEvictAfterFrames = 240;

// Whether every pixel is fully opaque, and the part of the picture that is not fully transparent
// (see Texture::visible).
struct Coverage {
    bool opaque = false;
    DrawList::SourceCut visible;
};

Coverage coverage_of(SDL_Surface& surface) {
    const SDL_PixelFormat& format = *surface.format;
    if (format.Amask == 0) {
        // The whole palette is tested, including colours no pixel uses, so a picture may be called
        // not opaque although it is; that only costs the shortcut.
        const bool opaque =
            format.palette == nullptr || format.palette->ncolors == 0 ||
            std::all_of(format.palette->colors, format.palette->colors + format.palette->ncolors,
                        [](const SDL_Color& c) { return c.a == 255; });
        return {.opaque = opaque, .visible = {}};
    }
    // The scan below reads each pixel as one 32-bit value, so other pixel sizes are turned away
    // here, with opaque left false as the cautious answer.
    if (format.BytesPerPixel != 4 || surface.w <= 0 || surface.h <= 0 ||
        SDL_LockSurface(&surface) != 0) {
        return {};  // not worth finding out
    }
    bool opaque = true;
    // Starts as an inside-out box that the first visible pixel sets right; right stays -1 when
    // there is none.
    int left = surface.w, right = -1, top = surface.h, bottom = -1;
    for (int y = 0; y < surface.h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch);
        for (int x = 0; x < surface.w; ++x) {
            const std::uint32_t alpha = row[x] & format.Amask;
            opaque = opaque && alpha == format.Amask;
            if (alpha != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    SDL_UnlockSurface(&surface);
    if (right < 0) {
        return {.opaque = false, .visible = {0, 0, 0, 0}};  // nothing shows
    }
    // One pixel more all round: a filtered pixel just outside reads the edge's pixels too.
    const auto share = [](int pixel, int size) {
        return static_cast<float>(std::clamp(pixel, 0, size)) / static_cast<float>(size);
    };
    // right and bottom are the last visible pixels, so +1 reaches their far edge and another +1
    // adds the margin. In a picture 100 wide with visible columns 10 to 19, the shares are 0.09
    // and 0.21.
    return {.opaque = opaque,
            .visible = {share(left - 1, surface.w), share(right + 2, surface.w),
                        share(top - 1, surface.h), share(bottom + 2, surface.h)}};
}

// The part of the decoded picture that the sprite shows (counted from its lower-left corner),
// clipped to the pixels the decoder gave.
SurfacePtr crop(SurfacePtr surface, const platform::Sprite::Cut& cut) {
    const int left = std::clamp(cut.x, 0, surface->w);
    const int bottom = std::clamp(cut.y, 0, surface->h);
    const int width = std::clamp(cut.width, 0, surface->w - left);
    const int height = std::clamp(cut.height, 0, surface->h - bottom);
    // With 100 rows and a cut at y 10 of height 30, top is 100 - 10 - 30 = 60, so rows 60 to 89
    // are copied.
    const int top = surface->h - bottom - height;  // the surface's rows run downwards
    if (left == 0 && top == 0 && width == surface->w && height == surface->h) {
        return surface;
    }
    // A surface of no size would be useless, so an empty cut yields one transparent pixel.
    SurfacePtr part(SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32,
                                                   SDL_PIXELFORMAT_RGBA32));
    if (!part) {
        return surface;
    }
    // Copies the alpha as it is; blending onto the new, transparent surface would darken the
    // colours of translucent pixels.
    SDL_SetSurfaceBlendMode(surface.get(), SDL_BLENDMODE_NONE);
    SDL_Rect from{left, top, width, height};
    SDL_BlitSurface(surface.get(), &from, part.get(), nullptr);
    return part;
}

// Whether a texture made from the surface would be drawn as an atlas page draws it: blended by
// its own alpha, with no colour key or modulation of its own.
bool drawn_as_in_atlas(SDL_Surface& surface) {
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    Uint8 r = 0, g = 0, b = 0, a = 0;
    // A query that fails also means no. The three modulations are 255 together only if their
    // bitwise and is 255.
    return surface.format->Amask != 0 && SDL_HasColorKey(&surface) == SDL_FALSE &&
           SDL_GetSurfaceBlendMode(&surface, &blend) == 0 && blend == SDL_BLENDMODE_BLEND &&
           SDL_GetSurfaceColorMod(&surface, &r, &g, &b) == 0 && (r & g & b) == 255 &&
           SDL_GetSurfaceAlphaMod(&surface, &a) == 0 && a == 255;
}

}  // namespace

TextureCache::TextureCache(SDL_Renderer& renderer, FontFiles fonts)
    : renderer_(renderer), fonts_(std::move(fonts)), atlas_(renderer) {}

// Without a surface or a texture the entry comes back with a null texture, and the callers still
// store it, so the failure is remembered rather than repeated on each draw.
TextureCache::Entry TextureCache::make(SurfacePtr surface) {
    Entry entry;
    entry.last_used = frame_;
    if (!surface) {
        return entry;
    }
    TextureRef ref;
    if (drawn_as_in_atlas(*surface)) {
        entry.shared = atlas_.add(*surface);
    }
    if (entry.shared) {
        ref = {.texture = entry.shared->texture(),
               .id = 0,
               .region = entry.shared->region(),
               .texture_width = entry.shared->page_size(),
               .texture_height = entry.shared->page_size()};
    } else {
        entry.owned.reset(SDL_CreateTextureFromSurface(&renderer_, surface.get()));
        if (!entry.owned) {
            return entry;
        }
        ref = {.texture = entry.owned.get(),
               .id = 0,
               .region = {0, 0, surface->w, surface->h},
               .texture_width = surface->w,
               .texture_height = surface->h};
    }
    // Taken only once a texture exists. Pictures on one atlas page share the SDL texture but still
    // get different ids.
    ref.id = next_id_++;
    const Coverage coverage = coverage_of(*surface);
    entry.texture = {.ref = ref,
                     .width = surface->w,
                     .height = surface->h,
                     .opaque = coverage.opaque,
                     .visible = coverage.visible};
    return entry;
}

const TextureCache::Texture& TextureCache::sprite(const platform::SpritePtr& sprite) {
    if (!sprite) {
        return missing_;
    }
    // The key is a bare address; the entry also holds the sprite itself, so the address cannot
    // pass to another sprite while the entry lives.
    auto it = sprites_.find(sprite.get());
    if (it == sprites_.end()) {
        SurfacePtr surface;
        // Downloaded bytes are checked from their header before decoding: a small file can
        // declare a picture of gigabytes.
        const auto checked = sprite->encoded.empty()
                                 ? std::variant<platform::http::PictureSize, std::string>{}
                                 : platform::http::check_picture(sprite->encoded);
        // Without encoded bytes the variant holds its first alternative, a size, so nothing counts
        // as refused and the file is tried.
        if (const auto* refused = std::get_if<std::string>(&checked)) {
            spdlog::warn("picture {} refused: {}", sprite->resource_path, *refused);
        } else if (!sprite->encoded.empty()) {
            SDL_RWops* rw = SDL_RWFromConstMem(sprite->encoded.data(),
                                               static_cast<int>(sprite->encoded.size()));
            // The 1 makes SDL_image close rw, whether or not decoding succeeds.
            surface.reset(IMG_Load_RW(rw, 1));
        } else if (!sprite->file.empty()) {
            surface.reset(IMG_Load(sprite->file.string().c_str()));
        }
        if (!surface && !std::holds_alternative<std::string>(checked)) {
            spdlog::warn("picture {} could not be decoded", sprite->resource_path);
        } else if (sprite->cut) {
            surface = crop(std::move(surface), *sprite->cut);
        }
        it = sprites_.emplace(sprite.get(), std::make_pair(sprite, make(std::move(surface)))).first;
    }
    it->second.second.last_used = frame_;
    return it->second.second.texture;
}

const TextureCache::Texture* TextureCache::text(const std::string& text, int pixel_size,
                                                platform::Color colour) {
    // Colour (255, 128, 0) becomes 0xFF8000; alpha stays out of the key.
    const std::uint32_t rgb =
        (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b;
    auto it = texts_.find(std::make_tuple(std::string_view(text), pixel_size, rgb));
    if (it == texts_.end()) {
        SizedFont* f = font(pixel_size);
        if (f == nullptr) {
            return nullptr;
        }
        SurfacePtr surface = f->render(text, SDL_Color{colour.r, colour.g, colour.b, 255});
        // Nothing is stored here or for a missing font, so the next call tries again.
        if (!surface) {
            return nullptr;
        }
        it = texts_.emplace(std::make_tuple(text, pixel_size, rgb), make(std::move(surface))).first;
    }
    it->second.last_used = frame_;
    // A text whose texture could not be made stays stored and gives null; asking for it keeps
    // renewing its stamp, so it is retried only after it has gone unused long enough to be
    // evicted.
    return it->second.texture.ref.texture ? &it->second.texture : nullptr;
}

void TextureCache::evict() {
    // Erasing an entry destroys its own texture or gives its atlas room back.
    std::erase_if(texts_, [this](const auto& entry) {
        return frame_ - entry.second.last_used > kEvictAfterFrames;
    });
    // A picture nobody else holds any more (a downloaded code image that was replaced) can never
    // be drawn again; pictures from assets/ stay held by the engine's resources.
    std::erase_if(sprites_, [this](const auto& entry) {
        const auto& [sprite, cached] = entry.second;
        // A count of 1 is the cache's own hold on the sprite.
        return sprite.use_count() == 1 && frame_ - cached.last_used > kEvictAfterFrames;
    });
}

}  // namespace app::frontend
