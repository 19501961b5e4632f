#include "platform/engine/Components.h"

#include "platform/engine/GameObject.h"

namespace platform {

Text* InputField::placeholder() const {
    for (const auto& child : game_object().children()) {
        if (auto* text = child->get_component<Text>()) {
            return text;
        }
    }
    return nullptr;
}

}  // namespace platform
