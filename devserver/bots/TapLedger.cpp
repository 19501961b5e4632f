#include "devserver/bots/TapLedger.h"

#include <string>

#include "devserver/realtime/PlayerRecord.h"
#include "platform/realtime/MessageReader.h"

namespace devserver::bots {
namespace {

using devserver::realtime::PlayerRecord;
using platform::realtime::MessageReader;

// The snapshot's runs before the taps left: goblins, upgrades, markers and the first 27 pickaxes,
// then the active pickaxe.
constexpr std::size_t kIntsBeforeTapsLeft = std::tuple_size_v<decltype(PlayerRecord::goblins)> +
                                            std::tuple_size_v<decltype(PlayerRecord::upgrades)> +
                                            std::tuple_size_v<decltype(PlayerRecord::markers)> +
                                            27 + 1;

}  // namespace

void TapLedger::on_snapshot(std::span<const std::uint8_t> body) {
    MessageReader r(body);
    std::string name;
    double enj = 0;
    double gems = 0;
    std::int32_t per_click = 0;
    std::int32_t taps_left = 0;
    if (r.read_string(name) && r.read_double(enj) && r.read_double(gems) && r.read_int(per_click) &&
        r.read_int_run(kIntsBeforeTapsLeft, [](std::size_t, auto) {}) && r.read_int(taps_left)) {
        taps_left_ = taps_left;
    }
}

void TapLedger::on_click(std::span<const std::uint8_t> body) {
    MessageReader r(body);
    double gems = 0;
    double rate = 0;
    std::int32_t taps_left = 0;
    if (!r.read_double(gems) || !r.read_double(rate) || !r.read_int(taps_left)) {
        return;
    }
    if (taps_left_ && taps_left < *taps_left_) {
        ++credited_;
        ++credited_since_rejoin_;
        acknowledged_gems_ = gems;
    }
    taps_left_ = taps_left;
}

void TapLedger::on_update(std::span<const std::uint8_t> body) {
    MessageReader r(body);
    double gems = 0;
    double rate = 0;
    std::int32_t taps_left = 0;
    if (r.read_double(gems) && r.read_double(rate) && r.read_int(taps_left)) {
        taps_left_ = taps_left;
    }
}

}  // namespace devserver::bots
