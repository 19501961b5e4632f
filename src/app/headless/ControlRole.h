#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/GameObject.h"

namespace app::headless {

// What a control is to the person using it, as an assistive tool names it: its role ("button",
// "field", "toggle" or "list") and its label, the words drawn on it (a field's placeholder),
// without the colour markup. Empty when the object is no control; the label is empty when
// nothing is written on it.
struct ControlRole {
    std::string_view role;
    std::string label;
};

[[nodiscard]] std::optional<ControlRole> control_role(const platform::GameObject& object);

}  // namespace app::headless
