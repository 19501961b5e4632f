// The operations of MainMenu that the loop and the start call on behalf of the screens built on
// top of it. Each does nothing until its screen exists; the screen then gives it its body (or
// hands it to a class of its own).
#include <algorithm>
#include <cstdint>
#include <string>

#include "game/models/Data.h"
#include "game/models/Saturate.h"
#include "game/screens/SceneObjects.h"
#include "game/screens/main/MainMenu.h"

namespace game {

// The advert summary: what is left of today's caps, and the count of adverts heard and watched.
void MainMenu::update_advert_display() {
    Player& player = Data::player;
    // The counts and caps come from the server: worked out without overflowing.
    player.video_available =
        std::max(0, saturate_int32(std::int64_t{Data::max_video} - player.video));
    player.total_advert_count = saturate_int32(std::int64_t{player.audio} + player.video);
    player.audio_available =
        std::max(0, saturate_int32(std::int64_t{Data::max_audio} - player.total_advert_count));
    // The text is optional in the layout.
    (void)set_text(engine(), "ListenAudioAdText",
                   "Audio Ads automatically play, each advert completed boosts your "
                   "production.\r\n\r\nYou have completed " +
                       std::to_string(player.total_advert_count) + " adverts today");
}

// Rewarded video.

}  // namespace game
