#pragma once

// The game's own sponsored banner on "CustomAds": where it comes from (the web service's banner
// script, asked once the player's data has arrived), its picture, its taps and their report.
//
// It is no behaviour of its own: its routines run on the screen that owns it and end with it.

#include <string>

#include "platform/engine/Routine.h"
#include "platform/engine/RoutineScheduler.h"

namespace platform {
class Behaviour;
class Engine;
}  // namespace platform

namespace game {

class Library;
class WebCalls;

class SponsoredBanner {
  public:
    static constexpr int kBannerWidth = 970;  // the part of the picture shown, in pixels
    static constexpr int kBannerHeight = 250;

    // `owner` runs the routines, `web` is its web-call table; both must outlive this object.
    SponsoredBanner(platform::Behaviour& owner, WebCalls& web);
    SponsoredBanner(const SponsoredBanner&) = delete;
    SponsoredBanner& operator=(const SponsoredBanner&) = delete;

    // The screen's blackboard, which holds the colours; null until the screen has started.
    void attach(Library* screen_library) { library = screen_library; }

    // Asks the web service for today's banner and downloads its picture when there is one.
    platform::Routine fetch_banner();
    platform::Routine DownloadBanner(std::string MediaUrl);
    void click_banner();  // the banner's tap: the sponsor's page, and the click report
    platform::Routine banner_clicked();
    bool banner_clicked_bool = false;  // a click report is in flight
    [[nodiscard]] bool banner_shown() const { return banner_shown_; }

  private:
    [[nodiscard]] platform::Engine& engine() const;
    platform::RoutineHandle start_routine(platform::Routine routine);

    platform::Behaviour& owner_;
    WebCalls& web_;
    Library* library = nullptr;
    bool banner_shown_ = false;  // a banner picture is in place on this screen
};

}  // namespace game
