#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace platform {

// A piece of text in one colour.
struct TextRun {
    std::string text;
    Color color;
};

// The colour markup of a Text (what the game writes into its texts), read by the renderer and
// by whoever prints what a player reads.
//
// Splits a text with the colour markup into runs: "<color=#FFB800>5</color> gems" is
// "5" in gold then " gems" in the base colour. Colours nest; "<b>", "</b>", "<i>", "</i>" and
// "<size=…>" tags are dropped; anything else that looks like a tag is kept as text.
[[nodiscard]] std::vector<TextRun> parse_markup(std::string_view text, Color base);

// The text without any markup tags.
[[nodiscard]] std::string strip_markup(std::string_view text);

}  // namespace platform
