/*
 * Hands text to and from SDL's clipboard calls; a failed write is logged and otherwise dropped, so
 * the caller isn't told.
 */
#include "app/frontend/SdlClipboard.h"

#include <SDL.h>

#include <memory>

#include <spdlog/spdlog.h>

namespace app::frontend {

void SdlClipboard::set_text(std::string_view text) {
    const std::string copy(text);  // SDL wants a terminated text
    if (SDL_SetClipboardText(copy.c_str()) != 0) {
        spdlog::warn("clipboard: {}", SDL_GetError());
    }
}

std::string SdlClipboard::text() const {
    // SDL allocates the returned text, so SDL_free has to release it.
    const std::unique_ptr<char, decltype(&SDL_free)> text(SDL_GetClipboardText(), SDL_free);
    return text ? std::string(text.get()) : std::string{};
}

}  // namespace app::frontend
