#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/frontend/DrawList.h"
#include "app/frontend/DrawnBoxes.h"
#include "app/frontend/Letterbox.h"
#include "platform/engine/Math.h"

namespace app::frontend {

// What a frame drew, as pixels read back from the renderer (0xAARRGGBB, rows top down).
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

// The contrast of what was drawn in a box of window pixels, from the pixels alone.
struct MeasuredContrast {
    platform::Color ground;  // the commonest colour of the box
    platform::Color ink;     // the commonest colour of what stands out from the ground
    double ratio = 1.0;      // their contrast ratio (1 … 21)
};

// A text's box: the ground is its commonest colour; the ink the commonest colour of the pixels
// that differ from the ground by a contrast of at least 1.5 (the glyphs' cores: their
// antialiased edges spread over many colours). A box with no such pixel has a ratio of 1.
[[nodiscard]] MeasuredContrast measure_text(const Pixels& pixels, const PixelBounds& box);

// A control's box: the strongest contrast across its edge, between the one-pixel rings from
// `band` pixels outside it to twice that inside (each ring its commonest colour); what shows
// the control's extent on whatever lies around it.
[[nodiscard]] MeasuredContrast measure_edge(const Pixels& pixels, const PixelBounds& box, int band);

// Every text and control drawn below `owner` (itself included) measured in the pixels: one line
// each in `table` ("text \"Gems_Amount\" #FFB800 on #000000 9.95:1"), and in `faults` one line
// for each under `least`. `band` is the width in pixels of the edge bands of measure_edge.
struct ContrastReport {
    std::string table;
    std::string faults;
};
[[nodiscard]] ContrastReport measure_contrast(const Pixels& pixels,
                                              const std::vector<DrawnBox>& boxes,
                                              const platform::GameObject& owner,
                                              const Letterbox& box, int band, double least);

// "#RRGGBB".
[[nodiscard]] std::string colour_text(platform::Color colour);

}  // namespace app::frontend
