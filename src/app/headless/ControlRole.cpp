#include "app/headless/ControlRole.h"

#include "platform/engine/Components.h"
#include "platform/engine/RecyclingList.h"
#include "platform/engine/TextMarkup.h"

namespace app::headless {
namespace {

// The first text with words in the object and below it, in hierarchy order.
std::string first_words(const platform::GameObject& object) {
    if (const auto* text = object.get_component<platform::Text>()) {
        if (auto words = platform::strip_markup(text->text); !words.empty()) {
            return words;
        }
    }
    for (const auto& child : object.children()) {
        if (auto words = first_words(*child); !words.empty()) {
            return words;
        }
    }
    return {};
}

}  // namespace

std::optional<ControlRole> control_role(const platform::GameObject& object) {
    if (object.get_component<platform::Button>() != nullptr) {
        return ControlRole{"button", first_words(object)};
    }
    if (object.get_component<platform::Toggle>() != nullptr) {
        return ControlRole{"toggle", first_words(object)};
    }
    if (object.get_component<platform::InputField>() != nullptr) {
        // The placeholder is the field's first text child; what was typed is not its label.
        for (const auto& child : object.children()) {
            if (const auto* text = child->get_component<platform::Text>()) {
                return ControlRole{"field", platform::strip_markup(text->text)};
            }
        }
        return ControlRole{"field", {}};
    }
    if (object.get_component<platform::RecyclableScrollRect>() != nullptr) {
        return ControlRole{"list", {}};
    }
    return std::nullopt;
}

}  // namespace app::headless
