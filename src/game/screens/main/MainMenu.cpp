/*
 * Runs the main screen: it builds the screen's parts, opens the connection and then turns time
 * stamps and flags into work on each fixed step. The constructor creates the parts and registers
 * their operations by name; configure() records scene names, awake() looks the objects up, and
 * start() finds the Library and asks for the player's data. Results come back as flags on the
 * Library, which poll_blackboard() takes and hands to the redraws or to the part concerned. The
 * redraws read the shared Data::player record. Periodic update requests wait until data_loaded()
 * has set initial_data_loaded_.
 */
#include "game/screens/main/MainMenu.h"

#include <algorithm>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/ads/AudioAdHandler.h"
#include "game/ads/SponsoredBanner.h"
#include "game/ads/VideoAdvert.h"
#include "game/effects/EffectBehaviours.h"
#include "game/effects/HitEffects.h"
#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screens/main/AccountDeletion.h"
#include "game/screens/main/AdvertConsent.h"
#include "game/screens/main/AppearanceSettings.h"
#include "game/screens/main/ClickGem.h"
#include "game/screens/main/GemDisplay.h"
#include "game/screens/main/LinkIndicator.h"
#include "game/screens/main/MainPanels.h"
#include "game/screens/main/NftLink.h"
#include "game/screens/main/OutwardLinks.h"
#include "game/screens/main/Pickaxes.h"
#include "game/screens/main/PrizePopups.h"
#include "game/screens/main/RankingLists.h"
#include "game/screens/main/Rankings.h"
#include "game/screens/main/RewardPopup.h"
#include "game/screens/main/SeasonCountdown.h"
#include "game/screens/main/Shop.h"
#include "game/screens/main/Wallet.h"
#include "game/screens/main/WelcomeBack.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Layout.h"
#include "platform/text/NumberFormat.h"

namespace game {
namespace {

constexpr std::string_view kTitleScene = "Titlescreen";
constexpr int kChargeLights = 10;
constexpr int kFramesPerSecond = 20;

// A blackboard flag is cleared before the work it asks for runs.
bool take(bool& flag) {
    // The old value is returned and the flag is already false when the work starts, so a flag
    // raised again during that work stays set for the next step.
    return std::exchange(flag, false);
}

}  // namespace

void register_main_screen_behaviours(platform::BehaviourRegistry& registry) {
    registry.add<MainMenu>(std::string{MainMenu::kTypeName});
    registry.add<ClickGem>(std::string{ClickGem::kTypeName});
    registry.add<RewardPopup>(std::string{RewardPopup::kTypeName});
    register_effect_behaviours(registry);
    register_ranking_list_behaviours(registry);
    registry.add<AppearanceSettings>(std::string{AppearanceSettings::kTypeName});
    registry.add<LinkIndicator>(std::string{LinkIndicator::kTypeName});
    registry.add<WelcomeBack>(std::string{WelcomeBack::kTypeName});
}

// nft_link_ is built from the wallet's address guard, so wallet_ must exist first. Members are
// initialised in the order the class declares them, not in the order written here, so the
// declarations have to keep wallet_ ahead of nft_link_.
MainMenu::MainMenu()
    : effects_(std::make_unique<HitEffects>(*this)),
      wallet_(std::make_unique<Wallet>(*this)),
      nft_link_(std::make_unique<NftLink>(*this, wallet_->address_guard())),
      prizes_(std::make_unique<PrizePopups>(*this)),
      rankings_(std::make_unique<Rankings>(*this)),
      deletion_(std::make_unique<AccountDeletion>(*this)),
      links_(std::make_unique<OutwardLinks>(*this)),
      consent_(std::make_unique<AdvertConsent>(*this)),
      video_(std::make_unique<VideoAdvert>(*this, *this)),
      banner_(std::make_unique<SponsoredBanner>(*this, web_)) {
    register_operations();
    add_operations(wallet_->operations());
    add_operations(nft_link_->operations());
    add_operations(prizes_->operations());
    add_operations(rankings_->operations());
    add_operations(deletion_->operations());
    add_operations(links_->operations());
    add_operations(consent_->operations());
    register_shop_operations();
    register_pickaxe_operations();
    register_banner_operations();
    register_video_operations();
    // A call without a usable reply is run again while some network is reachable.
    web_.set_rerun([this](const std::string& routine) { checkConnection(routine); });
    web_.set_log_replies(true);
    web_.keep_address_in(url_);
}

// Defaulted here and not in the class, because unique_ptr needs the complete part types to delete
// them and this is where their headers are included.
MainMenu::~MainMenu() = default;

// Each member pointer is copied into its lambda, so the table may be a local array that is gone
// after the call, as in register_operations(). The lambda also holds this, so an operation must
// not run after the screen is destroyed.
void MainMenu::add_operations(OperationTable table) {
    for (const auto& entry : table) {
        add_operation(entry.first, [this, operation = entry.second] { (this->*operation)(); });
    }
}

void MainMenu::add_operations(ScreenOperations operations) {
    for (ScreenOperation& operation : operations) {
        add_operation(std::move(operation.name), std::move(operation.run));
    }
}

void MainMenu::register_operations() {
    const std::pair<const char*, void (MainMenu::*)()> operations[] = {
        {"hideAll", &MainMenu::hideAll},
        {"showGem", &MainMenu::showGem},
        {"showRecruit", &MainMenu::showRecruit},
        {"showBoosts", &MainMenu::showBoosts},
        {"show_info", &MainMenu::show_info},
        {"hide_info", &MainMenu::hide_info},
        {"close_info", &MainMenu::close_info},
        {"closeVPN", &MainMenu::closeVPN},
        {"close_been_warned_disconnected", &MainMenu::close_been_warned_disconnected},
        {"maintenance", &MainMenu::maintenance},
        {"showLoading", &MainMenu::showLoading},
        {"hideLoading", &MainMenu::hideLoading},
        {"showTimeCountdown", &MainMenu::showTimeCountdown},
        {"update_gem_display", &MainMenu::update_gem_display},
        {"click", &MainMenu::click},
        {"click_recorded", &MainMenu::click_recorded},
        {"updateClicks", &MainMenu::updateClicks},
        {"PlayChargeBurst", &MainMenu::PlayChargeBurst},
        {"PlayChargeBurstSmall", &MainMenu::PlayChargeBurstSmall},
    };
    add_operations(operations);
}

// Only stores names; the objects are looked up in resolve_scene_objects(), so this has to run
// before awake(). A key that is absent or not a string leaves the name as it was.
void MainMenu::configure(const nlohmann::json& fields) {
    auto name = [&fields](const char* key, std::string& target) {
        if (auto it = fields.find(key); it != fields.end() && it->is_string()) {
            target = it->get<std::string>();
        }
    };
    name("AdLoadedStatus", scene_names_.ad_loaded_status);
    name("loading_pioneer", scene_names_.loading_pioneer);
    name("miningObject", scene_names_.mining_object);
    rankings_->configure(fields);
    effects_->configure(fields);
}

// An empty name gives null without a lookup. A null result is allowed, so users of these pointers
// test them first, as one_second_duty() does with AdLoadedStatus.
void MainMenu::resolve_scene_objects() {
    auto find = [this](const std::string& name) -> platform::GameObject* {
        return name.empty() ? nullptr : find_object(engine(), name);
    };
    AdLoadedStatus = find(scene_names_.ad_loaded_status);
    loading_.attach(engine(), scene_names_.loading_pioneer);
    miningObject = find(scene_names_.mining_object);
    rankings_->resolve();
    effects_->resolve();
}

// Looked up afresh on each call and may be null, so callers test the result before using it.
NetworkingManager* MainMenu::network() {
    return NetworkingManager::Instance(engine());
}

// --- creation and start ----------------------------------------------------------------------

void MainMenu::awake() {
    apply_screen_settings(engine(), kFramesPerSecond);
    engine().keyboard().set_enabled(true);
    resolve_scene_objects();
    showLoading();
    // Starts the hour that poll_blackboard() measures for an active video; connect_or_leave()
    // starts it again once the connection is up.
    stamps_.one_hour = engine().utc_now();
    // The redraw skips these two texts while the gems or the rate are 0, so a new player keeps
    // seeing what is written here until there is something to count.
    set_text(engine(), "Gems_Amount", "Tap the Gem!");
    set_text(engine(), "Gems_Rate", "0 /min");
}

void MainMenu::start() {
    library_ = Library::instance(engine());
    // Without the Library the screen stays idle: library_ remains null and fixed_update() returns
    // at once on every step.
    if (library_ == nullptr) {
        GameLog::LogError("ERROR the scene object \"Library\" is missing");
        return;
    }
    colour_charge_lights();
    shop_ = std::make_unique<Shop>(engine(), library_->colors);
    build_pickaxe_tables();
    write_catalogue_descriptions();
    banner_->attach(library_);
    // This returns even when the connection failed and the title screen is being loaded, so the
    // steps below run in both cases and must not assume a connection.
    connect_or_leave();
    video_->start_video_ads();
    set_attribution_user_id(std::to_string(Data::player.Id));
    if (Data::vpn == 1 || Data::relay == 1 || Data::tor == 1 || Data::proxy == 1) {
        set_panel_shown(engine(), "Canvas_VPN", true);
    }
    consent_->initCMP();
}

// Uses library_ without a test, so it may be called only after start() has found the Library.
void MainMenu::set_attribution_user_id(const std::string& id) {
    library_->SetAttributionCustomUserId(id);
}

void MainMenu::colour_charge_lights() {
    const platform::Color blank = library_->colors.at("blank");
    // Looks for charge1 to charge10 and skips a light that the layout does not have.
    for (int i = 1; i <= kChargeLights; ++i) {
        if (platform::Image* light = find_image(engine(), "charge" + std::to_string(i))) {
            light->color = blank;
        }
    }
}

// An open connection is used as it stands; Connect() is tried only when there is none. A missing
// manager counts as a failed connection. The failure flag is set before the scene change is
// requested, so it is already in place when the title scene loads.
void MainMenu::connect_or_leave() {
    NetworkingManager* manager = network();
    if (manager != nullptr && (manager->IsConnected() || manager->Connect())) {
        const platform::UtcTime now = engine().utc_now();
        stamps_.one_hour = now;
        stamps_.fetch_update = now;
        manager->GetInitialData(library_->email());
        return;
    }
    library_->failed_to_connect_to_server = true;
    leave_for_title_screen();
}

void MainMenu::leave_for_title_screen() {
    (void)engine().load_scene_async(std::string{kTitleScene});
}

// --- the fixed step --------------------------------------------------------------------------

void MainMenu::fixed_update() {
    if (library_ == nullptr) {
        return;
    }
    // A deleted account sends nothing more; its result panel is held up.
    if (library_->account_delete) {
        deletion_->hold_deleted_account();
        return;
    }
    const platform::UtcTime now = engine().utc_now();
    // The stamps of these duties are set to the current time, not moved on by one period. After a
    // stall of 30 seconds each duty therefore runs once, not once for every period missed.
    if (seconds_part(now, stamps_.one_second) >= 1) {
        one_second_duty(now);
    }
    if (seconds_part(now, stamps_.ten_seconds) >= 10) {
        ten_second_duty(now);
    }
    update_request(now);
    poll_blackboard(now);
}

void MainMenu::one_second_duty(platform::UtcTime now) {
    stamps_.one_second = now;
    library_->updating_on_server = false;
    // Tested only from the one-second duty, so a ping leaves on the first such run at which five
    // seconds have passed.
    if (seconds_part(now, stamps_.three_seconds) >= 5) {
        stamps_.three_seconds = now;
        if (NetworkingManager* manager = network()) {
            manager->ping_server();
        }
    }
    // Stops at zero: 2, 1, 0, 0.
    stamps_.click_countdown_timer = std::max(0, stamps_.click_countdown_timer - 1);
    // The counter text is optional in the layout.
    (void)set_text(engine(), "progress", platform::text::format_int(stamps_.click_countdown_timer));
    update_advert_display();
    // The flag is cleared even when the layout has no status object, so the notice is spent either
    // way.
    if (video_ad_ready_) {
        video_ad_ready_ = false;
        if (AdLoadedStatus != nullptr) {
            AdLoadedStatus->set_active(true);
        }
    }
}

void MainMenu::ten_second_duty(platform::UtcTime now) {
    stamps_.ten_seconds = now;
    wallet_->sweep();
    if (minutes_part(now, Data::ping_time) >= 5) {
        GameLog::LogMessage("disconnected no ping for over 3 min");
        // Shown once per run of the application; the flag is cleared only at process start.
        if (!Data::been_warned_disconnected) {
            Data::been_warned_disconnected = true;
            set_panel_shown(engine(), "Canvas_Disconnected", true);
        }
    }
}

void MainMenu::update_request(platform::UtcTime now) {
    // The stamp moves and the rankings go stale before the manager is looked up, so without a
    // manager the next attempt also waits a full minute.
    if (minutes_part(now, stamps_.fetch_update) >= 1 && initial_data_loaded_) {
        stamps_.fetch_update = now;
        rankings_->mark_stale();
        GameLog::LogMessage("FETCH UPDATE CALLED");
        if (NetworkingManager* manager = network()) {
            manager->fetch_update();
        }
    }
}

// The tests are independent, so one step may handle several flags, in this order. Leaving for the
// title screen only starts an asynchronous load and does not return from here: the remaining flags
// are still handled in the same step.
void MainMenu::poll_blackboard(platform::UtcTime now) {
    Library& board = *library_;
    if (take(board.enj_balance_received)) {
        update_gem_display();
        wallet_->enj_balance_arrived();
    }
    if (take(board.update_received)) {
        characters_updated();
        upgrades_updated();
        update_gem_display();
    }
    if (take(board.INACTIVITY_DISCONNECT)) {
        leave_for_title_screen();
    }
    if (take(board.versionMissmatch)) {
        // The polled flag has just been consumed; this second one stays set as the lasting record
        // of why the screen was left. device_error_main does the same below.
        board.versionMissmatchMain = true;
        leave_for_title_screen();
    }
    if (take(board.device_error)) {
        GameLog::LogMessage("library.device_error == true");
        board.device_error_main = true;
        leave_for_title_screen();
    }
    if (take(board.characters_updated)) {
        characters_updated();
        upgrades_updated();
        update_gem_display();
    }
    if (take(board.initial_data)) {
        data_loaded();
    }
    if (take(board.axe_updated)) {
        axe_updated();
    }
    // Clearing video_active makes the expiry fire once. In that step a waiting video_finished flag
    // is not looked at, because of the else, and is taken on the next step.
    if (Data::player.video_active == 1 && hours_part(now, stamps_.one_hour) >= 1) {
        Data::player.video_active = 0;
        video_finished();
    } else if (take(board.video_finished)) {
        video_finished();
    }
    if (take(board.leaderBoardArrived)) {
        rankings_->rankingsFetched();
    }
    if (take(board.previousLeaderBoardArrived)) {
        rankings_->previousRankingsFetched();
    }
    // The stamp moves by one second per refresh, so after a stall the text catches up step by step.
    if (board.countdown_prize_timer &&
        static_cast<float>(time().time()) >= stamps_.countdown_prize_time_elapsed) {
        // With the stamp at 10 and the time at 14.2, five steps in a row refresh the text and
        // leave the stamp at 15; then it waits for 15.
        stamps_.countdown_prize_time_elapsed += 1;
        showTimeCountdown();
    }
    // One prize per step; the next waiting one takes its place for the next step.
    if (!board.nft_winner.empty()) {
        prizes_->nft_winner_display(board.take_nft_winner());
    }
}

// Redraws at once on return, since the text may be out of date, and turns the periodic refresh on.
// The stamp is left alone. Before the first snapshot, and when focus is lost, nothing happens.
void MainMenu::on_application_focus(bool has_focus) {
    if (has_focus && initial_data_loaded_ && library_ != nullptr) {
        showTimeCountdown();
        library_->countdown_prize_timer = true;
    }
}

void MainMenu::restart_season_countdown() {
    showTimeCountdown();
    // Setting the stamp to the current time drops any backlog of refreshes, so the text does not
    // have to catch up second by second.
    stamps_.countdown_prize_time_elapsed = static_cast<float>(time().time());
    if (library_ != nullptr) {
        library_->countdown_prize_timer = true;
    }
}

// --- redraws ---------------------------------------------------------------------------------

void MainMenu::data_loaded() {
    // With no gems the start invitation stays up until the first tap on the gem hides it.
    if (Data::player.gems > 0) {
        set_panel_shown(engine(), "Canvas_Start", false);
    }
    hideLoading();
    // Read before the member is set below, because snapshots can arrive again: the video calls
    // belong to the first one only, while the redraws and the banner fetch run for each.
    const bool first_snapshot = !initial_data_loaded_;
    if (first_snapshot) {
        video_->LoadBanner();  // once, when the first snapshot has arrived
    }
    initial_data_loaded_ = true;
    if (first_snapshot) {
        video_->first_snapshot_arrived();
    }
    // Restarts the minute of update_request(), so the first periodic request comes a full minute
    // after this snapshot and not right behind it.
    stamps_.fetch_update = engine().utc_now();
    show_active_pickaxe();
    update_gem_display();
    update_advert_display();
    set_text(engine(), "dragon_essence", platform::text::format_int(Data::player.dragon_essence));
    initialise_audio_ads();
    start_routine(banner_->fetch_banner());
}

void MainMenu::initialise_audio_ads() {
    // The audio advert controller lives on its own object; the screen runs with or without it.
    if (AudioAdHandler* handler = AudioAdHandler::instance(engine())) {
        handler->initialiseAudioAds();
    }
}

void MainMenu::showTimeCountdown() {
    set_text(engine(), "season_ends", season_countdown_text(engine().utc_now()));
}

void MainMenu::update_gem_display() {
    // A missing text has been logged where it was looked up; the redraw ends there.
    (void)redraw_gem_display(engine(), Data::player);
}

}  // namespace game
