#pragma once

// What one bot saw the server acknowledge: the tap batches it credited and the gems the last of
// those replies reported. A CLICK reply credits its batch when the taps it leaves the player are
// fewer than the last reply reported (a batch that came too soon, or with none left, is answered
// with the count unchanged). The server sends each reply only once the change is durable, so the
// database holds at least what the ledger counts.

#include <cstdint>
#include <optional>
#include <span>

namespace devserver::bots {

class TapLedger {
  public:
    // The replies that report the taps left: the snapshot (PLAYER_DATA), CLICK and UPDATE.
    // A body that does not read as its kind changes nothing.
    void on_snapshot(std::span<const std::uint8_t> body);
    void on_click(std::span<const std::uint8_t> body);
    void on_update(std::span<const std::uint8_t> body);
    // The player is back in play after a reconnect: counting since then starts afresh.
    void rejoined() { credited_since_rejoin_ = 0; }

    [[nodiscard]] std::int64_t credited() const { return credited_; }
    [[nodiscard]] std::int64_t credited_since_rejoin() const { return credited_since_rejoin_; }
    [[nodiscard]] double acknowledged_gems() const { return acknowledged_gems_; }

  private:
    std::optional<std::int32_t> taps_left_;  // unknown until a reply reports it
    std::int64_t credited_ = 0;
    std::int64_t credited_since_rejoin_ = 0;
    double acknowledged_gems_ = 0.0;
};

}  // namespace devserver::bots
