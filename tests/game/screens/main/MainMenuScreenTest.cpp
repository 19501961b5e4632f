/*
 * Checks what the main screen shows and sends outside its timed loop: its state at creation, the
 * end of loading, the gem display, panel switching and the advert summary. The tests write to the
 * shared player data, trigger a redraw or a named menu operation, and read texts, panels and
 * buttons back by object name. Many of them first put the widgets into the opposite of the
 * expected state, so that a pass proves the code under test made the change. Where one screen
 * serves several cases, that preparation also wipes what the case before left behind.
 */
#include <cstdint>
#include <limits>
#include <string>

#include "MainScreenFixture.h"
#include "game/screens/main/GemDisplay.h"
#include "game/screens/main/MainMenu.h"
#include "game/screens/main/Rankings.h"
#include "platform/engine/Components.h"

namespace game::testing {
namespace {

using MainScreen = MainScreenTest;

TEST_F(MainScreen, CreationSetsTheDisplayAndTheLoadingOverlay) {
    const auto& app = engine_.application();
    EXPECT_TRUE(app.never_sleep);
    EXPECT_TRUE(app.run_in_background);
    EXPECT_EQ(app.vsync_count, 0);
    // At 20 frames a second one step lasts 50 ms.
    EXPECT_EQ(app.target_frame_rate, 20);
    EXPECT_EQ(app.culture, "en-GB");
    EXPECT_EQ(text("Gems_Amount"), "Tap the Gem!");
    EXPECT_EQ(text("Gems_Rate"), "0 /min");
    EXPECT_TRUE(shown("Canvas_loading"));
    ASSERT_NE(menu_->loading_figure(), nullptr);
    auto* animator = menu_->loading_figure()->get_component<platform::Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->controller, "Art By Pellow/Characters/Controllers/HumanPioneer");
    EXPECT_TRUE(animator->get_bool("walking"));
    for (int i = 1; i <= 10; ++i) {
        auto* light = find_image(engine_, "charge" + std::to_string(i));
        ASSERT_NE(light, nullptr) << i;
        EXPECT_EQ(light->color, library_->colors.at("blank")) << i;
    }
}

TEST_F(MainScreen, FirstSnapshotEndsLoading) {
    struct Case {
        double gems;
        bool start_panel_stays;
    };
    // Both cases run on the same screen, so the start panel is shown again before each snapshot. A
    // player with 0 gems keeps it, one with 12 loses it; the loading overlay goes in both cases.
    for (const Case c : {Case{0, true}, Case{12, false}}) {
        SCOPED_TRACE(c.gems);
        set_panel_shown(engine_, "Canvas_Start", true);
        Data::player.gems = c.gems;
        Data::player.dragon_essence = 7;
        first_snapshot();
        EXPECT_EQ(shown("Canvas_Start"), c.start_panel_stays);
        EXPECT_FALSE(shown("Canvas_loading"));
        EXPECT_FALSE(menu_->loading_figure()->active_self());
        EXPECT_TRUE(menu_->initial_data_loaded());
        EXPECT_EQ(text("dragon_essence"), "7");
        EXPECT_FALSE(library_->initial_data);
    }
}

TEST_F(MainScreen, VpnVerdictShowsItsPanelAtStart) {
    // This screen started with clear verdicts.
    EXPECT_FALSE(shown("Canvas_VPN"));
    // Any single verdict is enough to bring up the panel, so each one is raised alone, with the
    // other three cleared first.
    for (std::int32_t* verdict : {&Data::vpn, &Data::relay, &Data::tor, &Data::proxy}) {
        Data::vpn = Data::relay = Data::tor = Data::proxy = 0;
        *verdict = 1;
        // The verdicts are looked at when the screen starts, so the scene has to be loaded again
        // for each of them.
        ASSERT_TRUE(engine_.load_scene_now("Main"));
        frame();
        EXPECT_TRUE(shown("Canvas_VPN"));
        // The reload builds a new screen, so its menu is looked up in the engine instead of being
        // taken from menu_.
        dynamic_cast<MainMenu*>(engine_.find_behaviour("MainMenu"))->invoke("closeVPN");
        EXPECT_FALSE(shown("Canvas_VPN"));
    }
}

struct DisplayCase {
    const char* name;
    double gems;
    double rate;
    // Selects the purchase counter "c" plus this number, which is set to 1 in a fresh player; 0
    // leaves all counters alone.
    int goblin_tier;  // 0: none
    std::int32_t ads_this_week;
    const char* amount;
    const char* rate_text;
    const char* rank;
};

TEST_F(MainScreen, GemDisplayTexts) {
    // The rate shows only for a player who owns a goblin of a counting tier: tiers 1 and 9 give
    // "120 /min" and "2 M /min", while 8, 10 and 19 leave a rate of 50 at "0 /min". Fractions are
    // cut, not rounded, as 120.7 becomes 120. The rank needs at least 30 adverts this week: 30 and
    // 31 show 42, 29 shows nothing.
    const DisplayCase cases[] = {
        {"no gems yet", 0, 0, 0, 0, "Tap the Gem!", "0 /min", ""},
        {"gems and tier 1", 1500, 120.7, 1, 0, "1.5 K Gems", "120 /min", ""},
        {"tier 9 counts", 10, 2e6, 9, 30, "10 Gems", "2 M /min", "42"},
        {"tier 8 does not", 10, 50, 8, 29, "10 Gems", "0 /min", ""},
        {"tier 10 does not", 10, 50, 10, 29, "10 Gems", "0 /min", ""},
        {"tier 19 does not", 10, 50, 19, 31, "10 Gems", "0 /min", "42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two texts return to their values at creation, because the cases without gems
        // or without a counting tier expect exactly those. The rank starts as "old", so an empty
        // result proves that it was cleared.
        set_text(engine_, "Gems_Amount", "Tap the Gem!");
        set_text(engine_, "Gems_Rate", "0 /min");
        set_text(engine_, "PlayerRankTop", "old");
        Player& p = Data::player;
        // A new player per case drops the purchase counters of the earlier ones; otherwise the
        // tier 1 purchase of the second case would make the rate show in all later ones.
        p = Player{clock_.utc_now()};
        p.gems = c.gems;
        p.rate = c.rate;
        p.ads_this_week = c.ads_this_week;
        p.rank = 42;
        p.enj_balance = 2.675;
        p.vyx = 1234567;
        if (c.goblin_tier > 0) {
            *p.purchase_counter("c" + std::to_string(c.goblin_tier)) = 1;
        }
        menu_->update_gem_display();
        EXPECT_EQ(text("Gems_Amount"), c.amount);
        EXPECT_EQ(text("Gems_Rate"), c.rate_text);
        EXPECT_EQ(text("zyr_balance"), "You have <color=#FFB800>2.675</color> ENJ");
        EXPECT_EQ(text("vyx_balance"), "You have <color=#FFB800>1234567</color> VYX");
        EXPECT_EQ(text("PlayerRankTop"), c.rank);
    }
}

// A missing text ends the redraw there; the failure goes to the game log.
TEST_F(MainScreen, GemDisplayStopsAtAMissingText) {
    Data::player.gems = 5;
    Data::player.vyx = 3;
    // Texts are found by object name, so renaming the object makes the lookup fail. It sits in the
    // middle of the redraw: Gems_Amount is written before it and vyx_balance would come after.
    engine_.find("zyr_balance")->set_name("renamed");
    const auto failure = redraw_gem_display(engine_, Data::player);
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("zyr_balance"), std::string::npos);
    EXPECT_EQ(text("Gems_Amount"), "5 Gems") << "written before the failure";
    EXPECT_EQ(text("vyx_balance"), "") << "not written after it";
    // The capture starts after the direct redraw above, so the count below is about the menu's own
    // redraw.
    LogCapture log;
    menu_->update_gem_display();
    if (GameLog::routed()) {
        // Named once, where it was looked up; the redraw does not log it again.
        EXPECT_EQ(log.count("ERROR the text \"zyr_balance\""), 1);
    }
}

TEST_F(MainScreen, NavigationPanels) {
    struct Case {
        const char* operation;
        const char* panel;
    };
    const Case cases[] = {
        {"showRecruit", "Canvas_Recruit"},
        {"showBoosts", "Canvas_Boosts"},
        {"showGem", "Canvas_Gem"},
    };
    const char* navigation[] = {"Canvas_Gem",      "Canvas_Recruit",  "Canvas_Boosts",
                                "Canvas_Settings", "Canvas_Rankings", "Canvas_rankings_info_panel"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // With every panel open beforehand, the operation has to close five of them and leave just
        // its own.
        for (const char* panel : navigation) {
            set_panel_shown(engine_, panel, true);
        }
        set_panel_shown(engine_, "Canvas_Info_View", true);
        set_text(engine_, "info_referral", "code");
        ASSERT_TRUE(menu_->invoke(c.operation));
        for (const char* panel : navigation) {
            EXPECT_EQ(shown(panel), std::string(panel) == c.panel) << panel;
        }
        EXPECT_FALSE(shown("Canvas_Info_View"));
        EXPECT_EQ(text("info_referral"), "");
    }
}

// Hiding the panels locks the purchase buttons of goblin tiers 1-15 and upgrade tiers 3-17 only,
// and puts the two ranking lists away.
TEST_F(MainScreen, HideAllLocksThePurchaseButtonsOfItsTiers) {
    struct Case {
        const char* button;
        bool locked;
    };
    // The cases sit on both sides of the limits: c15 is locked and c16 is not, u2 is not and u3
    // is, u17 is locked while u21 and u24 stay free.
    const Case cases[] = {
        {"buy_c1a", true},   {"buy_c15c", true},  {"buy_c16a", false},
        {"buy_c19b", false}, {"buy_u2a", false},  {"buy_u3a", true},
        {"buy_u17c", true},  {"buy_u21a", false}, {"buy_u24c", false},
    };
    for (const auto& c : cases) {
        auto* button = find_button(engine_, c.button);
        ASSERT_NE(button, nullptr) << c.button;
        // All buttons start enabled, so a disabled one was locked by hideAll and an enabled one
        // was left alone by it.
        button->interactable = true;
    }
    for (platform::GameObject* list :
         {menu_->rankings().live_list(), menu_->rankings().previous_list()}) {
        ASSERT_NE(list, nullptr);
        list->set_active(true);
    }
    menu_->hideAll();
    for (const auto& c : cases) {
        EXPECT_EQ(!find_button(engine_, c.button)->interactable, c.locked) << c.button;
    }
    EXPECT_FALSE(menu_->rankings().live_list()->active_self());
    EXPECT_FALSE(menu_->rankings().previous_list()->active_self());
}

TEST_F(MainScreen, InfoPanelsAndWarnings) {
    menu_->invoke("show_info");
    EXPECT_TRUE(shown("Canvas_HowToPlay"));
    // show_info is a toggle, so the second call closes the panel. The third opens it again to give
    // hide_info something to close.
    menu_->invoke("show_info");
    EXPECT_FALSE(shown("Canvas_HowToPlay"));
    menu_->invoke("show_info");
    menu_->invoke("hide_info");
    EXPECT_FALSE(shown("Canvas_HowToPlay"));

    // Compared with the count before the call, so messages sent earlier do not matter.
    const int before = link_->count(Tag::MAINTENANCE);
    menu_->invoke("maintenance");
    EXPECT_EQ(link_->count(Tag::MAINTENANCE), before + 1);
}

// The screen's advert summary (MainMenuHooks.cpp).
TEST_F(MainScreen, AdvertSummaryCountsAudioAndVideo) {
    // The total is 25 + 10 = 35, as the text says. The available audio count is 0 even though 25
    // is below the maximum of 30.
    Data::max_audio = 30;
    Data::player.audio = 25;
    Data::player.video = 10;
    menu_->update_advert_display();
    EXPECT_EQ(Data::player.audio_available, 0);
    EXPECT_EQ(Data::player.video_available, 10);
    EXPECT_EQ(text("ListenAudioAdText"),
              "Audio Ads automatically play, each advert completed boosts your production."
              "\r\n\r\nYou have completed 35 adverts today");

    // Counts no real day reaches saturate instead of overflowing.
    Data::player.audio = std::numeric_limits<std::int32_t>::max();
    // The largest and the smallest 32-bit value add up to -1, which fits. The videos left would be
    // 5 + 2147483648, which does not fit and stops at 2147483647.
    Data::player.video = std::numeric_limits<std::int32_t>::min();
    Data::max_video = 5;
    menu_->update_advert_display();
    EXPECT_EQ(Data::player.total_advert_count, -1);
    EXPECT_EQ(Data::player.video_available, std::numeric_limits<std::int32_t>::max());
    // Now the total is the one to overflow: 2147483647 + 2 stays at 2147483647.
    Data::player.video = 2;
    menu_->update_advert_display();
    EXPECT_EQ(Data::player.total_advert_count, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(Data::player.audio_available, 0);
}

}  // namespace
}  // namespace game::testing
