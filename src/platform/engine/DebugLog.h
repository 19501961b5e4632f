#pragma once

// The engine's debug log: what an engine's own log call writes, in every build (the game's own
// diagnostics go through the game's log instead, which shipped builds discard). It writes to the
// process logger at its ordinary (info) level, as an engine's plain log call does.

#include <string_view>

namespace platform {

void debug_log(std::string_view text);

}  // namespace platform
