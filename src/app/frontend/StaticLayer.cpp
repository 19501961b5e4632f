#include "app/frontend/StaticLayer.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace app::frontend {

namespace {

// Frames the candidates must stay the same before they are drawn into the layer, so that an
// element that changes every few frames does not have the layer drawn again each time.
constexpr int kSettleFrames = 3;
// Frames an element must have drawn the same before it may go into the layer. Much of a busy
// screen moves for a few frames at a time (the shake of a tap, a punch) and then rests, and some
// texts change once a second (a countdown): an element is trusted to stay only after a rest
// longer than either, so that neither keeps the candidates from settling nor spoils the layer.
constexpr int kStillFrames = 64;

}  // namespace

std::vector<StaticLayer::Entry> StaticLayer::candidates(const DrawList& list) const {
    std::vector<Entry> out;
    std::vector<PixelBounds> moving;
    for (const auto& e : list.elements()) {
        const auto last = history_.find(e.key);
        const bool still = last != history_.end() && last->second.hash == e.hash &&
                           last->second.still_frames + 1 >= kStillFrames;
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
        // The layer is copied pixel for pixel onto a target of its own size: filtering it would
        // change nothing and costs a renderer that filters in software several reads a pixel.
        SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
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
    std::unordered_map<std::uint64_t, History> history;
    history.reserve(list.elements().size());
    for (const auto& e : list.elements()) {
        const auto last = history_.find(e.key);
        const bool same = last != history_.end() && last->second.hash == e.hash;
        history[e.key] = {e.hash, same ? std::min(last->second.still_frames + 1, kStillFrames) : 0};
    }
    history_ = std::move(history);

    int w = 0, h = 0;
    SDL_GetRendererOutputSize(&renderer, &w, &h);
    if (w != width_ || h != height_) {
        width_ = w;
        height_ = h;
        texture_.reset();
        layer_.clear();
    }
    bool use_layer = !layer_.empty() && usable(layer_, list);
    // A layer that no longer fits is drawn again at once from what has long been still, rather
    // than drawing every element until the candidates settle again.
    if (!unsupported_ && (settled_frames_ >= kSettleFrames || !use_layer) && !candidates_.empty() &&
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
