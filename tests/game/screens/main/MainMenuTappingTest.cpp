/*
 * Checks how taps on the gem are gathered, sent and shown. The meter counts taps; while batches
 * remain, the ninth empties it, uses up one batch, sends one CLICK if the link is up and adds a
 * floating amount under the gem. With no batches left, taps just add to the meter. GemTapping
 * calls the menu's click directly, while ClickGemTest sends pointer events through the gem and its
 * time guard. Lights are repainted by a frame, so tests run one before looking at them.
 */
#include <string>

#include "MainScreenFixture.h"
#include "game/effects/HitEffects.h"
#include "game/screens/main/ClickGem.h"
#include "game/screens/main/MainMenu.h"
#include "platform/engine/Components.h"

namespace game::testing {
namespace {

class GemTapping : public MainScreenTest {
  protected:
    // Calls the menu itself and so bypasses the slot guard of ClickGem; any number of taps counts
    // within one frame.
    void taps(int n) {
        for (int i = 0; i < n; ++i) {
            menu_->click();
        }
    }
    // A missing object counts as 0, the same as one without children, so tests compare with a
    // count taken beforehand.
    [[nodiscard]] std::size_t children_of(const char* name) const {
        platform::GameObject* object = engine_.find(name);
        return object == nullptr ? 0 : object->children().size();
    }
    // The text of the newest floating amount under the gem.
    [[nodiscard]] std::string newest_amount() const {
        // Relies on new amounts being added as the last child. The bracketed placeholders let a
        // comparison fail with a readable text instead of a crash.
        platform::GameObject* gem = engine_.find("TheGem");
        if (gem == nullptr || gem->children().empty()) {
            return "<none>";
        }
        auto* text = gem->children().back()->get_component_in_children<platform::Text>();
        return text == nullptr ? "<no text>" : text->text;
    }
    Player& player = Data::player;
};

TEST_F(GemTapping, TheNinthTapSendsOneBatch) {
    player.clicks_remaining = 3;
    player.per_click = 5;
    const std::size_t gem_children = children_of("TheGem");
    taps(8);
    EXPECT_EQ(link_->count(Tag::CLICK), 0);
    EXPECT_EQ(menu_->meter().clicks, 8);
    EXPECT_EQ(children_of("TheGem"), gem_children);
    ASSERT_NE(menu_->mining_hint(), nullptr);
    EXPECT_TRUE(menu_->mining_hint()->active_self());

    taps(1);
    EXPECT_EQ(link_->count(Tag::CLICK), 1);
    EXPECT_EQ(menu_->meter().clicks, 0);
    EXPECT_EQ(player.clicks_remaining, 2);
    EXPECT_EQ(text("click_remaining"), "2");
    EXPECT_FALSE(menu_->mining_hint()->active_self());
    EXPECT_EQ(children_of("TheGem"), gem_children + 1);
    EXPECT_EQ(newest_amount(), "5");
    // No frame runs after the batch, so the clock still shows the moment at which it was sent.
    EXPECT_EQ(menu_->stamps().fetch_update, clock_.utc_now());
}

TEST_F(GemTapping, TheLastBatchDropsToZeroAndLaterTapsStayLight) {
    player.clicks_remaining = 1;
    taps(9);
    EXPECT_EQ(link_->count(Tag::CLICK), 1);
    EXPECT_EQ(player.clicks_remaining, 0);
    // Twelve taps are more than a batch needs, yet with none remaining nothing is sent and the
    // meter runs past nine.
    taps(12);
    EXPECT_EQ(link_->count(Tag::CLICK), 1);
    EXPECT_EQ(menu_->meter().clicks, 12);
    frame();
    // The lights show at most eight.
    for (int light = 1; light <= 8; ++light) {
        EXPECT_NE(find_image(engine_, "charge" + std::to_string(light))->color,
                  library_->colors.at("blank"))
            << light;
    }
    EXPECT_EQ(find_image(engine_, "charge9")->color, library_->colors.at("blank"));
}

TEST_F(GemTapping, ABatchWhileDisconnectedStillCountsLocally) {
    player.clicks_remaining = 4;
    link_->link_state = RecordingLink::State::Disconnected;
    taps(9);
    EXPECT_EQ(link_->count(Tag::CLICK), 0);
    // Nothing reaches the server, but the batch is still used up and the meter emptied, so taps
    // made offline are not kept for later sending.
    EXPECT_EQ(player.clicks_remaining, 3);
    EXPECT_EQ(menu_->meter().clicks, 0);
}

// Taps never reconnect; the update request does. A player who keeps tapping while the link is
// down is reconnected within the minute, and the batches after that reach the server.
TEST_F(GemTapping, APlayerTappingOnWhileTheLinkIsDownIsReconnectedByTheUpdateRequest) {
    // Far more batches than the loop can use, so it cannot slip into the state where taps send
    // nothing because none remain.
    player.clicks_remaining = 1000;
    first_snapshot();
    const auto before = menu_->stamps().fetch_update;
    link_->link_state = RecordingLink::State::Disconnected;
    // At most 62 seconds, enough for a request that falls due within the minute; the loop ends at
    // the first one, which the count of exactly 1 below depends on.
    for (int second = 0; second < 62 && link_->count(Tag::FETCH_UPDATE) == 0; ++second) {
        taps(9);  // a batch every second, each dropped
        frame(1.0);
    }
    EXPECT_GE(link_->connect_calls, 1);
    EXPECT_EQ(link_->count(Tag::FETCH_UPDATE), 1);
    EXPECT_GT(menu_->stamps().fetch_update, before);
    taps(9);
    EXPECT_EQ(link_->count(Tag::CLICK), 1);
}

TEST_F(GemTapping, FloatingAmountEstimatesTheCredit) {
    struct Case {
        std::int32_t per_click;
        double rate;
        std::int32_t Player::*pickaxe_a;
        std::int32_t Player::*pickaxe_b;
        const char* shown;
    };
    // Above a rate of 500 a tenth of the rate replaces the gems per tap and is not added to them:
    // 500.01 gives 50, not 55. At exactly 500 the gems per tap still count. Pickaxes multiply the
    // result.
    const Case cases[] = {
        {5, 0, nullptr, nullptr, "5"},
        {5, 500, nullptr, nullptr, "5"},
        {5, 500.01, nullptr, nullptr, "50"},
        {5, 0, &Player::p1, &Player::p20, "12"},  // 5 × 2.3 = 11.5, halves away from zero
        {1000, 0, &Player::p7, nullptr, "2,000"},
        {5, 0, &Player::p21, &Player::p28, "5"},  // the later pickaxes do not count
    };
    for (const auto& c : cases) {
        // Clears the pickaxes of the row before, which would otherwise multiply this one too. It
        // also resets the remaining batches, so these are set again afterwards.
        Data::reset(clock_.utc_now());
        player.clicks_remaining = 10;
        player.per_click = c.per_click;
        player.rate = c.rate;
        for (auto field : {c.pickaxe_a, c.pickaxe_b}) {
            if (field != nullptr) {
                player.*field = 1;
            }
        }
        ASSERT_EQ(menu_->meter().clicks, 0) << "each case starts with an empty meter";
        taps(9);
        EXPECT_EQ(newest_amount(), c.shown) << c.per_click << " " << c.rate;
    }
}

// The estimate is logged step by step: the gems per tap, the rate's tenth, the pickaxe multiplier.
TEST_F(GemTapping, FloatingAmountIsLoggedAtEachStep) {
    if (!GameLog::routed()) {
        GTEST_SKIP() << "the game log goes nowhere in this build";
    }
    LogCapture log;
    player.clicks_remaining = 10;
    player.per_click = 5;
    player.rate = 600;
    player.p3 = 1;
    // Three lines for this batch: 5 per tap, then 600 / 10 = 60, then 60 × 2 = 120. The second
    // batch logs just two, 5 and 10, which brings the total to 5.
    taps(9);
    EXPECT_EQ(log.count("amount: "), 3);
    EXPECT_EQ(log.count("amount: 5"), 1);
    EXPECT_EQ(log.count("amount: 60"), 1);
    EXPECT_EQ(log.count("amount: 120"), 1);
    EXPECT_EQ(newest_amount(), "120");

    player.rate = 500;  // the rate's step is left out
    taps(9);
    EXPECT_EQ(log.count("amount: "), 5);
    EXPECT_EQ(log.count("amount: 10"), 1);
}

TEST_F(GemTapping, LightAndHeavyTapsPlayTheirEffects) {
    player.clicks_remaining = 2;
    const std::size_t bursts = children_of("BurstParent");
    taps(1);
    EXPECT_TRUE(menu_->effects().pickaxe_swinging());
    EXPECT_EQ(children_of("BurstParent"), bursts + 1);  // the small burst
    taps(8);
    // The eight light taps add one burst each and the ninth, heavy tap adds four, twelve in all.
    // No frame runs in between, so none has had time to end.
    EXPECT_EQ(children_of("BurstParent"), bursts + 8 + 4);  // seven more small, four big
}

TEST_F(GemTapping, ChargeLightsFollowTheMeter) {
    taps(5);
    frame();
    // Read after the frame, not assumed to be five, because the lights are compared with the meter
    // as it stands now. With five, lights 1 to 5 are coloured and 6 to 8 blank.
    const int clicks = menu_->meter().clicks;
    ASSERT_GE(clicks, 3);
    const char* bands[] = {"red", "red", "orange", "orange", "yellow", "yellow", "green", "green"};
    for (int light = 1; light <= 8; ++light) {
        EXPECT_EQ(find_image(engine_, "charge" + std::to_string(light))->color,
                  library_->colors.at(light <= clicks ? bands[light - 1] : "blank"))
            << light;
    }
}

class ClickGemTest : public MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        gem_ = engine_.find("Gem");
        ASSERT_NE(gem_, nullptr);
        click_gem_ = gem_->get_component<ClickGem>();
        ASSERT_NE(click_gem_, nullptr);
        Data::player.clicks_remaining = 0;  // every tap light: the meter counts them
    }
    // Whether a tap got through to the meter.
    bool tap() {
        // The test for exactly one more holds as long as no batch is sent, since a batch sets the
        // meter back to 0 and an accepted tap would look refused.
        const int before = menu_->meter().clicks;
        engine_.pointer(*gem_, platform::PointerEvent::Click);
        return menu_->meter().clicks == before + 1;
    }
    platform::GameObject* gem_ = nullptr;
    ClickGem* click_gem_ = nullptr;
};

TEST_F(ClickGemTest, OneTapPerSlotTheGuardEndsAtTheSlotBoundary) {
    ASSERT_TRUE(shown("Canvas_Start"));
    // Stops just short of the target; the single step after the loop then covers whatever is left
    // to 9.95.
    while (engine_.time().time() < 9.94) {
        frame();
    }
    frame(9.95 - engine_.time().time());
    EXPECT_TRUE(tap());
    EXPECT_FALSE(shown("Canvas_Start"));
    EXPECT_FALSE(tap());  // same frame
    frame(0.04);          // 9.99: still the same slot
    EXPECT_FALSE(tap());
    // The boundary at 10.0 decides, not the time since the last tap: 0.04 s later the tap is
    // refused, 0.06 s later it is accepted.
    frame(0.02);  // 10.01: the next slot, only 0.06 s after the tap
    EXPECT_TRUE(tap());
}

TEST_F(ClickGemTest, PointerOverTheGemShowsThePickaxe) {
    engine_.pointer(*gem_, platform::PointerEvent::Enter);
    const auto& cursor = engine_.application().cursor();
    ASSERT_TRUE(cursor.has_value());
    ASSERT_NE(cursor->sprite, nullptr);
    EXPECT_EQ(cursor->sprite->resource_path, "Images/cursor_pickaxe");
    engine_.pointer(*gem_, platform::PointerEvent::Exit);
    EXPECT_FALSE(engine_.application().cursor().has_value());
}

}  // namespace
}  // namespace game::testing
