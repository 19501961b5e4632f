/*
 * Runs the consent dialog in a real Engine, where each frame() advances the manual clock by 0.05
 * seconds and steps the engine once. ConsentSdk tells EngineConsentPresenter to show or hide the
 * dialog, and a pressed button travels back to the service as the answer. Tests act, run a frame,
 * and then look objects up by name.
 */
#include "platform/consent/ConsentDialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/engine/Engine.h"
#include "support/TempDir.h"

namespace platform::consent {
namespace {

// The dialog drawn in a scene of one object, answered by its buttons as a player would.
class ConsentDialogTest : public ::testing::Test {
  protected:
    ConsentDialogTest() : engine_(clock_, {.data_dir = dir_.path()}) {}
    void SetUp() override {
        std::filesystem::create_directories(dir_.path() / "layouts");
        for (const char* scene : {"First", "Second"}) {
            std::ofstream(dir_.path() / "layouts" / (std::string{scene} + ".json"))
                << R"({"objects": [{"name": "Marker"}]})";
        }
        ASSERT_TRUE(engine_.load_scene_now("First"));
        // Service and presenter need each other: sdk_ got the presenter in its constructor, and
        // this call closes the circle. Attaching to the engine lets step() drive the service, as
        // no test here ticks it.
        presenter_.set_service(sdk_);
        sdk_.attach(engine_);
    }
    void frame() {
        clock_.advance(0.05);
        engine_.step();
    }

    // Members are built in this order, and each one uses those above it: the engine takes folder
    // and clock, the presenter the engine, the service the presenter.
    platform::testing::TempDir dir_{"delvora-consent-dialog"};
    ManualClock clock_{UtcTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 3}}};
    Engine engine_;
    EngineConsentPresenter presenter_{engine_};
    ConsentSdk sdk_{clock_, nullptr, {}, &presenter_};
    Subscriptions owner_;
};

TEST_F(ConsentDialogTest, ItsButtonsAnswerAndItOutlivesASceneChangeWhileOpen) {
    std::optional<Choice> heard;
    sdk_.show_first_layer(owner_, [&](const ConsentResponse& r) { heard = r.choice; });
    frame();
    GameObject* dialog = engine_.find(ConsentDialog::kObjectName);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(engine_.is_shown(*dialog));

    // Unlike load_scene_now, this only asks for the load, which the next frame carries out.
    engine_.load_scene("Second");
    frame();
    ASSERT_NE(engine_.find(ConsentDialog::kObjectName), nullptr) << "kept across the load";

    GameObject* reject = engine_.find(ConsentDialog::kRejectButton);
    ASSERT_NE(reject, nullptr);
    ASSERT_EQ(engine_.press(*reject), Engine::PressResult::Pressed);
    frame();
    EXPECT_EQ(heard, Choice::RejectAll);
    EXPECT_EQ(sdk_.choice(), "reject_all");
    EXPECT_EQ(engine_.find(ConsentDialog::kObjectName), nullptr) << "gone once answered";
}

TEST_F(ConsentDialogTest, ReopenedInTheFrameItClosedADialogIsShownAgain) {
    sdk_.show_first_layer(owner_, nullptr);
    frame();
    // The answer goes straight to the service, so closing and reopening fall between two frames.
    // Removing the old dialog must not take the new one with it.
    ASSERT_TRUE(sdk_.answer(Choice::AcceptAll));
    sdk_.show_first_layer(owner_, nullptr);  // the same frame
    frame();
    GameObject* dialog = engine_.find(ConsentDialog::kObjectName);
    ASSERT_NE(dialog, nullptr);
    // Pressing the button shows that the reopened dialog really takes answers and is not just a
    // leftover object.
    ASSERT_EQ(engine_.press(*engine_.find(ConsentDialog::kAcceptButton)),
              Engine::PressResult::Pressed);
    frame();
    EXPECT_FALSE(sdk_.dialog_open());
    EXPECT_EQ(sdk_.choice(), "accept_all");
}

}  // namespace
}  // namespace platform::consent
