#pragma once

// The three audio advert networks, as the game sees them, each with a simulated network behind
// it (see SimulatedNetwork and AdvertSlot):
//
//   RectAudio   an audio advert with a 300 × 250 companion picture; loads by itself, plays one
//               ad unit, reports through a status callback.
//   IconAudio   an audio advert shown as a small icon; initialised with an application key, an
//               icon advert is created per placement, and its reward callback pays.
//   SceneAudio  an audio advert driven by preload, ready-to-play, play and finish events.
//
// Every call is made on the main thread; every callback arrives there, at the engine's next
// frame, never from inside the call that caused it.

#include <string>

#include "platform/ads/SimulatedNetwork.h"
#include "platform/engine/Signal.h"

namespace platform::ads {

enum class RectAudioStatus {
    RequestFailed,
    PlaybackFailed,
    Started,
    Paused,
    Resumed,
    Skipped,
    Stopped,
    Cancelled,
    Finished,
};

struct PaidAdvert {
    double ecpm = 0;
};

class RectAudio final : public SimulatedNetwork {
  public:
    RectAudio(const SimulationSettings& settings, AdvertPresenter* presenter, std::string ad_unit);

    void on_status_changed(Subscriptions& owner,
                           std::function<void(int sequence, RectAudioStatus)> handler) {
        status_.connect(owner, std::move(handler));
    }
    void on_failed(
        Subscriptions& owner,
        std::function<void(const std::string& ad_unit, const std::string& reason)> handler) {
        failed_.connect(owner, std::move(handler));
    }
    void on_paid(Subscriptions& owner, std::function<void(const PaidAdvert&)> handler) {
        paid_.connect(owner, std::move(handler));
    }

    void set_custom_user(const std::string& type, const std::string& id);
    [[nodiscard]] bool is_advert_available(const std::string& ad_unit) const;
    void play(const std::string& ad_unit);

    [[nodiscard]] const std::string& custom_user() const { return custom_user_; }
    [[nodiscard]] std::size_t attached_handlers() const {
        return status_.size() + failed_.size() + paid_.size();
    }

  private:
    void on_no_fill() override;
    void on_play_ended(Outcome outcome) override;
    void reload();

    std::string ad_unit_;
    std::string custom_user_;
    int sequence_ = 0;
    int playing_sequence_ = 0;
    Signal<int, RectAudioStatus> status_;
    Signal<const std::string&, const std::string&> failed_;
    Signal<const PaidAdvert&> paid_;
};

class IconAudio final : public SimulatedNetwork {
  public:
    IconAudio(const SimulationSettings& settings, AdvertPresenter* presenter,
              std::string placement);

    void on_initialisation_succeeded(Subscriptions& owner, std::function<void()> handler) {
        init_succeeded_.connect(owner, std::move(handler));
    }
    void on_initialisation_failed(
        Subscriptions& owner, std::function<void(int code, const std::string& message)> handler) {
        init_failed_.connect(owner, std::move(handler));
    }
    // The reward handler of a placement; called once per rewarded advert. False (nothing
    // connected) for another placement.
    bool on_reward(Subscriptions& owner, const std::string& placement,
                   std::function<void(float amount)> handler);

    void initialise(const std::string& app_key);
    void set_publisher_user_id(const std::string& id) { publisher_user_ = id; }
    [[nodiscard]] bool is_initialised() const { return initialised_; }
    [[nodiscard]] bool is_advert_available(const std::string& placement) const;
    void create_rewarded_audio_icon(const std::string& placement);
    void set_icon_position(const std::string& placement, IconPlacement::Corner corner, int x,
                           int y);
    void set_icon_size(const std::string& placement, int size);
    void track_rewarded_offer(const std::string& placement);
    void show(const std::string& placement);
    void on_application_pause(bool paused) { paused_ = paused; }

    [[nodiscard]] const std::string& publisher_user() const { return publisher_user_; }
    [[nodiscard]] const IconPlacement& icon() const { return icon_; }
    [[nodiscard]] bool paused() const { return paused_; }
    [[nodiscard]] std::size_t attached_handlers() const {
        return init_succeeded_.size() + init_failed_.size() + reward_.size();
    }

  private:
    void on_play_ended(Outcome outcome) override;

    std::string placement_;
    std::string publisher_user_;
    bool initialised_ = false;
    bool paused_ = false;
    Signal<> init_succeeded_;
    Signal<int, const std::string&> init_failed_;
    Signal<float> reward_;
};

// What a SceneAudio event carries.
struct SceneAudioInfo {
    std::string advert_id;
};

enum class SceneAudioCancel { VolumeTooLow, NoAdvertLoaded, PlaybackFailed };

class SceneAudio final : public SimulatedNetwork {
  public:
    SceneAudio(const SimulationSettings& settings, AdvertPresenter* presenter);

    void on_cancel(Subscriptions& owner,
                   std::function<void(const SceneAudioInfo&, SceneAudioCancel)> handler) {
        cancel_.connect(owner, std::move(handler));
    }
    void on_ready_to_play(Subscriptions& owner,
                          std::function<void(const SceneAudioInfo&)> handler) {
        ready_.connect(owner, std::move(handler));
    }
    void on_play(Subscriptions& owner, std::function<void(const SceneAudioInfo&)> handler) {
        play_.connect(owner, std::move(handler));
    }
    void on_incomplete_playthrough(Subscriptions& owner,
                                   std::function<void(const SceneAudioInfo&)> handler) {
        incomplete_.connect(owner, std::move(handler));
    }
    void on_finish(Subscriptions& owner,
                   std::function<void(const SceneAudioInfo&, bool complete)> handler) {
        finish_.connect(owner, std::move(handler));
    }

    void initialise() { initialised_ = settings().available; }
    void allow_consent_dialog(bool allow) { consent_dialog_allowed_ = allow; }
    [[nodiscard]] bool is_initialised() const { return initialised_; }
    void preload_rewarded();
    // Starts the loaded advert; `done` hears whether it was heard to the end.
    void start_rewarded(std::function<void(bool complete)> done);
    void set_consent_string(std::string text) { consent_ = std::move(text); }

    [[nodiscard]] const std::string& consent_string() const { return consent_; }
    [[nodiscard]] bool consent_dialog_allowed() const { return consent_dialog_allowed_; }
    [[nodiscard]] std::size_t attached_handlers() const {
        return cancel_.size() + ready_.size() + play_.size() + incomplete_.size() + finish_.size();
    }

  private:
    void on_loaded() override;
    void on_play_ended(Outcome outcome) override;
    [[nodiscard]] SceneAudioInfo info() const { return {"scene-" + std::to_string(adverts_)}; }

    bool initialised_ = false;
    bool consent_dialog_allowed_ = false;
    std::string consent_;
    int adverts_ = 0;
    std::function<void(bool)> done_;
    Signal<const SceneAudioInfo&, SceneAudioCancel> cancel_;
    Signal<const SceneAudioInfo&> ready_;
    Signal<const SceneAudioInfo&> play_;
    Signal<const SceneAudioInfo&> incomplete_;
    Signal<const SceneAudioInfo&, bool> finish_;
};

}  // namespace platform::ads
