#pragma once

// What the advert controllers need of the screen that shows their rewards. The main screen
// implements it; the controllers never see the screen's class, so the screen can own them.

#include <string_view>

#include "platform/time/UtcTime.h"

namespace game {

class AdvertScreen {
  public:
    // A reward was paid: its rising label ("+2") and the upgrade list redrawn for the new boost.
    virtual void show_reward(std::string_view label) = 0;
    // A reward counts as activity: the next update request waits its full interval again.
    virtual void postpone_update_request() = 0;
    // Whether this screen's first snapshot has been applied, so the player's counts are this
    // session's.
    [[nodiscard]] virtual bool initial_data_loaded() const = 0;
    // Whether a rewarded video can be shown now (the screen's "ad loaded" mark).
    virtual void show_video_ready(bool ready) = 0;
    // The video boost runs from `now`; the screen's loop ends it an hour later.
    virtual void start_video_boost(platform::UtcTime now) = 0;

  protected:
    AdvertScreen() = default;
    ~AdvertScreen() = default;
    AdvertScreen(const AdvertScreen&) = default;
    AdvertScreen& operator=(const AdvertScreen&) = default;
};

}  // namespace game
