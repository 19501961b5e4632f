/*
 * Holds two sets of the same four functions, chosen by DELVORA_DEV_LOG: one forwards to spdlog,
 * the other discards the text, so callers log without conditions of their own.
 */
#include "game/models/GameLog.h"

#ifdef DELVORA_DEV_LOG
#include <spdlog/spdlog.h>
#endif

namespace game {

#ifdef DELVORA_DEV_LOG

void GameLog::LogMessage(std::string_view text) {
    // The text is an argument and not the format string, so braces inside it are printed as they
    // stand.
    spdlog::info("{}", text);
}
void GameLog::LogWarning(std::string_view text) {
    spdlog::warn("{}", text);
}
void GameLog::LogError(std::string_view text) {
    spdlog::error("{}", text);
}
bool GameLog::routed() {
    return true;
}

#else

void GameLog::LogMessage(std::string_view /*text*/) {}
void GameLog::LogWarning(std::string_view /*text*/) {}
void GameLog::LogError(std::string_view /*text*/) {}
bool GameLog::routed() {
    return false;
}

#endif

}  // namespace game
