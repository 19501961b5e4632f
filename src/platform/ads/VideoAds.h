#pragma once

// The rewarded-video and banner network. A rewarded video is loaded, shown full screen with a
// countdown, earns its reward when it has run to its end and is closed by the player's close
// control; closing it earlier earns nothing. Callbacks arrive at the engine's next frame.

#include <string>

#include "platform/ads/SimulatedNetwork.h"
#include "platform/engine/Signal.h"

namespace platform::ads {

struct VideoAdArgs {
    std::string ad_unit;
};

struct VideoReward {
    std::string ad_unit;
    std::string type = "coins";
    int amount = 1;
};

enum class BannerPosition { TopCenter, BottomCenter };

class VideoAds final : public SimulatedNetwork {
  public:
    VideoAds(const SimulationSettings& settings, AdvertPresenter* presenter, std::string video_unit,
             std::string banner_unit);

    // Initialisation: the callback runs once the network is ready, while its owner is there.
    void register_initialised(Subscriptions& owner, std::function<void()> callback) {
        initialised_callback_ = owner.guard(std::move(callback));
    }
    void initialise(const std::string& publisher_id, const std::string& app_id);
    [[nodiscard]] bool is_initialised() const { return initialised_; }

    using ArgsHandler = std::function<void(const VideoAdArgs&)>;
    void on_banner_loaded(Subscriptions& owner, ArgsHandler h) {
        banner_loaded_.connect(owner, std::move(h));
    }
    void on_banner_failed(Subscriptions& owner, ArgsHandler h) {
        banner_failed_.connect(owner, std::move(h));
    }
    void on_rewarded_loaded(Subscriptions& owner, ArgsHandler h) {
        loaded_.connect(owner, std::move(h));
    }
    void on_rewarded_failed_to_load(Subscriptions& owner, ArgsHandler h) {
        failed_to_load_.connect(owner, std::move(h));
    }
    void on_rewarded_failed_to_open(Subscriptions& owner, ArgsHandler h) {
        failed_to_open_.connect(owner, std::move(h));
    }
    void on_rewarded_closed(Subscriptions& owner, ArgsHandler h) {
        closed_.connect(owner, std::move(h));
    }
    void on_rewarded_impression(Subscriptions& owner, ArgsHandler h) {
        impression_.connect(owner, std::move(h));
    }
    void on_rewarded_clicked(Subscriptions& owner, ArgsHandler h) {
        clicked_.connect(owner, std::move(h));
    }
    void on_rewarded_earned(Subscriptions& owner, std::function<void(const VideoReward&)> h) {
        earned_.connect(owner, std::move(h));
    }

    void load_banner(const std::string& ad_unit, BannerPosition position);
    void show_banner(const std::string& ad_unit);
    void destroy_banner(const std::string& ad_unit);
    void refresh_banner(const std::string& ad_unit);
    [[nodiscard]] bool banner_shown() const { return banner_shown_; }

    [[nodiscard]] bool is_rewarded_ready(const std::string& ad_unit) const;
    // A request while a load is under way joins it: that load's event answers both.
    void load_rewarded(const std::string& ad_unit);
    void show_rewarded(const std::string& ad_unit);
    // The player's close control on the full-screen player.
    void close_rewarded();
    // Scripted: the shown video ends early with a failure.
    [[nodiscard]] bool showing() const { return showing_; }
    [[nodiscard]] bool earned() const { return earned_this_show_; }
    [[nodiscard]] std::size_t attached_handlers() const {
        return banner_loaded_.size() + banner_failed_.size() + loaded_.size() +
               failed_to_load_.size() + failed_to_open_.size() + closed_.size() +
               impression_.size() + clicked_.size() + earned_.size();
    }

  protected:
    [[nodiscard]] bool picture_ends_with_play() const override { return false; }

  private:
    void on_loaded() override;
    void on_no_fill() override;
    void on_play_ended(Outcome outcome) override;
    void on_tick() override;
    [[nodiscard]] VideoAdArgs args() const { return {video_unit_}; }

    std::string video_unit_;
    std::string banner_unit_;
    bool initialised_ = false;
    bool banner_loaded_flag_ = false;
    bool banner_shown_ = false;
    bool showing_ = false;
    bool earned_this_show_ = false;
    std::function<void()> initialised_callback_;
    Signal<const VideoAdArgs&> banner_loaded_, banner_failed_, loaded_, failed_to_load_,
        failed_to_open_, closed_, impression_, clicked_;
    Signal<const VideoReward&> earned_;
};

}  // namespace platform::ads
