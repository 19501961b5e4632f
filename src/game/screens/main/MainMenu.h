#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "game/ads/AdvertScreen.h"
#include "game/models/ElapsedTime.h"
#include "game/screenkit/LoadingOverlay.h"
#include "game/screenkit/WebCalls.h"
#include "game/screens/main/Catalogue.h"
#include "game/screens/main/GemTapping.h"
#include "game/screens/main/MainScreenHost.h"
#include "platform/engine/Behaviour.h"
#include "platform/time/UtcTime.h"

namespace platform {
class BehaviourRegistry;
class GameObject;
}  // namespace platform

namespace game {

class AccountDeletion;
class AdvertConsent;
class HitEffects;
class Library;
class NetworkingManager;
class NftLink;
class OutwardLinks;
class PickaxeView;
class PrizePopups;
class Rankings;
class Shop;
class SponsoredBanner;
class VideoAdvert;
class Wallet;

// The controller of the game screen: the one behaviour on the scene object "Main Camera" of the
// scene "Main". Its fixed step is the game's heartbeat: the timed duties (purchase guard,
// keep-alive ping, the wallet's guard sweep and the no-ping watchdog, the once-a-minute update
// request, the end of the video boost, the season countdown) and the polling of the blackboard,
// whose flags the network handlers raise. It also switches the screen's panels and the loading
// overlay, and keeps the operation table the layout's buttons name.
//
// Each feature is a controller of its own that the screen owns and hands what it needs: tapping
// the gem's effects, the shop and the pickaxes; the wallet, the NFT link, the prize popups, the
// rankings, the account deletion, the outward links and the advertising consent, which see the
// screen only through MainScreenHost; the rewarded video and the sponsored banner, which see it
// only through AdvertScreen. The screen registers each controller's operations under the names
// the layout binds.
class MainMenu final : public platform::Behaviour, public AdvertScreen, public MainScreenHost {
  public:
    static constexpr std::string_view kTypeName = "MainMenu";
    static constexpr std::string_view kObjectName = "Main Camera";

    MainMenu();
    ~MainMenu() override;
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }

    // Names of the scene objects the controller keeps (the layout's "fields"), and the values of
    // the pickaxe swing.
    void configure(const nlohmann::json& fields) override;
    void awake() override;  // creation
    void start() override;
    void fixed_update() override;
    void update() override;  // the meter's drain, its lights and the pickaxe's idle sway
    void on_application_focus(bool has_focus) override;
    void on_application_pause(bool paused) override;  // the focus log line
    void on_destroy() override;                       // closes a video still showing

    // --- what the advert controllers see of the screen
    void show_reward(std::string_view label) override;
    void postpone_update_request() override;
    [[nodiscard]] bool initial_data_loaded() const override { return initial_data_loaded_; }
    void show_video_ready(bool ready) override;
    void start_video_boost(platform::UtcTime now) override;

    // --- what the feature controllers see of the screen
    [[nodiscard]] platform::Behaviour& behaviour() override { return *this; }
    [[nodiscard]] Library* library() override { return library_; }
    [[nodiscard]] NetworkingManager* network() override;
    [[nodiscard]] WebCalls& web() override { return web_; }
    void hideAll() override;
    void showLoading() override;
    void hideLoading() override;
    void leave_for_title_screen() override;
    void restart_season_countdown() override;

    // --- panels (buttons and other screens), and the gem display the network's answers redraw
    void update_gem_display();
    void showGem();
    void showRecruit();
    void showBoosts();
    void show_info();
    void hide_info();
    void close_info();
    void closeVPN();
    void close_been_warned_disconnected();
    void maintenance();

    // --- the web-service call pattern (WebCalls.h). The controllers register their web
    // routines in web(); a call without a usable reply asks for its own re-run. Every re-run
    // starts the routine afresh one second of real time later, and keeps no counter: a player
    // who is playing is never sent away by them, the service is simply asked again once a
    // second.
    //
    // Re-runs the routine called `name` (make_wallet, request_verification, fetchRankings). A
    // name with no routine (banner_clicked) is ignored.
    void retry(const std::string& name);
    // Re-runs the routine called `name` that takes a text (deleteAccountCheckPassword, given
    // the password again as `value`); other names are ignored.
    void retry2(const std::string& name, const std::string& value);
    // Re-runs the routine called `name` when the device reports some network as reachable;
    // with none reachable it does nothing.
    void checkConnection(const std::string& name);
    // The address of the web call in progress (or the last one).
    [[nodiscard]] const std::string& web_address() const { return url_; }

    // --- tapping the gem
    void click();  // one tap, from ClickGem
    [[nodiscard]] const ChargeMeter& meter() const { return meter_; }

    // --- the shop
    void characters_updated();
    void upgrades_updated();
    // The purchase operation "buy_" + tier code + variant letter (buy_c1a … buy_u24c).
    void buy(const PurchaseTier& tier, PurchaseVariant variant);
    void purchase_confirm();
    void purchase_cancel();

    // --- pickaxes
    void axe(std::int32_t number);  // the operations axe_0 … axe_27
    void toggle_pickaxe_view();
    void axe_updated();

    // --- the advert summary and the end of the video boost (MainMenuHooks.cpp)
    void update_advert_display();
    void video_finished();

    // --- the loop's clock: when each timed duty last ran, and the countdowns it keeps
    struct LoopStamps {
        platform::UtcTime one_second = kZeroInstant;     // last one-second duty
        platform::UtcTime three_seconds = kZeroInstant;  // last keep-alive ping
        platform::UtcTime ten_seconds = kZeroInstant;    // last ten-second duty
        // Last update request; every tap batch, purchase and advert reward postpones the next
        // one by resetting it.
        platform::UtcTime fetch_update = kZeroInstant;
        platform::UtcTime one_hour = kZeroInstant;  // start of the current video boost
        float countdown_prize_time_elapsed = 0;     // game time of the next countdown refresh
        std::int32_t click_countdown_timer = 0;     // the "progress" counter, down by one a second
    };
    [[nodiscard]] const LoopStamps& stamps() const { return stamps_; }
    // Sets the loop's clock as if its duties had last run at those instants (tests and
    // benchmarks put the loop at an exact point this way).
    void set_stamps(const LoopStamps& stamps) { stamps_ = stamps; }

    // The scene objects the screen keeps: the "ad loaded" mark, the loading overlay's figure
    // and the hint hidden once a tap batch is sent. Null where the layout lacks one.
    [[nodiscard]] platform::GameObject* ad_loaded_status() const { return AdLoadedStatus; }
    [[nodiscard]] platform::GameObject* loading_figure() const { return loading_.figure(); }
    [[nodiscard]] platform::GameObject* mining_hint() const { return miningObject; }
    // A ready video's mark waits for the next one-second duty.
    [[nodiscard]] bool video_mark_pending() const { return video_ad_ready_; }

    // --- the parts the screen owns. The effects, the feature controllers and the adverts exist
    // from construction; the shop and the pickaxe tables from the start step (they need the
    // blackboard and the resources).
    [[nodiscard]] HitEffects& effects() { return *effects_; }
    [[nodiscard]] PickaxeView* pickaxes() { return pickaxes_.get(); }
    [[nodiscard]] Wallet& wallet() { return *wallet_; }
    [[nodiscard]] NftLink& nft_link() { return *nft_link_; }
    [[nodiscard]] PrizePopups& prizes() { return *prizes_; }
    [[nodiscard]] Rankings& rankings() { return *rankings_; }
    [[nodiscard]] const Rankings& rankings() const { return *rankings_; }
    [[nodiscard]] AccountDeletion& deletion() { return *deletion_; }
    [[nodiscard]] OutwardLinks& links() { return *links_; }
    [[nodiscard]] AdvertConsent& consent() { return *consent_; }
    [[nodiscard]] VideoAdvert& video() { return *video_; }
    [[nodiscard]] SponsoredBanner& banner() { return *banner_; }

  private:
    // --- redraws the loop runs, and the operations of the same names
    void data_loaded();
    void showTimeCountdown();
    void click_recorded();
    void updateClicks();
    // The cards of the shop, one tier at a time (Shop draws them).
    void update_characters_title(std::int32_t number, std::int32_t amount_owned,
                                 const std::string& name);
    void update_upgrades_title(std::int32_t number, std::int32_t amount_owned,
                               const std::string& name, bool has_character);

    // --- hit effects (the effects' own operations; see HitEffects)
    bool Vibrate(std::int32_t milliseconds);
    void TriggerPickaxeHit(bool heavyHit);
    void TriggerGemHitTilt(float amount);
    void TriggerPunch(float strength);
    void TriggerShake(float strength);
    void PlayChargeBurst();
    void PlayChargeBurstSmall();
    // The rising reward label ("+2") at the centre of "Canvas_Main", for the advert rewards.
    void ShowRewardParticle(std::string_view label);

    struct SceneNames {
        std::string ad_loaded_status = "AdLoadedStatus";
        std::string loading_pioneer = "loading_pioneer";
        std::string mining_object = "mining_hint";
    };

    // The operations a layout's buttons name: the screen's own, one table per file, and each
    // controller's under its names.
    using OperationTable = std::span<const std::pair<const char*, void (MainMenu::*)()>>;
    void add_operations(OperationTable table);
    void add_operations(ScreenOperations operations);
    void register_operations();
    void register_shop_operations();
    void register_pickaxe_operations();
    void register_banner_operations();
    void register_video_operations();
    void resolve_scene_objects();

    // Start, step by step.
    void colour_charge_lights();
    void build_pickaxe_tables();
    void write_catalogue_descriptions();
    void connect_or_leave();
    void set_attribution_user_id(const std::string& id);

    // The fixed step, duty by duty.
    void one_second_duty(platform::UtcTime now);
    void ten_second_duty(platform::UtcTime now);
    void update_request(platform::UtcTime now);
    void poll_blackboard(platform::UtcTime now);

    void show_active_pickaxe();
    void initialise_audio_ads();

    Library* library_ = nullptr;
    LoopStamps stamps_;
    bool initial_data_loaded_ = false;
    bool video_ad_ready_ = false;
    platform::GameObject* AdLoadedStatus = nullptr;
    platform::GameObject* miningObject = nullptr;  // the hint hidden once a tap batch is sent
    ChargeMeter meter_;                            // clicks and their drain stamp
    std::string url_;                              // the address of the web call in progress
    SceneNames scene_names_;
    LoadingOverlay loading_;
    WebCalls web_{*this};
    std::unique_ptr<HitEffects> effects_;
    std::unique_ptr<Shop> shop_;
    std::unique_ptr<PickaxeView> pickaxes_;
    std::unique_ptr<Wallet> wallet_;
    std::unique_ptr<NftLink> nft_link_;
    std::unique_ptr<PrizePopups> prizes_;
    std::unique_ptr<Rankings> rankings_;
    std::unique_ptr<AccountDeletion> deletion_;
    std::unique_ptr<OutwardLinks> links_;
    std::unique_ptr<AdvertConsent> consent_;
    std::unique_ptr<VideoAdvert> video_;
    std::unique_ptr<SponsoredBanner> banner_;
};

// Makes the screen's behaviours known to layouts by their type names.
void register_main_screen_behaviours(platform::BehaviourRegistry& registry);

}  // namespace game
