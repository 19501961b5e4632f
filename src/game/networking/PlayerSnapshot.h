#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "game/models/Player.h"
#include "platform/realtime/MessageReader.h"
#include "platform/realtime/MessageWriter.h"

namespace game {

// The body of PLAYER_DATA: 111 values (102 int32, 5 doubles, 4 texts) in one fixed order, read
// straight into the one Player record and, for the price multiplier, into Data.
class PlayerSnapshot {
  public:
    PlayerSnapshot() = delete;

    // Where one value of the body goes. PriceIncrease stands for the price multiplier, which is
    // a session value rather than a Player field.
    struct PriceIncrease {};
    using Destination = std::variant<std::int32_t Player::*, double Player::*,
                                     std::string Player::*, PriceIncrease>;

    static constexpr std::size_t kValueCount = 111;
    // The body's values in read order.
    static const std::vector<Destination>& fields();

    // Reads the values in order, storing each into its destination right after reading it. False
    // when the body ended early or held the wrong kinds: what was read stays stored.
    // Bytes after the last value are ignored.
    [[nodiscard]] static bool read(platform::realtime::MessageReader& reader, Player& player,
                                   double& price_increase);
    // The same body from a record (what the server writes).
    static void write(platform::realtime::MessageWriter& writer, const Player& player,
                      double price_increase);
};

}  // namespace game
