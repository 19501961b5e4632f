// The operations of MainMenu that the loop and the start call on behalf of the screens built on
// top of it. Each does nothing until its screen exists; the screen then gives it its body (or
// hands it to a class of its own).
#include <string>

#include "game/screens/main/MainMenu.h"

namespace game {

// Rewarded video and the advert summary.
void MainMenu::update_advert_display() {}
void MainMenu::video_finished() {}
void MainMenu::OnVideoAdsInitialized() {}
void MainMenu::start_video_ads() {}

}  // namespace game
