#pragma once

// The audio advert controller's calls into the advert networks: every one is guarded, so that a
// failure is written to the game log and the handler carries on. This is the one place that
// swallows them.

#include <exception>
#include <string>
#include <string_view>

#include "game/models/GameLog.h"

namespace game::audio_ads {

// Runs `call`; a failure is logged after `prefix` (an empty prefix logs nothing) and goes no
// further.
template <class F>
void guarded(std::string_view prefix, F&& call) {
    try {
        call();
    } catch (const std::exception& failure) {
        if (!prefix.empty()) {
            GameLog::LogMessage(std::string(prefix) + failure.what());
        }
    }
}

}  // namespace game::audio_ads
