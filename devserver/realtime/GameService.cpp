/*
 * Carries out the game's requests against player records held in memory and the database behind
 * them. Most requests pass through one helper that reads the clock, changes the record and then
 * settles the write: in batched mode the reply is stamped with the batch it must wait for,
 * otherwise the group is committed before the reply is returned. Logins do their checks and
 * binding under one hold of the database lock. Ranking replies come from boards built from the
 * stored standings. Code that needs both the database and a player's record takes the database
 * lock first, or finishes with one before using the other.
 */
#include "devserver/realtime/GameService.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <type_traits>

#include "devserver/realtime/Economy.h"
#include "devserver/realtime/PlayerStore.h"
#include "devserver/realtime/Production.h"
#include "devserver/realtime/SeasonStore.h"
#include "devserver/storage/Accounts.h"
#include "devserver/storage/ServerSettings.h"

namespace devserver::realtime {
namespace {

// One tick is 100 nanoseconds; the times in the records that end in _ticks count in this unit.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
// Two completions of one network closer than this are one advert reported twice (the client
// repeats a completion after a reconnect); completions of different networks are never merged.
constexpr std::int64_t kMinTicksBetweenAdverts = 5 * kTicksPerSecond;

// Ties a network's name to its fields in the player record. The member pointers let
// advert_completed() update the right count and time with the same code for each network.
struct AudioNetwork {
    std::string_view name;
    std::int32_t PlayerRecord::*count;
    std::string_view allowance_key;
    std::int64_t PlayerRecord::*last_ticks;
};

constexpr AudioNetwork kAudioNetworks[] = {
    {"rectaudio", &PlayerRecord::rectaudio, storage::setting::kAllowance1,
     &PlayerRecord::last_rectaudio_ticks},
    {"iconaudio", &PlayerRecord::iconaudio, storage::setting::kAllowance2,
     &PlayerRecord::last_iconaudio_ticks},
    {"sceneaudio", &PlayerRecord::sceneaudio, storage::setting::kAllowance3,
     &PlayerRecord::last_sceneaudio_ticks},
};

// The result points into the constant table, so it stays valid. "video" is not listed and gives
// nullptr; the caller handles it beforehand.
const AudioNetwork* audio_network(const std::string& name) {
    for (const auto& candidate : kAudioNetworks) {
        if (candidate.name == name) {
            return &candidate;
        }
    }
    return nullptr;
}

// The setting is read as a double and cut toward zero: 2.9 becomes 2.
int read_int_setting(storage::Database& db, std::string_view key) {
    return static_cast<int>(storage::read_setting_double(db, key));
}

// The advert boost one completion adds to u18: the first few adverts of the day pay double,
// more of them with pickaxe 28 — the amounts the client shows.
std::int32_t advert_boost(std::int32_t count_today, std::int32_t p28, std::int32_t single) {
    // count_today already includes the advert being credited. With a single amount of 4, the
    // fourth video adds 8 and the fifth adds 4, or 8 with pickaxe 28, which keeps the doubling up
    // to the ninth.
    const bool doubled = count_today <= 4 || (count_today <= 9 && p28 >= 1);
    return doubled ? 2 * single : single;
}

}  // namespace

// The two build functions capture this and read stored_boards_, so they hold good only while this
// object exists at the same address.
GameService::GameService(storage::Database& db, const platform::Clock& clock,
                         const std::filesystem::path& database_file)
    : db_(db),
      clock_(clock),
      players_(db),
      stored_boards_(db, database_file),
      live_board_(stored_boards_, clock,
                  [this] {
                      const auto standings = stored_boards_.standings();
                      return LiveBoard(standings.board, standings.prize_pool);
                  }),
      previous_board_(stored_boards_, clock,
                      [this] { return previous_board_frame(stored_boards_.previous_winners()); }) {}

namespace {

// The batch this thread's writes go into (0 when unbatched); the caller holds the lock.
class BatchScope {
  public:
    // The batch number is taken before membership begins and stays readable through batch().
    // Membership lasts as long as this object, so the writes meant for the batch must happen
    // before it goes out of scope.
    BatchScope(storage::Database& db, bool batched) : batch_(batched ? db.join_batch() : 0) {
        if (batched) {
            member_.emplace(db);
        }
    }
    [[nodiscard]] std::uint64_t batch() const { return batch_; }

  private:
    std::uint64_t batch_;
    std::optional<storage::Database::BatchMember> member_;
};

}  // namespace

// Decides when a reply may count as durable. The larger batch number is kept, so a reply that
// already waits for a later batch is not released early. The unbatched path takes the database
// lock itself, so callers come here without holding it; login(), which does hold it, commits
// directly.
void GameService::settle(Outgoing& reply, std::uint64_t batch) {
    if (batched_) {
        reply.durable_after = std::max(reply.durable_after, batch);
        return;
    }
    std::scoped_lock lock(db_.mutex());
    db_.commit_group();
}

// Runs body on the record inside PlayerStore::change(). One clock reading serves both the change
// and the body, so the record and the reply agree on the time.
template <class F>
auto GameService::with_record(PlayerState& player, F&& body) {
    const auto now = clock_.utc_now();
    auto [result, batch] =
        players_.change(player, now, [&](PlayerRecord& record) { return body(record, now); });
    if constexpr (std::is_same_v<decltype(result), Outgoing>) {
        settle(result, batch);
    } else {
        // A bool or a tick count has nowhere to keep a batch number, so a throwaway reply takes
        // it. The call still matters in unbatched mode, where it commits the change.
        Outgoing unused;
        settle(unused, batch);
    }
    return result;
}

// Checks in a fixed order: session, version, device, then the player's record. The database lock
// is held throughout, so the session that was checked is the one that gets bound. Each refusal
// returns its own status, and a missing session gets no reply at all.
LoginResult GameService::login(const LoginRequest& request, bool with_snapshot) {
    LoginResult result;
    std::scoped_lock lock(db_.mutex());
    // Who is speaking comes first: a connection that names no account with a login session is
    // answered nothing at all, not even about its version.
    const std::int64_t now_seconds = unix_seconds(clock_.utc_now());
    const auto check = storage::check_realtime_login(db_, request.email, request.peer_address,
                                                     request.device_id, now_seconds);
    const auto& account = check.account;
    if (!account || check.session != storage::RealtimeSessionCheck::Accepted) {
        result.status = LoginResult::Status::NoSession;
        return result;
    }
    const auto versions = storage::accepted_realtime_versions(db_);
    // The version must equal one of the accepted strings exactly; there is no ordering or range.
    if (std::find(versions.begin(), versions.end(), request.version) == versions.end()) {
        result.status = LoginResult::Status::VersionRefused;
        result.replies.push_back(empty_message(Tag::VERSION_MISSMATCH));
        return result;
    }
    std::uint64_t batch = 0;
    {
        // Opened before the transaction so that the writes inside join the batch, and closed
        // before the replies are stamped below.
        const BatchScope scope(db_, batched_);
        batch = scope.batch();
        result = db_.transaction([&] {
            LoginResult outcome;
            const auto now = clock_.utc_now();
            SeasonStore seasons(db_);
            const auto season = seasons.current(now);
            // A failed claim ends the login with a DEVICE_ID reply, before the record is loaded or
            // the session bound.
            if (!seasons.claim_device(season.id, request.device_id, account->id)) {
                outcome.status = LoginResult::Status::DeviceTaken;
                outcome.replies.push_back(empty_message(Tag::DEVICE_ID));
                return outcome;
            }
            auto player = players_.acquire(account->id);
            if (!player) {
                outcome.status = LoginResult::Status::NoSession;
                return outcome;
            }
            // Bound after the device and the record have both been obtained, so a login refused
            // for either binds nothing.
            storage::bind_realtime_session(db_, account->id, request.device_id, now_seconds);
            auto [snapshot, record_batch] =
                players_.change(*player, now, [&](PlayerRecord& record) {
                    // A boost that has run out is reported as 0, which tells the connection that
                    // there is no end to announce.
                    outcome.video_boost_until_ticks =
                        video_boost_active(record, now) ? record.video_boost_until_ticks : 0;
                    // SET_NAME gets the full player data. RECONNECT_ME is accepted without a
                    // reply.
                    return with_snapshot ? std::optional(player_data(record, now, kPriceIncrease))
                                         : std::nullopt;
                });
            // The record may go into a later batch than the login's other writes; the reply must
            // wait for the later of the two.
            batch = std::max(batch, record_batch);
            if (snapshot) {
                outcome.replies.push_back(std::move(*snapshot));
            }
            outcome.status = LoginResult::Status::Accepted;
            outcome.account_id = account->id;
            outcome.player = std::move(player);
            return outcome;
        });
    }
    for (auto& reply : result.replies) {
        if (batched_) {
            reply.durable_after = batch;
        }
    }
    if (!batched_) {
        db_.commit_group();
    }
    return result;
}

// Credits one batch of taps if the day has batches left and enough time has passed since the last
// credited one. A batch that comes too early changes nothing but is still answered with the
// record's present figures.
Outgoing GameService::click(PlayerState& player) {
    return with_record(player, [](PlayerRecord& record, platform::UtcTime now) {
        const std::int64_t at = unix_ticks(now);
        // 0.8 seconds is 8,000,000 ticks.
        const auto spacing = static_cast<std::int64_t>(kMinSecondsBetweenBatches * kTicksPerSecond);
        if (record.clicks_remaining > 0 && at - record.last_click_ticks >= spacing) {
            const double credit = tap_credit(record, now);
            record.gems += credit;
            // Both totals grow here, but a purchase lowers gems alone, so spending does not cost a
            // player rank.
            record.season_gems += credit;
            record.clicks_remaining -= 1;
            // Moves on a credited batch alone, so batches that come too early do not lengthen the
            // wait.
            record.last_click_ticks = at;
        }
        return click_reply(record, now);
    });
}

Outgoing GameService::fetch_update(PlayerState& player) {
    const auto now = clock_.utc_now();
    // Copies the record out instead of building the reply inside the change. The rank may need the
    // database lock, which must not be taken while the record is being changed.
    auto [record, batch] = players_.change(player, now, [](PlayerRecord& r) { return r; });
    // The rank places this record's score, as it stands in memory, among the others' on the
    // board as last built (the one RANKINGS serves). While another request builds the season's
    // first board, one count over the stored scores answers the same.
    std::int32_t rank = 0;
    if (const auto board = live_board_.try_get()) {
        rank = board->rank_for(record.account_id, record.season_gems);
    } else {
        std::scoped_lock lock(db_.mutex());
        rank = SeasonStore(db_).rank_for(record.account_id, record.season_gems);
    }
    auto reply = update_reply(record, now, rank);
    settle(reply, batch);
    return reply;
}

// A malformed or unknown code gets no reply. A purchase that is refused for another reason is
// answered with the unchanged count, so the client can correct its display.
std::optional<Outgoing> GameService::buy(PlayerState& player, const std::string& code,
                                         std::optional<std::int32_t> bulk_units) {
    const auto purchase = parse_purchase_code(code);
    if (!purchase) {
        return std::nullopt;
    }
    const Item item = purchase->item;
    const std::string counter = item.kind + std::to_string(item.number);
    return with_record(player, [&](PlayerRecord& record, platform::UtcTime now) {
        // A reference into the record, so adding units below changes the stored count and the
        // reply carries the new one.
        std::int32_t& owned =
            item.kind == 'c' ? record.goblin(item.number) : record.upgrade(item.number);
        const bool allowed = item.required_goblin == 0 || record.goblin(item.required_goblin) > 0;
        // BUY carries one-unit and five-unit codes, BUY_ALL the bulk code with its count.
        const bool bulk = purchase->variant == 'c';
        if (allowed && bulk == bulk_units.has_value()) {
            int units = 0;
            double price = 0.0;
            if (purchase->variant == 'a') {
                units = 1;
                // The single price is rounded down while the five-unit and bulk prices are not:
                // the third c1 costs 12 and not 12.1.
                price = std::floor(next_unit_price(item.base_price, owned));
            } else if (purchase->variant == 'b') {
                units = 5;
                price = five_unit_price(item.base_price, owned);
            } else if (*bulk_units >= 1) {
                const auto affordable =
                    bulk_purchase(item.base_price, owned, record.gems, *bulk_units);
                units = affordable.units;
                price = affordable.total;
            }
            // This check also covers bulk purchases, since bulk_purchase() reports one unit even
            // when the gems do not reach for it. A bulk count below 1 leaves units at 0 and buys
            // nothing.
            if (units > 0 && record.gems >= price) {
                record.gems -= price;
                owned += units;
            }
        }
        return buy_reply(record, now, counter, owned);
    });
}

// Credits one watched advert and returns whether it counted. It works in three stages, each taking
// its lock separately: read the limits, change the record, then add to the daily tally.
bool GameService::advert_completed(PlayerState& player, const std::string& network,
                                   std::int32_t amount) {
    if (amount < 1) {
        return false;
    }
    const bool video = network == "video";
    const AudioNetwork* audio = video ? nullptr : audio_network(network);
    if (!video && audio == nullptr) {
        return false;
    }
    // The allowances are read first: the database is never taken under the player's lock.
    int max_video = 0;
    int max_audio = 0;
    int allowance = 0;
    {
        std::scoped_lock lock(db_.mutex());
        max_video = read_int_setting(db_, storage::setting::kMaxVideo);
        max_audio = read_int_setting(db_, storage::setting::kMaxAudio);
        allowance = audio != nullptr ? read_int_setting(db_, audio->allowance_key) : 0;
    }
    std::int64_t day = 0;
    const bool counted = with_record(player, [&](PlayerRecord& record, platform::UtcTime now) {
        const std::int64_t at = unix_ticks(now);
        // Picks the time kept for this network, so adverts of different networks do not block one
        // another. Zero means that none has been credited yet; otherwise 50,000,000 ticks must lie
        // between two.
        std::int64_t& last = record.*(video ? &PlayerRecord::last_video_ticks : audio->last_ticks);
        if (last != 0 && at - last < kMinTicksBetweenAdverts) {
            return false;
        }
        if (video) {
            if (record.video >= max_video) {
                return false;
            }
            record.video += 1;
            record.upgrade(18) += advert_boost(record.video, record.pickaxe(28), 4);
            record.last_ad_timestamp = round_trip_text(now);
        } else {
            // Videos use up the shared audio limit too: with a limit of 10, 6 audio adverts and 4
            // videos leave no room. The network's own allowance is checked as well.
            if (record.audio + record.video >= max_audio || record.*audio->count >= allowance) {
                return false;
            }
            record.audio += 1;
            record.*audio->count += 1;
            record.upgrade(18) += advert_boost(record.audio, record.pickaxe(28), 2);
            record.last_audio_timestamp = round_trip_text(now);
        }
        // Set after the limits have passed, so a refused advert does not start a new five-second
        // wait.
        last = at;
        record.ads_this_week += 1;
        record.last_advert_ticks = at;
        // Copied out so that the tally goes under the same day as the record's counters, even if
        // midnight passes in between.
        day = record.day;
        return true;
    });
    if (counted) {
        std::scoped_lock lock(db_.mutex());
        const BatchScope scope(db_, batched_);
        // The first advert of an account, day and network inserts a row with count 1; later ones
        // add 1 to that row.
        auto tally = db_.prepare(
            "INSERT INTO advert_completions(account_id, day, network, count) VALUES(?, ?, ?, 1)"
            " ON CONFLICT(account_id, day, network)"
            " DO UPDATE SET count = advert_completions.count + 1");
        tally.bind(1, player.account_id()).bind(2, day).bind(3, network);
        tally.execute();
    }
    return counted;
}

// Spends one earned boost: with three videos watched and two boosts used, one more can start.
// Inside the change 0 stands for no boost, and it becomes an empty result at the end.
std::optional<std::int64_t> GameService::start_video_boost(PlayerState& player) {
    const auto started = with_record(player, [](PlayerRecord& record, platform::UtcTime now) {
        // Each video watched today earns one boost. A boost started while one runs starts the
        // hour again and counts as the week's advert, as the client counts it.
        if (record.video_boosts >= record.video) {
            return std::int64_t{0};
        }
        record.video_boosts += 1;
        // The end lies 36,000,000,000 ticks after now.
        record.video_boost_until_ticks =
            unix_ticks(now) + static_cast<std::int64_t>(kVideoBoostSeconds) * kTicksPerSecond;
        record.ads_this_week += 1;
        return record.video_boost_until_ticks;
    });
    if (started == 0) {
        return std::nullopt;
    }
    return started;
}

// An empty result means that the board is not ready, and the dispatcher then asks for the message
// to be handled again.
std::optional<Outgoing> GameService::rankings(const PlayerState& player) {
    const auto board = live_board_.try_get();
    if (!board) {
        return std::nullopt;
    }
    Outgoing reply{Tag::RANKINGS, {}};
    // The frame is already complete, so the reply's own body stays empty.
    reply.prebuilt = board->frame_for(player.account_id());
    return reply;
}

std::optional<Outgoing> GameService::previous_rankings() {
    const auto board = previous_board_.try_get();
    if (!board) {
        return std::nullopt;
    }
    Outgoing reply{Tag::PREVIOUS_RANKINGS, {}};
    // The empty list means that no bytes differ by player, so the shared frame goes out as it is.
    reply.prebuilt = OutFrame::shared(*board, {});
    return reply;
}

Outgoing GameService::enj_balance(PlayerState& player) {
    return with_record(player, [](PlayerRecord& record, platform::UtcTime) {
        return enj_reply(record.enj_balance);
    });
}

// 0 puts the pickaxe away. A number out of range, or a pickaxe the player does not own, leaves the
// active one in place, and the reply names whichever is active afterwards. The range is tested
// before the lookup, so pickaxe() is not called with a number outside 1 to 28.
Outgoing GameService::equip(PlayerState& player, std::int32_t pickaxe) {
    return with_record(player, [&](PlayerRecord& record, platform::UtcTime) {
        if (pickaxe == 0 || (pickaxe >= 1 && pickaxe <= 28 && record.pickaxe(pickaxe) > 0)) {
            record.p_active = pickaxe;
        }
        return axe_reply(record.p_active);
    });
}

bool GameService::delete_account(std::int64_t account_id) {
    std::scoped_lock lock(db_.mutex());
    return db_.transaction([&] {
        // Taken first, so that without an open window no data is touched. The check, the deletion
        // and the removal from the player store run under one hold of the lock.
        if (!storage::take_deletion_window(db_, account_id, unix_seconds(clock_.utc_now()))) {
            return false;
        }
        storage::delete_account(db_, account_id);
        players_.forget(account_id);
        return true;
    });
}

void GameService::touch_session(std::int64_t account_id) {
    std::scoped_lock lock(db_.mutex());
    // Rides in the current group of writes; no reply waits for it.
    const BatchScope scope(db_, batched_);
    storage::touch_session(db_, account_id, unix_seconds(clock_.utc_now()));
}

// Lists the undelivered prizes, lowest id first. They are copied out, so the caller can deliver
// them without holding the database lock. A prize keeps coming back until mark_delivered() is
// called for it.
std::vector<GameService::PendingPrize> GameService::pending_prizes() {
    std::scoped_lock lock(db_.mutex());
    auto statement = db_.prepare(
        "SELECT id, account_id, name FROM nft_prizes WHERE delivered_at IS NULL ORDER BY id");
    std::vector<PendingPrize> prizes;
    while (statement.step()) {
        prizes.push_back(
            {statement.column_int64(0), statement.column_int64(1), statement.column_text(2)});
    }
    return prizes;
}

void GameService::mark_delivered(std::int64_t prize_id) {
    std::scoped_lock lock(db_.mutex());
    auto statement = db_.prepare("UPDATE nft_prizes SET delivered_at = ? WHERE id = ?");
    // Any value here takes the prize off the pending list, which looks for a null time.
    statement.bind(1, unix_seconds(clock_.utc_now())).bind(2, prize_id);
    statement.execute();
}

void GameService::release_unused_players() {
    std::scoped_lock lock(db_.mutex());
    players_.release_unused();
}

int GameService::inactivity_seconds() {
    // The setting is read from the database on each call, so a changed value applies from the next
    // call.
    std::scoped_lock lock(db_.mutex());
    return read_int_setting(db_, storage::setting::kInactivitySeconds);
}

}  // namespace devserver::realtime
