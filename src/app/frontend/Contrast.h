#pragma once

#include <algorithm>
#include <cmath>

#include "platform/engine/Math.h"

namespace app::frontend {

// The relative luminance of an sRGB colour (0 black … 1 white) and the contrast ratio of two
// colours (1 … 21), as the Web Content Accessibility Guidelines define them.
[[nodiscard]] inline double relative_luminance(platform::Color c) {
    auto linear = [](std::uint8_t v) {
        const double s = static_cast<double>(v) / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

[[nodiscard]] inline double contrast_ratio(platform::Color a, platform::Color b) {
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour mixed towards white (keeping its hue) until its luminance is at least `luminance`.
[[nodiscard]] inline platform::Color lightened_to(platform::Color c, double luminance) {
    if (relative_luminance(c) >= luminance) {
        return c;
    }
    platform::Color out = c;
    for (int step = 1; step <= 20 && relative_luminance(out) < luminance; ++step) {
        const double k = step / 20.0;
        auto mix = [k](std::uint8_t v) {
            return static_cast<std::uint8_t>(std::lround(v + (255.0 - v) * k));
        };
        out = {mix(c.r), mix(c.g), mix(c.b), c.a};
    }
    return out;
}

}  // namespace app::frontend
