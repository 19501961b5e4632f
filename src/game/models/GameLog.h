#pragma once

#include <string_view>

namespace game {

// The one logging point of the game. In the shipped configuration the three operations discard
// their text; a development build (DELVORA_DEV_LOG) sends them to the process logger at info,
// warn and error, filtered by the log level the settings give.
class GameLog {
  public:
    GameLog() = delete;

    static void LogMessage(std::string_view text);
    static void LogWarning(std::string_view text);
    static void LogError(std::string_view text);

    // Whether this build routes the texts anywhere.
    [[nodiscard]] static bool routed();
};

}  // namespace game
