#include "game/screens/main/LinkIndicator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "MainScreenFixture.h"
#include "platform/engine/Components.h"

namespace game {
namespace {

class LinkIndicatorScreen : public testing::MainScreenTest {
  protected:
    // The indicator's text as drawn: empty while it is hidden.
    [[nodiscard]] std::string indicator() const {
        const auto* label = find_text(engine_, "LinkIndicator");
        if (label == nullptr) {
            return "<missing>";
        }
        return label->enabled ? label->text : std::string{};
    }
    NetworkingManager& manager() { return *NetworkingManager::Instance(engine_); }
};

TEST_F(LinkIndicatorScreen, ReconnectingWhileTheLinkIsDownThenBackForThreeSeconds) {
    first_snapshot();
    EXPECT_EQ(indicator(), "") << "nothing to say while the link is up";
    link_->link_state = testing::RecordingLink::State::Interrupted;
    link_->connect_succeeds = false;
    frame();
    EXPECT_EQ(indicator(), LinkIndicator::kReconnecting);
    // A request that needs the link tries to reconnect, which fails; the text stands.
    manager().fetch_update();
    frame();
    EXPECT_GE(link_->connect_calls, 1);
    EXPECT_EQ(indicator(), LinkIndicator::kReconnecting);
    // The next reconnect succeeds.
    link_->connect_succeeds = true;
    manager().fetch_update();
    frame();
    EXPECT_EQ(link_->count(Tag::FETCH_UPDATE), 1);
    EXPECT_EQ(indicator(), LinkIndicator::kBackOnline);
    for (int i = 0; i < 50; ++i) {  // 2.5 s
        frame();
    }
    EXPECT_EQ(indicator(), LinkIndicator::kBackOnline);
    for (int i = 0; i < 15; ++i) {
        frame();
    }
    EXPECT_EQ(indicator(), "");
}

TEST_F(LinkIndicatorScreen, AReconnectWaitsUntilTheIndicatorHasBeenDrawn) {
    first_snapshot();
    const int connects = link_->connect_calls;
    // The link drops and, before any frame has shown it, a purchase needs it.
    link_->link_state = testing::RecordingLink::State::Interrupted;
    manager().buy("c1");
    manager().fetch_update();
    EXPECT_EQ(link_->connect_calls, connects) << "no reconnect before the frame is drawn";
    EXPECT_EQ(manager().waiting_requests(), 2u);
    EXPECT_EQ(indicator(), LinkIndicator::kReconnecting) << "shown in the frame being made";
    frame();  // the frame is drawn with the indicator; the next one reconnects
    frame();
    EXPECT_EQ(link_->connect_calls, connects + 1);
    EXPECT_EQ(manager().waiting_requests(), 0u);
    // Both went out, in the order they were made.
    ASSERT_GE(link_->sent.size(), 2u);
    EXPECT_EQ(link_->count(Tag::BUY), 1);
    EXPECT_EQ(link_->count(Tag::FETCH_UPDATE), 1);
    const auto buy = std::find(link_->sent.begin(), link_->sent.end(), Tag::BUY);
    const auto update = std::find(link_->sent.begin(), link_->sent.end(), Tag::FETCH_UPDATE);
    EXPECT_LT(buy, update);
}

TEST_F(LinkIndicatorScreen, WithoutTheMainScreenReconnectsStartAtOnce) {
    first_snapshot();
    link_->link_state = testing::RecordingLink::State::Interrupted;
    frame();
    const int connects = link_->connect_calls;
    ASSERT_TRUE(engine_.load_scene_now("Titlescreen").ok());
    NetworkingManager* kept = NetworkingManager::Instance(engine_);
    ASSERT_NE(kept, nullptr) << "the manager outlives the screen";
    kept->fetch_update();
    EXPECT_EQ(link_->connect_calls, connects + 1);
    EXPECT_EQ(kept->waiting_requests(), 0u);
}

}  // namespace
}  // namespace game
