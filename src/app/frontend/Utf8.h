#pragma once

// The front end cuts, counts and erases texts with the platform's UTF-8 helpers.
#include "platform/text/Utf8.h"

namespace app::frontend {

using platform::text::erase_last_utf8_character;
using platform::text::is_utf8_continuation;
using platform::text::utf8_code_point;
using platform::text::utf8_length;
using platform::text::utf8_next;
using platform::text::utf8_prefix;

}  // namespace app::frontend
