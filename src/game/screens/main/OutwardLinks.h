#pragma once

// The settings panel's outward links (each opens one page that the settings name) and the
// partner panel beside them.

#include <string>

#include "game/screens/main/MainScreenHost.h"

namespace platform::settings {
struct PageSettings;
}

namespace game {

class OutwardLinks {
  public:
    explicit OutwardLinks(MainScreenHost& host) : host_(host) {}
    OutwardLinks(const OutwardLinks&) = delete;
    OutwardLinks& operator=(const OutwardLinks&) = delete;

    // One operation per link, and the partner panel's two.
    [[nodiscard]] ScreenOperations operations();

    void show_brenlow();
    void brenlow_close();

  private:
    // Opens the outward page that the settings name.
    void open_page(std::string platform::settings::PageSettings::*page);

    MainScreenHost& host_;
};

}  // namespace game
