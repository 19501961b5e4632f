#pragma once

// The renderer reads the engine's text markup under its own names.

#include "platform/engine/TextMarkup.h"

namespace app::frontend {

using platform::parse_markup;
using platform::strip_markup;
using platform::TextRun;

}  // namespace app::frontend
