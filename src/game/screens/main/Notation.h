#pragma once

#include <string>
#include <string_view>

namespace platform {
class Engine;
}

namespace game {

// How the gem and price displays write large numbers (the settings key "ui.notation"). `Short` is
// the game's own form (format_numbers); the other two write three significant digits and a
// lower-case power of ten from 1,000 on ("1.23e6"), the engineering one with a power that is a
// multiple of three ("12.3e6"). Below 1,000 every notation writes what `Short` writes.
enum class Notation { Short, Scientific, Engineering };

[[nodiscard]] Notation notation_named(std::string_view name);  // an unknown name is `Short`
// The notation the settings choose (`Short` without settings).
[[nodiscard]] Notation shown_notation(const platform::Engine& engine);
[[nodiscard]] std::string format_amount(double number, Notation notation);

}  // namespace game
