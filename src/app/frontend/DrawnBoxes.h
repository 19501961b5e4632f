#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/frontend/FontChain.h"
#include "app/frontend/Letterbox.h"
#include "platform/engine/Engine.h"

namespace app::frontend {

// What a frame shows, as upright boxes in layout units: every picture, every button and every
// text as far as its glyphs reach (laid out at the window's scale, so a text that wraps onto more
// lines in a small window is taller there), and the rectangle of every other shown object (a
// frame, drawing nothing). A window test compares them to find what covers what.
struct DrawnBox {
    enum class Kind { Frame, Picture, Button, Text };
    const platform::GameObject* object = nullptr;
    Kind kind = Kind::Picture;
    float left = 0, bottom = 0, right = 0, top = 0;

    [[nodiscard]] bool overlaps(const DrawnBox& other) const;
    [[nodiscard]] bool inside(const DrawnBox& other) const;
};

class DrawnBoxes {
  public:
    // Texts are measured in the fonts the renderer draws them with.
    explicit DrawnBoxes(FontFiles fonts) : fonts_(std::move(fonts)) {}

    // The boxes of everything shown, in drawing order. Nothing is listed for an empty or
    // invisible text, an invisible picture, or what a list has scrolled out of sight.
    [[nodiscard]] std::vector<DrawnBox> measure(platform::Engine& engine, const Letterbox& box);

    // The checks of a window test; each answers the faults found, one a line, or an empty text.
    //
    // apart: nothing drawn of `owner` (itself and what lies below it) overlaps a text or a button
    // drawn outside it.
    [[nodiscard]] static std::string apart(const std::vector<DrawnBox>& boxes,
                                           const platform::GameObject& owner);
    // tidy: every text drawn below `owner` stays inside its box (when it has one), and no two of
    // its texts and buttons overlap unless one belongs to the other (a button and its label).
    [[nodiscard]] static std::string tidy(const std::vector<DrawnBox>& boxes,
                                          const platform::GameObject& owner);

  private:
    FontChain fonts_;
};

}  // namespace app::frontend
