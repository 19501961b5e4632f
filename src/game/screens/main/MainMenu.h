#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/ads/AdvertScreen.h"
#include "game/models/ElapsedTime.h"
#include "game/screens/LoadingOverlay.h"
#include "game/screens/WebCalls.h"
#include "game/screens/main/Catalogue.h"
#include "game/screens/main/GemTapping.h"
#include "game/screens/main/RankingTexts.h"
#include "game/screens/main/WalletRules.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"
#include "platform/time/UtcTime.h"

namespace platform {
class BehaviourRegistry;
class GameObject;
namespace settings {
struct PageSettings;
}
namespace consent {
class ConsentSdk;
struct Consent;
}  // namespace consent
}  // namespace platform

namespace game {

class HitEffects;
class Library;
class NetworkingManager;
class PickaxeView;
class Shop;
class SponsoredBanner;
class VideoAdvert;

// The controller of the game screen: the one behaviour on the scene object "Main Camera" of the
// scene "Main". Its fixed step is the game's heartbeat: the timed duties (purchase guard,
// keep-alive ping, wallet guards and the no-ping watchdog, the once-a-minute update request, the
// end of the video boost, the season countdown) and the polling of the blackboard, whose flags the
// network handlers raise. It also switches the screen's panels and the loading overlay.
//
// Tapping the gem, the shop, the pickaxes and the hit effects are classes of their own that the
// controller owns and delegates to; so are the rewarded video and the sponsored banner, which
// reach the screen only through AdvertScreen. The screen registers their operations under the
// names the layout binds.
class MainMenu final : public platform::Behaviour, public AdvertScreen {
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
    [[nodiscard]] bool initial_data_loaded() const override { return intitial_data_loaded; }
    void show_video_ready(bool ready) override;
    void start_video_boost(platform::UtcTime now) override;

    // --- panels and overlay (buttons and other screens)
    void hideAll();
    void showGem();
    void showRecruit();
    void showBoosts();
    void show_info();
    void hide_info();
    void close_info();
    void closeVPN();
    void close_been_warned_disconnected();
    void maintenance();
    void showLoading();
    void hideLoading();

    // --- the web-service call pattern (WebCalls.h). The screens built on this one register
    // their web routines in web() under the names below; each routine stores the address it
    // calls in `url` and the split reply in `data`, and on a failure asks for its own re-run.
    // Every re-run starts the routine afresh one second of real time later, and keeps no
    // counter: a player who is playing is never sent away by them, the service is simply asked
    // again once a second.
    //
    // Re-runs the routine called `name` (make_wallet, make_deposit, request_verification,
    // make_withdraw, make_Vyx_withdraw). A name with no routine (banner_clicked) is ignored.
    void retry(const std::string& name);
    // Re-runs the routine called `name` that takes a text (deleteAccountCheckPassword, given
    // the password again as `value`); other names are ignored.
    void retry2(const std::string& name, const std::string& value);
    // Re-runs the routine called `name` when the device reports some network as reachable;
    // with none reachable it does nothing.
    void checkConnection(const std::string& name);
    [[nodiscard]] WebCalls& web() { return web_; }

    // --- redraws the loop runs
    void data_loaded();
    void showTimeCountdown();
    void update_gem_display();

    // --- tapping the gem
    void click();  // one tap, from ClickGem
    void click_recorded();
    void updateClicks();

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

    // --- the shop
    void characters_updated();
    void upgrades_updated();
    void update_characters_title(std::int32_t number, std::int32_t amount_owned,
                                 const std::string& name);
    void update_upgrades_title(std::int32_t number, std::int32_t amount_owned,
                               const std::string& name, bool has_character);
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

    // --- advertising consent (MainMenuConsent.cpp)
    void initCMP();         // the start asks the service; the dialog only when it must collect
    void showCMPoptions();  // the dialog again, whatever was answered before
    // Passes the current TCF string on to the advert networks; the consents are not read.
    void UpdateServices(const std::vector<platform::consent::Consent>& consents);
    void getTCFstring();  // asks for the TCF data and drops the answer
    // The TCF data's callback: the string goes to SceneAudio as its consent string.
    void hand_consent_on(const std::string& tc_string);
    // How often a TCF string has been handed to SceneAudio.
    [[nodiscard]] int consent_strings_handed() const { return consent_strings_handed_; }

    // --- the token wallet (MainMenuWallet.cpp; the rules are WalletRules.h)
    void showOptions();  // the settings panel
    void show_deposit();
    void copy_wallet();
    void action_deposit();
    void hide_deposit();
    void hide_withdraw();
    void show_withdrawal();
    void action_withdraw();
    void action_Vyx_withdraw();
    void show_withdraw_panel();
    // The texts, fields and button of the withdraw panel from the current ENJ balance.
    void fill_withdraw_panel();
    // The loop calls it once a fresh ENJ balance has arrived: opens the withdraw panel that was
    // asked for, or brings an open one up to date.
    void enj_balance_arrived();
    // The web routines. The money routines take the idempotency key of the press that started
    // them; they are never re-sent by themselves.
    platform::Routine make_wallet();
    platform::Routine make_deposit(std::string key);
    platform::Routine make_withdraw(std::string key);
    platform::Routine make_Vyx_withdraw(std::string key);
    // --- the NFT wallet link and the prize popups (MainMenuPrizes.cpp)
    void show_link_nft_wallet();
    void confirm_nft_wallet_linked();
    void hide_nft_link();
    void close_nft_display();
    // A popup of the prize under "NFT_prize_holder"; the loop calls it for each prize.
    void nft_winner_display(const std::string& nft);
    platform::Routine request_verification();
    platform::Routine confirm_verification();
    platform::Routine DownloadImage(std::string address);
    bool verification_reply_arrived(const platform::http::Response& reply);

    // --- account deletion and the outward links (MainMenuAccount.cpp)
    void delete_account();
    void options_cancel_delete_account();
    void options_confirm_delete_account();
    // The password check, then the deletion request. "sessionerror" leads back to the title
    // screen; any other answer than "success" shows the failure on "Canvas_AccountDeleted".
    platform::Routine deleteAccountCheckPassword(std::string password);
    // The way back from "Canvas_AccountDeleted": clears Library.account_delete, so that the
    // next login does not meet the panel, and loads the title screen.
    void account_deleted_to_title();
    void show_brenlow();
    void brenlow_close();
    // Shown after the game server has deleted the account, and when the request could not reach
    // it.
    static constexpr std::string_view kAccountDeletedText =
        "Your account has been deleted. Thank you for playing.";
    static constexpr std::string_view kAccountNotDeletedText =
        "Your account was not deleted: the game server cannot be reached. Please try again "
        "later.";
    // The result panel's title ("Canvas_AccountDeleted_title") says which of the two happened.
    static constexpr std::string_view kAccountDeletedTitle = "Account deleted";
    static constexpr std::string_view kAccountNotDeletedTitle = "Account not deleted";

    // Money requests now in flight; while there is one, the sweep keeps button_action_deposit.
    [[nodiscard]] int money_requests_in_flight() const { return money_in_flight_; }

    // --- the weekly rankings (MainMenuRankings.cpp)
    void showRankings();
    void showPreviousRankings();
    void closePreviousRankings();
    void showRankingsInfo();
    void closeRankingsInfo();
    void closePreviousWinner();
    void rankingsFetched();                   // this week's board has arrived
    void previousRankingsFetched();           // last week's board has arrived
    std::vector<RankingInfo> rankingList;     // this week's rows, bound by rankings_scroll
    std::vector<RankingInfo> oldRankingList;  // last week's rows, bound by previous_rankings_scroll
    // The web rankings list, shown through rankings_scroll as the live board is.
    platform::Routine fetchRankings();

    // --- the rewarded video, the network's banner and the sponsored banner
    [[nodiscard]] VideoAdvert& video() { return *video_; }
    [[nodiscard]] SponsoredBanner& banner() { return *banner_; }

    Library* library = nullptr;
    platform::UtcTime one_second = kZeroInstant;     // last one-second duty
    platform::UtcTime three_seconds = kZeroInstant;  // last keep-alive ping
    platform::UtcTime ten_seconds = kZeroInstant;    // last ten-second duty
    platform::UtcTime fetch_update =
        kZeroInstant;  // last update request; every tap batch, purchase and advert
                       // reward postpones the next one by resetting it
    platform::UtcTime one_hour = kZeroInstant;  // start of the current video boost
    bool intitial_data_loaded = false;
    bool leaderboard = true;  // the rankings must be fetched again before they are next shown
    bool show_withdrawal_requested = false;
    bool button_deposit = false;
    bool button_action_deposit = false;
    bool button_withdraw = false;
    float countdown_prize_time_elapsed = 0;  // game time of the next countdown refresh
    std::int32_t click_countdown_timer = 0;
    bool video_ad_ready = false;
    platform::GameObject* AdLoadedStatus = nullptr;
    platform::GameObject* loading_pioneer = nullptr;
    platform::GameObject* rankings_scroll = nullptr;
    platform::GameObject* previous_rankings_scroll = nullptr;
    platform::GameObject* miningObject = nullptr;  // the hint hidden once a tap batch is sent
    ChargeMeter meter;                             // clicks and their drain stamp
    std::string purchase_object;
    std::string url;                // the address of the web call in progress
    std::vector<std::string> data;  // its reply, split into records

    // The parts the controller delegates to. The effects exist from construction; the shop and
    // the pickaxe tables from the start step (they need the blackboard and the resources).
    [[nodiscard]] HitEffects& effects() { return *effects_; }
    [[nodiscard]] PickaxeView* pickaxes() { return pickaxes_.get(); }

  private:
    struct SceneNames {
        std::string ad_loaded_status = "AdLoadedStatus";
        std::string loading_pioneer = "loading_pioneer";
        std::string rankings_scroll = "rankings_scroll";
        std::string previous_rankings_scroll = "previous_rankings_scroll";
        std::string mining_object = "mining_hint";
    };

    // The operations a layout's buttons name, one table per file of the screen.
    using OperationTable = std::span<const std::pair<const char*, void (MainMenu::*)()>>;
    void add_operations(OperationTable table);
    void register_operations();
    void register_wallet_operations();
    void register_account_operations();
    void register_prize_operations();
    void register_shop_operations();
    void register_pickaxe_operations();
    void register_ranking_operations();
    void register_consent_operations();
    void register_banner_operations();
    void register_video_operations();
    void resolve_scene_objects();
    // The realtime connection's manager; null only while the scene has no "Library" object.
    [[nodiscard]] NetworkingManager* network();

    // Start, step by step.
    void colour_charge_lights();
    void build_pickaxe_tables();
    void write_catalogue_descriptions();
    void connect_or_leave();
    void set_attribution_user_id(const std::string& id);
    [[nodiscard]] platform::consent::ConsentSdk* consent_service();

    // The fixed step, duty by duty.
    void one_second_duty(platform::UtcTime now);
    void ten_second_duty(platform::UtcTime now);
    void update_request(platform::UtcTime now);
    void poll_blackboard(platform::UtcTime now);
    void leave_for_title_screen();

    // Shows a ranking list again after its rows were refilled: active, rows re-read, at the top.
    void reopen_ranking_list(platform::GameObject* list);
    void show_web_rankings(const std::string& reply);

    void show_active_pickaxe();
    void initialise_audio_ads();

    // Counts a money routine from its start to its end (whatever ends it), and releases
    // button_action_deposit when it ends.
    class MoneyInFlight {
      public:
        explicit MoneyInFlight(MainMenu& menu) : menu_(menu) { ++menu_.money_in_flight_; }
        ~MoneyInFlight() {
            --menu_.money_in_flight_;
            menu_.button_action_deposit = false;
        }
        MoneyInFlight(const MoneyInFlight&) = delete;
        MoneyInFlight& operator=(const MoneyInFlight&) = delete;

      private:
        MainMenu& menu_;
    };
    // Clears a guard when the routine that holds it ends, whatever ends it.
    class ReleasesOnEnd {
      public:
        explicit ReleasesOnEnd(bool& guard) : guard_(guard) {}
        ~ReleasesOnEnd() { guard_ = false; }
        ReleasesOnEnd(const ReleasesOnEnd&) = delete;
        ReleasesOnEnd& operator=(const ReleasesOnEnd&) = delete;

      private:
        bool& guard_;
    };
    void apply_texts(const std::vector<TextChange>& texts);
    // A money request ended without an answer: say so in that panel's response text and ask for
    // the ENJ balance afresh.
    void money_outcome_unknown(std::string_view response_text);
    // Keeps a money request's records in `data`; false when nothing was sent (no web client) or
    // nothing came back (the outcome unknown, said in the panel line `response_text`).
    bool money_reply_arrived(WebResult& result, std::string_view response_text);

    // Opens the outward page that the settings name.
    void open_page(std::string platform::settings::PageSettings::*page);
    // A deletion that did not happen: the result panel with its reason.
    void show_deletion_failure(std::string_view text);
    // Every step once the game server has deleted the account: the result panel stays up, the
    // remembered login is erased (once), and nothing more is sent.
    void hold_deleted_account();

    int money_in_flight_ = 0;
    int consent_strings_handed_ = 0;
    bool deletion_settled_ = false;
    SceneNames scene_names_;
    LoadingOverlay loading_;
    WebCalls web_{*this};
    std::unique_ptr<HitEffects> effects_;
    std::unique_ptr<Shop> shop_;
    std::unique_ptr<PickaxeView> pickaxes_;
    std::unique_ptr<VideoAdvert> video_;
    std::unique_ptr<SponsoredBanner> banner_;
    LiveBoard live_board_;  // this week's board as last read, with the player's own entry
};

// Makes the screen's behaviours known to layouts by their type names.
void register_main_screen_behaviours(platform::BehaviourRegistry& registry);

}  // namespace game
