#include "game/ads/SponsoredBanner.h"

#include <string>
#include <utility>

#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screenkit/WebCalls.h"
#include "game/screenkit/WebReply.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Components.h"
#include "platform/engine/DebugLog.h"
#include "platform/engine/Engine.h"
#include "platform/http/WebClient.h"
#include "platform/text/NumberFormat.h"

namespace game {
namespace {

constexpr std::string_view kBannerObject = "CustomAds";

// Clears the in-flight flag however the report ends.
class ClearOnExit {
  public:
    explicit ClearOnExit(bool& flag) : flag_(flag) {}
    ~ClearOnExit() { flag_ = false; }
    ClearOnExit(const ClearOnExit&) = delete;
    ClearOnExit& operator=(const ClearOnExit&) = delete;

  private:
    bool& flag_;
};

}  // namespace

// "CustomAds" takes taps only while a banner is shown on it: the layout makes its button not
// interactable, and the download makes it interactable once the picture is in place. A tap opens
// the sponsor's page every time; at most one click report is in flight, and a lost one is not
// sent again.

SponsoredBanner::SponsoredBanner(platform::Behaviour& owner, WebCalls& web)
    : owner_(owner), web_(web) {}

platform::Engine& SponsoredBanner::engine() const {
    return owner_.engine();
}

platform::RoutineHandle SponsoredBanner::start_routine(platform::Routine routine) {
    return owner_.start_routine(std::move(routine));
}

platform::Routine SponsoredBanner::fetch_banner() {
    auto call = web_.get("fetch_banner", "zelto_banner.php", Resend::Never);
    const WebResult result = co_await call;
    // No banner today, or the service cannot be reached: "CustomAds" stays as the layout made it.
    if (!result) {
        co_return;
    }
    const std::string& record = result.records.front();
    if (GetDataValue(record, "response:") != "success") {
        co_return;
    }
    Data::banner_ad = GetDataValue(record, "banner_ad:");
    Data::banner_url = GetDataValue(record, "banner_url:");
    Data::banner_id = GetDataValue(record, "banner_id:");
    if (!Data::banner_ad.empty()) {
        start_routine(DownloadBanner(Data::banner_ad));
    }
}

platform::Routine SponsoredBanner::DownloadBanner(std::string MediaUrl) {
    GameLog::LogMessage("Downloading image init");
    auto download = web_.picture(std::move(MediaUrl));
    const platform::http::PictureResponse picture = co_await download;
    if (!picture.ok()) {
        GameLog::LogMessage("Downloading error " + picture.error);
        co_return;
    }
    GameLog::LogMessage("Downloading image");
    // A picture smaller than the cut is shown whole.
    platform::SpritePtr banner = platform::cut_sprite(
        picture.sprite, platform::Sprite::Cut{0, 0, kBannerWidth, kBannerHeight, 1.0f, 1.0f});
    platform::Image* image = find_image(engine(), kBannerObject);
    if (banner == nullptr || image == nullptr || library == nullptr) {
        co_return;
    }
    image->sprite = std::move(banner);
    image->color = library->colors.at("white");
    Data::banner_active = true;
    banner_shown_ = true;
    if (platform::Button* button = find_button(engine(), kBannerObject)) {
        button->interactable = true;
    }
}

void SponsoredBanner::click_banner() {
    // Before a picture is in place "CustomAds" shows nothing to tap.
    if (!banner_shown_) {
        return;
    }
    engine().application().open_url(Data::banner_url);
    if (banner_clicked_bool) {
        return;  // one report at a time; the page still opens
    }
    banner_clicked_bool = true;
    start_routine(banner_clicked());
}

platform::Routine SponsoredBanner::banner_clicked() {
    const ClearOnExit in_flight(banner_clicked_bool);
    GameLog::LogMessage("banner_clicked: ");
    platform::http::Form form{{"user", platform::text::format_int(Data::player.Id)},
                              {"id", Data::banner_id}};
    auto call =
        web_.post("banner_clicked", "zelto_clickBanners.php", std::move(form), Resend::Never);
    const WebResult result = co_await call;
    if (result.reply.connection_error()) {
        platform::debug_log(result.reply.error);
        co_return;
    }
    // "success" is the expected answer; nothing depends on it.
    if (result) {
        (void)GetDataValue(result.records.front(), "response:");
    }
}

}  // namespace game
