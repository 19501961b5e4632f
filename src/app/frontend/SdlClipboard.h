#pragma once

// The system clipboard of the window's desktop, through SDL2. Needs SDL's video subsystem, which
// the window starts; a failure to write is logged, a failure to read gives the empty text.

#include <string>
#include <string_view>

#include "platform/device/Clipboard.h"

namespace app::frontend {

class SdlClipboard final : public platform::device::Clipboard {
  public:
    void set_text(std::string_view text) override;
    [[nodiscard]] std::string text() const override;
};

}  // namespace app::frontend
