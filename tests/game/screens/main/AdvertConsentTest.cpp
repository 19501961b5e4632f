// Advertising consent and the install attribution of the main screen, on the real layout with
// the consent service's stand-in (answered by the test) and the attribution's records.

#include <gtest/gtest.h>

#include <string>

#include "MainScreenFixture.h"
#include "game/screens/main/AdvertConsent.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/attribution/AttributionSdk.h"
#include "platform/consent/ConsentSdk.h"
#include "platform/storage/Preferences.h"

namespace game::testing {
namespace {

using platform::consent::Choice;
using platform::consent::ConsentSdk;

class ConsentScreenTest : public MainScreenTest {
  protected:
    ConsentScreenTest() {
        consent_.attach(engine_);
        services_.consent = &consent_;
        services_.attribution = &attribution_;
        services_.adverts = &networks_;
        services_.preferences = &preferences_;
        settings_.attribution.api_key = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    }

    // A few frames, for the service's callbacks (each arrives a frame after it was asked for).
    void frames(int n = 4) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }

    platform::testing::TempDir dir_{"delvora-consent-screen"};
    platform::storage::Preferences preferences_{dir_.path() / "preferences.json"};
    ConsentSdk consent_{clock_, &preferences_, {}};
    platform::attribution::AttributionService attribution_{clock_, {}};
    platform::ads::AdvertNetworks networks_{platform::ads::AdvertNetworkConfig{}, nullptr};

    // What SceneAudio was last given as its consent string.
    [[nodiscard]] const std::string& scene_audio_consent() {
        return networks_.scene_audio()->consent_string();
    }
};

TEST_F(ConsentScreenTest, AFirstStartAsksAndTheAnswerIsHandedOnFromItsCallback) {
    ASSERT_NE(menu_, nullptr);
    frames();
    ASSERT_TRUE(consent_.dialog_open());
    EXPECT_EQ(consent().consent_strings_handed(), 0) << "nothing is handed on before the answer";
    EXPECT_EQ(scene_audio_consent(), "");

    ASSERT_TRUE(consent_.answer(Choice::AcceptAll));
    frames();
    EXPECT_EQ(consent().consent_strings_handed(), 1);
    EXPECT_NE(scene_audio_consent(), "");
    EXPECT_EQ(scene_audio_consent(), consent_.tc_string());
}

TEST_F(ConsentScreenTest, ReopenedTheDialogPassesTheNewStringOnAgain) {
    ASSERT_NE(menu_, nullptr);
    frames();
    ASSERT_TRUE(consent_.answer(Choice::AcceptAll));
    frames();
    const std::string accepted = scene_audio_consent();

    clock_.advance(1.0);  // the new answer carries a later instant
    ASSERT_TRUE(engine_.invoke({"MainMenu", "showCMPoptions", {}}));
    frames();
    ASSERT_TRUE(consent_.dialog_open());
    ASSERT_TRUE(consent_.answer(Choice::RejectAll));
    frames();
    EXPECT_EQ(consent().consent_strings_handed(), 2);
    EXPECT_EQ(scene_audio_consent(), consent_.tc_string());
    EXPECT_NE(scene_audio_consent(), accepted);
}

TEST_F(ConsentScreenTest, GetTcfStringAsksAndHandsNothingOn) {
    ASSERT_NE(menu_, nullptr);
    frames();
    ASSERT_TRUE(consent_.answer(Choice::AcceptAll));
    frames();
    ASSERT_TRUE(engine_.invoke({"MainMenu", "getTCFstring", {}}));
    EXPECT_EQ(consent_.pending_callbacks(), 1u);
    frames();
    EXPECT_EQ(consent_.pending_callbacks(), 0u);
    EXPECT_EQ(consent().consent_strings_handed(), 1);
}

TEST_F(ConsentScreenTest, AnAnswerAfterTheScreenHasGoneReachesNothing) {
    ASSERT_NE(menu_, nullptr);
    frames();
    ASSERT_TRUE(consent_.dialog_open());
    engine_.load_scene("Titlescreen");
    frames();
    ASSERT_EQ(engine_.find_behaviour("MainMenu"), nullptr);
    ASSERT_TRUE(consent_.answer(Choice::AcceptAll));
    frames();  // the dismissal and the TCF request find no screen; nothing to crash on
    EXPECT_EQ(consent_.pending_callbacks(), 0u);
}

TEST_F(ConsentScreenTest, EveryMainScreenStartSendsALoginEventWithThePlayersId) {
    ASSERT_NE(menu_, nullptr);
    const auto& records = attribution_.records();
    ASSERT_GE(records.size(), 2u);
    // The blackboard's start connects first, for the app store.
    EXPECT_EQ(records[0].call, "app_store");
    EXPECT_EQ(records[0].value, "google_play");
    EXPECT_EQ(records[1].call, "connect");
    EXPECT_EQ(records[0].api_key, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    EXPECT_EQ(attribution_.events_text(), "login user=0");

    Data::player.Id = 41;
    engine_.load_scene("Main");
    frames();
    ASSERT_NE(engine_.find_behaviour("MainMenu"), nullptr);
    EXPECT_EQ(attribution_.events_text(), "login user=0\nlogin user=41");
    int connects = 0;
    for (const auto& r : records) {
        connects += r.call == "connect" ? 1 : 0;
    }
    EXPECT_EQ(connects, 3) << "the blackboard's start once, and each main-screen start";
}

// Consent given in an earlier run: no dialog, and the stored string goes on at once.
class GivenConsentScreenTest : public ConsentScreenTest {
  protected:
    GivenConsentScreenTest() {
        preferences_.set_string(ConsentSdk::kChoiceKey, "accept_all");
        preferences_.set_string(ConsentSdk::kTcStringKey, "CQstoredstringAAAA");
    }
};

TEST_F(GivenConsentScreenTest, NoDialogAndTheStoredStringIsHandedOn) {
    ASSERT_NE(menu_, nullptr);
    frames();
    EXPECT_FALSE(consent_.dialog_open());
    EXPECT_EQ(consent().consent_strings_handed(), 1);
    EXPECT_EQ(scene_audio_consent(), "CQstoredstringAAAA");
}

}  // namespace
}  // namespace game::testing
