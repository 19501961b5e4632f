#include "app/frontend/StaticLayer.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace app::frontend {

namespace {

// Frames the candidates must stay the same before they are drawn into the layer, so that an
// element that changes every few frames does not have the layer drawn again each time.
constexpr int kSettleFrames = 3;

}  // namespace

std::vector<StaticLayer::Entry> StaticLayer::candidates(const DrawList& list) const {
    std::vector<Entry> out;
    std::vector<PixelBounds> moving;
    for (const auto& e : list.elements()) {
        const auto last = last_hashes_.find(e.key);
        const bool still = last != last_hashes_.end() && last->second == e.hash;
        const bool clear_of_moving =
            std::none_of(moving.begin(), moving.end(),
                         [&](const PixelBounds& m) { return m.overlaps(e.bounds); });
        if (still && clear_of_moving) {
            out.push_back({e.key, e.hash});
        } else {
            moving.push_back(e.bounds);
        }
    }
    return out;
}

bool StaticLayer::usable(const std::vector<Entry>& layer, const DrawList& list) {
    std::vector<PixelBounds> others;
    std::size_t next = 0;
    for (const auto& e : list.elements()) {
        if (next < layer.size() && layer[next].key == e.key) {
            if (layer[next].hash != e.hash) {
                return false;
            }
            if (std::any_of(others.begin(), others.end(),
                            [&](const PixelBounds& o) { return o.overlaps(e.bounds); })) {
                return false;
            }
            ++next;
        } else {
            others.push_back(e.bounds);
        }
    }
    return next == layer.size();
}

void StaticLayer::clear(SDL_Renderer& renderer, platform::Color colour) {
    SDL_SetRenderDrawColor(&renderer, colour.r, colour.g, colour.b, colour.a);
    SDL_RenderClear(&renderer);
}

bool StaticLayer::rebuild(SDL_Renderer& renderer, const DrawList& list,
                          platform::Color clear_colour) {
    if (!texture_) {
        texture_.reset(SDL_CreateTexture(&renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_TARGET, width_, height_));
        if (!texture_) {
            spdlog::info("no cached layer (drawing every element each frame): {}", SDL_GetError());
            unsupported_ = true;
            return false;
        }
        SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
    }
    SDL_Texture* target = SDL_GetRenderTarget(&renderer);
    if (SDL_SetRenderTarget(&renderer, texture_.get()) != 0) {
        spdlog::info("no cached layer (drawing every element each frame): {}", SDL_GetError());
        unsupported_ = true;
        texture_.reset();
        return false;
    }
    clear(renderer, clear_colour);
    std::size_t next = 0;
    for (const auto& e : list.elements()) {
        if (next < candidates_.size() && candidates_[next].key == e.key) {
            list.replay(renderer, e);
            ++next;
        }
    }
    SDL_SetRenderTarget(&renderer, target);
    layer_ = candidates_;
    return true;
}

void StaticLayer::draw(SDL_Renderer& renderer, const DrawList& list, platform::Color clear_colour) {
    auto now = candidates(list);
    settled_frames_ = now == candidates_ ? settled_frames_ + 1 : 0;
    candidates_ = std::move(now);
    last_hashes_.clear();
    for (const auto& e : list.elements()) {
        last_hashes_[e.key] = e.hash;
    }

    int w = 0, h = 0;
    SDL_GetRendererOutputSize(&renderer, &w, &h);
    if (w != width_ || h != height_) {
        width_ = w;
        height_ = h;
        texture_.reset();
        layer_.clear();
    }
    bool use_layer = !layer_.empty() && usable(layer_, list);
    if (!unsupported_ && settled_frames_ >= kSettleFrames && !candidates_.empty() &&
        candidates_ != layer_) {
        use_layer = rebuild(renderer, list, clear_colour);
    }
    used_layer_ = use_layer;
    if (!use_layer) {
        clear(renderer, clear_colour);
        for (const auto& e : list.elements()) {
            list.replay(renderer, e);
        }
        return;
    }
    SDL_RenderCopy(&renderer, texture_.get(), nullptr, nullptr);
    std::size_t next = 0;
    for (const auto& e : list.elements()) {
        if (next < layer_.size() && layer_[next].key == e.key) {
            ++next;  // in the layer
        } else {
            list.replay(renderer, e);
        }
    }
}

}  // namespace app::frontend
