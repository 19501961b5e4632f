/*
 * Tests the consent service without an engine: a RecordingPresenter stands in for the dialog and
 * the test calls answer() itself. Requests such as initialise(), get_tcf_data() and
 * show_first_layer() only queue their callbacks, and sdk.tick() delivers them to owners that are
 * still alive. The fixture's preferences outlive each service made from them, which is how a
 * restart is played out. The consent string is decoded with TcBits and compared with the answer
 * given.
 */
#include "platform/consent/ConsentSdk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "TcBits.h"
#include "platform/consent/TcString.h"
#include "platform/storage/Preferences.h"
#include "platform/time/Clock.h"
#include "support/TempDir.h"

namespace platform::consent {
namespace {

using testing::TcBits;

// Counts the calls and draws nothing, so a test can tell that a second request did not draw a
// second dialog.
class RecordingPresenter final : public ConsentPresenter {
  public:
    int shown = 0;
    int hidden = 0;
    void show_dialog() override { ++shown; }
    void hide_dialog() override { ++hidden; }
};

class ConsentSdkTest : public ::testing::Test {
  protected:
    ConsentSdkTest() : clock_(UtcTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 3}}) {}

    // Each call makes a new service over the same preferences_, so a second make() behaves like
    // the next run of the program.
    std::unique_ptr<ConsentSdk> make(ConsentConfig config = {}) {
        return std::make_unique<ConsentSdk>(clock_, &preferences_, std::move(config), &presenter_);
    }
    // The status initialise() reports, after the tick that delivers it.
    std::optional<ConsentStatus> status_of(ConsentSdk& sdk) {
        // Stays empty when no status is delivered, so callers assert on it before reading.
        std::optional<ConsentStatus> status;
        sdk.initialise(
            owner_, [&](const ConsentStatus& s) { status = s; }, nullptr);
        sdk.tick();
        return status;
    }

    platform::testing::TempDir dir_{"delvora-consent"};
    // Declared after dir_, whose path it needs, and destroyed before the folder goes.
    storage::Preferences preferences_{dir_.path() / "preferences.json"};
    ManualClock clock_;
    RecordingPresenter presenter_;
    Subscriptions owner_;  // who asked: a screen, in the game
};

TEST_F(ConsentSdkTest, EveryCallbackComesAtTheNextTickNeverInsideTheCall) {
    auto sdk = make();
    int ready = 0;
    int tcf = 0;
    sdk->initialise(
        owner_, [&](const ConsentStatus&) { ++ready; }, nullptr);
    sdk->get_tcf_data(owner_, [&](const TcfData&) { ++tcf; });
    // Both counters are still 0 here, so neither callback ran inside its own call.
    EXPECT_EQ(ready + tcf, 0);
    sdk->tick();
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(tcf, 1);

    int dismissed = 0;
    sdk->show_first_layer(owner_, [&](const ConsentResponse&) { ++dismissed; });
    // The answer is taken at once, but the news of the dismissal still waits for the tick.
    ASSERT_TRUE(sdk->answer(Choice::AcceptAll));
    EXPECT_EQ(dismissed, 0);
    sdk->tick();
    EXPECT_EQ(dismissed, 1);
    sdk->tick();
    EXPECT_EQ(dismissed, 1) << "the dismissal is heard once";
}

TEST_F(ConsentSdkTest, AFirstRunMustCollectAndAnAnsweredOneDoesNotEvenAfterARestart) {
    {
        // This service is destroyed at the end of the inner block, so the next one can know the
        // answer only from the stored preferences.
        auto sdk = make();
        auto status = status_of(*sdk);
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->must_collect);
        EXPECT_TRUE(status->consents.empty());
        EXPECT_EQ(sdk->tc_string(), "");
        sdk->show_first_layer(owner_, nullptr);
        ASSERT_TRUE(sdk->answer(Choice::RejectAll));
    }
    auto again = make();  // the next run, on the same stored preferences
    auto status = status_of(*again);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->must_collect);
    // Refusing is an answer too: the list now holds one entry per purpose, each not given, where
    // the first run had no entries.
    ASSERT_EQ(status->consents.size(), static_cast<std::size_t>(ConsentSdk::kPurposes));
    for (const auto& consent : status->consents) {
        EXPECT_FALSE(consent.given) << consent.purpose;
    }
    EXPECT_NE(again->tc_string(), "");
    EXPECT_EQ(preferences_.get_string(ConsentSdk::kChoiceKey), "reject_all");
}

// The numbers expected to be set for one answer, counted from 1 as in the consent string.
struct ChoiceCase {
    Choice choice;
    std::vector<int> purposes;
    std::vector<int> legitimate_interests;
    std::vector<int> vendors;
};

TEST_F(ConsentSdkTest, TheAnswerGivesItsStringAndConsents) {
    // Accepting consents to purposes 1 to 11 but sets legitimate interest only for 2 and 7 to 11.
    // The second case runs over the preferences the first one filled, so it also shows that a new
    // answer replaces the old.
    const ChoiceCase cases[] = {
        {Choice::AcceptAll, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {2, 7, 8, 9, 10, 11}, {1, 3}},
        {Choice::RejectAll, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string{to_string(c.choice)});
        ConsentConfig config;
        // Vendor 2 is left out on purpose of the list, so the vendor bits must read 1, 0, 1 after
        // accepting.
        config.vendors = {1, 3};
        auto sdk = make(config);
        std::optional<ConsentResponse> response;
        sdk->show_first_layer(owner_, [&](const ConsentResponse& r) { response = r; });
        ASSERT_TRUE(sdk->answer(c.choice));
        sdk->tick();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->choice, c.choice);
        std::vector<int> given;
        for (const auto& consent : response->consents) {
            if (consent.given) {
                given.push_back(consent.purpose);
            }
        }
        EXPECT_EQ(given, c.purposes);

        std::optional<TcfData> data;
        sdk->get_tcf_data(owner_, [&](const TcfData& d) { data = d; });
        sdk->tick();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->tc_string, sdk->tc_string());
        TcBits bits(data->tc_string);
        ASSERT_TRUE(bits.valid());
        EXPECT_EQ(bits.take(6), 2u);
        // The clock does not move in this test, so the creation time in the string equals the
        // present time exactly.
        EXPECT_EQ(bits.take(36), static_cast<std::uint64_t>(to_deciseconds(clock_.utc_now())));
        // Skips the 110 bits between the creation time and the purposes, from the last update to
        // the special features. The fields have no markers, so a wrong width here would shift
        // everything read afterwards.
        bits.take(36 + 12 + 12 + 6 + 12 + 12 + 6 + 1 + 1 + 12);
        EXPECT_EQ(bits.set_numbers(24), c.purposes);
        EXPECT_EQ(bits.set_numbers(24), c.legitimate_interests);
        // Passes over the single flag bit and the two letters of the publisher's country, 6 bits
        // each.
        bits.take(1 + 12);
        // The highest vendor number tells how many vendor bits follow. The one bit skipped after
        // it says how they are encoded.
        const auto max_vendor = static_cast<int>(bits.take(16));
        bits.take(1);
        EXPECT_EQ(bits.set_numbers(max_vendor), c.vendors);
    }
}

TEST_F(ConsentSdkTest, TheDialogIsDrawnOnceAndOnlyAnOpenDialogTakesAnAnswer) {
    auto sdk = make();
    // No dialog has been shown yet, so there is nothing to answer.
    EXPECT_FALSE(sdk->answer(Choice::AcceptAll));
    EXPECT_FALSE(sdk->dialog_open());

    int first = 0;
    int second = 0;
    sdk->show_first_layer(owner_, [&](const ConsentResponse&) { ++first; });
    // The second request takes over the open dialog: its callback replaces the first, which is
    // never called, and the presenter is not asked to draw again.
    sdk->show_first_layer(owner_,
                          [&](const ConsentResponse&) { ++second; });  // asked again while open
    EXPECT_EQ(presenter_.shown, 1);
    EXPECT_TRUE(sdk->dialog_open());
    ASSERT_TRUE(sdk->answer(Choice::AcceptAll));
    EXPECT_EQ(presenter_.hidden, 1);
    EXPECT_FALSE(sdk->dialog_open());
    // The refused answer must leave no trace, which the stored "accept_all" at the end confirms.
    EXPECT_FALSE(sdk->answer(Choice::RejectAll)) << "the dialog is closed";
    sdk->tick();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(preferences_.get_string(ConsentSdk::kChoiceKey), "accept_all");
}

TEST_F(ConsentSdkTest, AnUnavailableServiceReportsAnErrorAndNoStatus) {
    ConsentConfig config;
    // With the service unavailable only the error callback may run, and it also waits for the
    // tick.
    config.available = false;
    auto sdk = make(config);
    int ready = 0;
    std::string error;
    sdk->initialise(
        owner_, [&](const ConsentStatus&) { ++ready; },
        [&](const std::string& message) { error = message; });
    sdk->tick();
    EXPECT_EQ(ready, 0);
    EXPECT_NE(error, "");
}

TEST_F(ConsentSdkTest, WithoutStoredPreferencesTheAnswerLastsTheRun) {
    // Both the preferences and the presenter may be null: the dialog still counts as open, and the
    // answer is held in memory.
    ConsentSdk sdk(clock_, nullptr, {}, nullptr);
    sdk.show_first_layer(owner_, nullptr);
    ASSERT_TRUE(sdk.answer(Choice::AcceptAll));
    EXPECT_NE(sdk.tc_string(), "");
    auto status = status_of(sdk);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->must_collect);
}

// The service outlives the screens that ask it: a callback whose owner has gone never runs, even
// when its answer was already queued.
TEST(ConsentSdkOwners, NoCallbackRunsOnceItsOwnerHasGone) {
    ManualClock clock{UtcTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 3}}};
    ConsentSdk sdk(clock, nullptr, {});
    int heard = 0;
    auto first = std::make_unique<Subscriptions>();
    sdk.initialise(
        *first, [&](const ConsentStatus&) { ++heard; }, nullptr);
    sdk.get_tcf_data(*first, [&](const TcfData&) { ++heard; });
    sdk.show_first_layer(*first, [&](const ConsentResponse&) { ++heard; });
    ASSERT_TRUE(sdk.answer(Choice::AcceptAll));  // the dismissal is queued as well
    // Three callbacks are waiting for this owner by now, and the one tick that follows must drop
    // them all.
    first.reset();
    sdk.tick();
    EXPECT_EQ(heard, 0);

    Subscriptions second;
    // The same service is used again, so dropping the dead owner's callbacks has not stopped it
    // from serving others.
    sdk.get_tcf_data(second, [&](const TcfData&) { ++heard; });
    sdk.tick();
    EXPECT_EQ(heard, 1) << "a live owner still hears";
}

}  // namespace
}  // namespace platform::consent
