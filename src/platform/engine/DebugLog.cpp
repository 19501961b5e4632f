/*
 * Logs the text as an argument, so braces in it stay literal.
 */
#include "platform/engine/DebugLog.h"

#include <spdlog/spdlog.h>

namespace platform {

void debug_log(std::string_view text) {
    spdlog::info("{}", text);
}

}  // namespace platform
