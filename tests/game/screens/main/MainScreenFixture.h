#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/ads/AudioAdHandler.h"
#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/networking/RealtimeLink.h"
#include "game/networking/Tags.h"
#include "game/screenkit/SceneObjects.h"
#include "platform/Services.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"
#include "platform/time/Clock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace platform {
class Behaviour;
}

namespace game {
class AccountDeletion;
class AdvertConsent;
class MainMenu;
class NftLink;
class PrizePopups;
class Rankings;
class SponsoredBanner;
class VideoAdvert;
class Wallet;
}  // namespace game

namespace game::testing {

// A folder of its own for each test: the real main-screen layout and a one-object title screen,
// so that a way back can be seen as the scene that was loaded.
class ScratchDataDir {
  public:
    ScratchDataDir() {
        const auto& path = dir_.path();
        std::filesystem::create_directories(path / "layouts");
        const std::filesystem::path source(DELVORA_SOURCE_DIR);
        std::filesystem::copy_file(source / "layouts/Main.json", path / "layouts/Main.json");
        // The templates (floating numbers, bursts) and the pictures, which the shop and the
        // pickaxes show by path.
        std::filesystem::copy(source / "layouts/resources", path / "layouts/resources",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directory_symlink(source / "assets", path / "assets");
        std::ofstream(path / "layouts/Titlescreen.json")
            << R"({"objects": [{"name": "Title marker"}]})";
    }
    [[nodiscard]] const std::filesystem::path& path() const { return dir_.path(); }

  private:
    platform::testing::TempDir dir_{"delvora-main"};
};

// The realtime connection as the tests see it: connected or not, and the tag of every request
// the screen sent, in order.
class RecordingLink final : public RealtimeLink {
  public:
    using State = platform::realtime::ConnectionState;
    State link_state = State::Connected;
    bool connect_succeeds = true;
    int connect_calls = 0;
    std::vector<Tag> sent;

    [[nodiscard]] State state() const override { return link_state; }
    platform::Result<> connect(const std::string&, std::uint16_t) override {
        ++connect_calls;
        if (!connect_succeeds) {
            return platform::fail("refused");
        }
        link_state = State::Connected;
        return {};
    }
    [[nodiscard]] bool send(std::uint16_t tag, std::span<const std::uint8_t>) override {
        if (link_state != State::Connected) {
            return false;
        }
        sent.push_back(static_cast<Tag>(tag));
        return true;
    }
    platform::realtime::SubscriptionId subscribe(platform::realtime::MessageHandler) override {
        return ++subscriptions;
    }
    void unsubscribe(platform::realtime::SubscriptionId) override {}
    [[nodiscard]] std::shared_ptr<platform::realtime::HeldMessage> hold(std::size_t) override {
        return nullptr;
    }

    [[nodiscard]] int count(Tag tag) const {
        int n = 0;
        for (Tag t : sent) {
            n += t == tag ? 1 : 0;
        }
        return n;
    }

  private:
    platform::realtime::SubscriptionId subscriptions = 0;
};

// Captures what the game log writes, when this build routes it anywhere.
using platform::testing::LogCapture;

// 2026-03-03 (a Tuesday) 10:00:00.000 UTC: the seconds value starts at 0.
inline platform::UtcTime test_start() {
    using namespace std::chrono;
    return platform::UtcTime{sys_days{2026y / March / 3}} + 10h;
}

// The main scene loaded on a manual clock, its requests recorded. One frame runs one fixed step.
class MainScreenTest : public ::testing::Test {
  protected:
    static constexpr double kFrame = 0.05;

    MainScreenTest() : clock_(test_start()), engine_(clock_, {.data_dir = data_dir_.path()}) {}

    // Loads the main scene, hands it a recording connection and runs its start.
    void SetUp() override;

    // How the connection stands when the screen starts.
    virtual void prepare(RecordingLink& /*link*/) {}

    // One frame with one fixed step, `seconds` after the previous one.
    void frame(double seconds = kFrame) {
        clock_.advance(seconds);
        engine_.step();
    }
    // One frame at an exact UTC instant (the wall clock alone jumps there).
    void frame_at(platform::UtcTime utc) {
        clock_.advance(kFrame);
        clock_.set_utc(utc);
        engine_.step();
    }

    // The first snapshot has arrived and has been shown.
    void first_snapshot() {
        library_->initial_data = true;
        frame();
    }

    // The screen's behaviour and the parts it owns: a feature's tests reach its controller here
    // and see nothing else of the screen.
    [[nodiscard]] platform::Behaviour& screen() const;
    [[nodiscard]] Wallet& wallet() const;
    [[nodiscard]] NftLink& nft_link() const;
    [[nodiscard]] PrizePopups& prizes() const;
    [[nodiscard]] Rankings& rankings() const;
    [[nodiscard]] AccountDeletion& deletion() const;
    [[nodiscard]] AdvertConsent& consent() const;
    [[nodiscard]] VideoAdvert& advert() const;  // the rewarded video
    [[nodiscard]] SponsoredBanner& banner() const;
    // When the screen last asked for (or postponed) the once-a-minute update.
    [[nodiscard]] platform::UtcTime update_request_stamp() const;

    [[nodiscard]] bool shown(const char* panel) const { return panel_shown(engine_, panel); }
    [[nodiscard]] std::string text(const char* name) const {
        auto* t = find_text(engine_, name);
        return t == nullptr ? "<missing>" : t->text;
    }

    ScratchDataDir data_dir_;
    platform::ManualClock clock_;
    platform::settings::Settings settings_;
    platform::Services services_;
    platform::Engine engine_;
    RecordingLink* link_ = nullptr;  // owned by the networking manager
    MainMenu* menu_ = nullptr;       // the screen's own tests include its header
    Library* library_ = nullptr;
};

}  // namespace game::testing
