#pragma once

// What each bot of a run went through, as the load tool writes it for a test to hold against the
// database (--outcomes FILE): one line a bot, fields by name, e.g.
//
//   bot 17 credited 52 acknowledged_gems 52 reconnects 1 reconnect_failures 0
//       longest_outage_ms 60412 credited_since_rejoin 21 in_play 1
//
// (on one line). A bot's account is botINDEX@bots.invalid.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <type_traits>
#include <vector>

namespace devserver::bots {

struct BotOutcome {
    std::int32_t index = 0;
    std::int32_t reconnects = 0;  // times it was back in play after a lost connection
    std::int32_t reconnect_failures = 0;
    std::int32_t in_play = 0;   // 1: logged in and answered when the run ended
    std::int64_t credited = 0;  // tap batches the server acknowledged as credited
    std::int64_t credited_since_rejoin = 0;
    std::int64_t longest_outage_ms = 0;  // from a lost connection to in play again
    double acknowledged_gems = 0.0;      // the gems the last crediting reply reported
};
// Sent whole between the load tool's processes.
static_assert(std::is_trivially_copyable_v<BotOutcome>);

// False when the file cannot be written.
[[nodiscard]] bool write_outcomes(const std::filesystem::path& file,
                                  const std::vector<BotOutcome>& outcomes);
// nullopt when the file cannot be read or a line is not a bot's.
[[nodiscard]] std::optional<std::vector<BotOutcome>> read_outcomes(
    const std::filesystem::path& file);

}  // namespace devserver::bots
