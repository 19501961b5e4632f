#pragma once

#include <cstdint>
#include <string_view>

#include "platform/engine/Behaviour.h"

namespace game {

// The link indicator of the top bar (its own text object): "Reconnecting…" while the realtime
// connection is not up or a reconnect is under way, and "Back online" for three seconds once
// it is up again. The networking manager asks it before a reconnect starts, so that the text is
// on screen before the reconnect blocks the frame. The game's own "Connection lost" panel is
// not its business.
class LinkIndicator final : public platform::Behaviour {
  public:
    static constexpr std::string_view kTypeName = "LinkIndicator";
    static constexpr std::string_view kReconnecting = "Reconnecting\u2026";
    static constexpr std::string_view kBackOnline = "Back online";
    static constexpr double kBackOnlineSeconds = 3.0;

    [[nodiscard]] std::string_view kind() const override { return kTypeName; }
    void start() override;
    void update() override;

    // Whether "Reconnecting…" was drawn in an earlier frame; when not, it is shown now.
    bool reconnect_announced();

  private:
    void show(std::string_view text);
    void hide();

    bool down_ = false;  // the link was seen down and has not come back since
    std::uint64_t shown_in_frame_ = 0;
    double back_until_ = -1;  // unscaled time the "Back online" stands until
    bool notice_held_ = false;
};

}  // namespace game
