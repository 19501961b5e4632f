/*
 * Reads and writes the player record from one ordered table of member pointers, so that table is
 * the layout of the message body. Writing walks the table value by value. Reading walks a
 * condensed form of it, in which neighbouring int32 fields are grouped into runs that keep the
 * table's order. Both forms are built once, on first use, and stay constant afterwards.
 */
#include "game/networking/PlayerSnapshot.h"

namespace game {
namespace {

// Inherits the call operator of every lambda passed in, so std::visit picks one by the type of the
// alternative held. A lambda naming the exact type wins over a generic auto one, which build_steps
// relies on.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The position of an entry here is its position in the body. Moving one shifts the values after
// it, and since read and write share the table, a round trip through both would still succeed;
// only the other end of the connection would disagree.
std::vector<PlayerSnapshot::Destination> build_fields() {
    using P = Player;
    std::vector<PlayerSnapshot::Destination> f;
    f.reserve(PlayerSnapshot::kValueCount);
    f.emplace_back(&P::DisplayName);
    f.emplace_back(&P::enj_balance);
    f.emplace_back(&P::gems);
    f.emplace_back(&P::per_click);
    for (auto field : P::goblin_fields) {
        f.emplace_back(field);
    }
    for (auto field : P::upgrade_fields) {
        f.emplace_back(field);
    }
    for (auto field : P::marker_fields) {
        f.emplace_back(field);
    }
    // p1 … p27 here; p28 was added later and comes last of all.
    for (std::size_t i = 0; i + 1 < P::pickaxe_fields.size(); ++i) {
        // The bound stops before the array's last element, and i + 1 cannot wrap as size() - 1
        // would on an empty array.
        f.emplace_back(P::pickaxe_fields[i]);
    }
    f.emplace_back(&P::p_active);
    f.emplace_back(&P::clicks_remaining);
    // An empty marker that only holds the position; read and write put their price_increase
    // argument here.
    f.emplace_back(PlayerSnapshot::PriceIncrease{});
    f.emplace_back(&P::audio);
    f.emplace_back(&P::video);
    f.emplace_back(&P::Id);
    f.emplace_back(&P::rate);
    f.emplace_back(&P::rectaudio);
    f.emplace_back(&P::iconaudio);
    f.emplace_back(&P::sceneaudio);
    f.emplace_back(&P::enj_wallet);
    f.emplace_back(&P::dragon_power);
    f.emplace_back(&P::ads_this_week);
    f.emplace_back(&P::prize);
    f.emplace_back(&P::last_ad_timestamp);
    f.emplace_back(&P::last_audio_timestamp);
    f.emplace_back(&P::vyx);
    f.emplace_back(&P::p28);
    return f;
}

// The read order as steps. Consecutive int32 values (92 of them run from per_click to
// clicks_remaining) form one step, read by a tight loop of their own instead of one dispatch per
// value.
using IntRun = std::vector<std::int32_t Player::*>;
using Step =
    std::variant<IntRun, double Player::*, std::string Player::*, PlayerSnapshot::PriceIncrease>;

// Folds the table into steps without changing its order. For example enj_balance and gems become
// one double step each, then per_click opens a run that keeps growing until PriceIncrease ends it.
std::vector<Step> build_steps(const std::vector<PlayerSnapshot::Destination>& fields) {
    std::vector<Step> steps;
    for (const PlayerSnapshot::Destination& destination : fields) {
        std::visit(Overloaded{
                       [&](std::int32_t Player::*field) {
                           // The empty test has to come first, because back() on an empty vector
                           // is undefined.
                           if (steps.empty() || !std::holds_alternative<IntRun>(steps.back())) {
                               steps.emplace_back(IntRun{});
                           }
                           std::get<IntRun>(steps.back()).push_back(field);
                       },
                       [&](auto other) { steps.emplace_back(other); },
                   },
                   destination);
    }
    return steps;
}

const std::vector<Step>& read_steps() {
    static const std::vector<Step> steps = build_steps(PlayerSnapshot::fields());
    return steps;
}

}  // namespace

const std::vector<PlayerSnapshot::Destination>& PlayerSnapshot::fields() {
    static const std::vector<Destination> table = [] {
        auto built = build_fields();
        // Catches a missing or an extra entry before the table is used, but not two entries that
        // have changed places. As the throw leaves the static uninitialised, the next call builds
        // and checks again.
        if (built.size() != kValueCount) {
            throw std::logic_error("the PLAYER_DATA table must list 111 values");
        }
        return built;
    }();
    return table;
}

bool PlayerSnapshot::read(platform::realtime::MessageReader& reader, Player& player,
                          double& price_increase) {
    for (const Step& step : read_steps()) {
        const bool ok = std::visit(
            Overloaded{
                [&](const IntRun& run) {
                    // The whole run as one block when the body holds it ...
                    if (reader.remaining() >= run.size() * sizeof(std::int32_t)) {
                        // A run of 92 fields needs 368 bytes here; with fewer left, the loop below
                        // takes over. The index binds before the member access, so run[k] selects
                        // the field that receives the k-th value.
                        return reader.read_int_run(
                            run.size(), [&](std::size_t k, std::int32_t v) { player.*run[k] = v; });
                    }
                    // ... else value by value, keeping what was read before the body ended.
                    for (const auto field : run) {
                        if (!reader.read_int(player.*field)) {
                            return false;
                        }
                    }
                    return true;
                },
                [&](double Player::*field) { return reader.read_double(player.*field); },
                [&](std::string Player::*field) { return reader.read_string(player.*field); },
                [&](PriceIncrease) { return reader.read_double(price_increase); },
            },
            step);
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Uses the plain table rather than the steps, since runs only speed up reading; the order of the
// values is the same either way.
void PlayerSnapshot::write(platform::realtime::MessageWriter& writer, const Player& player,
                           double price_increase) {
    for (const Destination& destination : fields()) {
        std::visit(Overloaded{
                       [&](std::int32_t Player::*field) { writer.write_int(player.*field); },
                       [&](double Player::*field) { writer.write_double(player.*field); },
                       [&](std::string Player::*field) { writer.write_string(player.*field); },
                       [&](PriceIncrease) { writer.write_double(price_increase); },
                   },
                   destination);
    }
}

}  // namespace game
