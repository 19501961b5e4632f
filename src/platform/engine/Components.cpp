/*
 * Finds the placeholder of a text entry and appends typed or pasted text one UTF-8 character at a
 * time, under two limits.
 */
#include "platform/engine/Components.h"

#include "platform/engine/GameObject.h"
#include "platform/text/Utf8.h"

namespace platform {

namespace utf8 = platform::text;

Text* InputField::placeholder() const {
    for (const auto& child : game_object().children()) {
        if (auto* text = child->get_component<Text>()) {
            return text;
        }
    }
    return nullptr;
}

std::size_t InputField::insert(std::string_view typed) {
    const std::size_t before = text.size();
    std::size_t characters = utf8::utf8_length(text);
    for (std::size_t at = 0; at < typed.size();) {
        const std::size_t next = utf8::utf8_next(typed, at);
        const std::string_view character = typed.substr(at, next - at);
        at = next;
        const auto lead = static_cast<unsigned char>(character.front());
        // The lead byte is enough to test, as the later bytes of a UTF-8 character are 0x80 or
        // above.
        if (lead < 0x20 || lead == 0x7F) {
            continue;
        }
        // With "abc" held and a byte_limit of 4, "éd" adds nothing: é needs 2 bytes, and stopping
        // there drops d too.
        if ((character_limit > 0 && characters + 1 > static_cast<std::size_t>(character_limit)) ||
            (byte_limit > 0 &&
             text.size() + character.size() > static_cast<std::size_t>(byte_limit))) {
            break;
        }
        text += character;
        ++characters;
    }
    return text.size() - before;
}

}  // namespace platform
