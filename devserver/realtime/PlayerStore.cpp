/*
 * Moves player records between memory and the players table, and folds together two changes made
 * to the same record. One column list, built once, yields the SQL text and drives the loops that
 * read, bind and merge, so a value's place in that list is also its place in a statement. Records
 * that differ only in what taps change take narrower updates, either one row at a time or a whole
 * batch in one PostgreSQL statement that skips rows changed meanwhile. The merge works on memory
 * alone and compares both sides with the record as this process last knew it.
 */
#include "devserver/realtime/PlayerStore.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace devserver::realtime {
namespace {

// One stored value of the record: its column and where it lives in the record.
using Member = std::variant<double PlayerRecord::*, std::int32_t PlayerRecord::*,
                            std::int64_t PlayerRecord::*, std::string PlayerRecord::*>;

// A counter column: kind (c, u, m, p) and number, read and written through the record's arrays.
struct CounterColumn {
    std::string name;
    char kind;
    // Counts from 0 whatever number the name starts at: column u2 has index 0, u24 has index 22.
    int index;  // into the array of that kind
};

// The order is the contract: scalars first, then counters, in the SQL strings and in each loop
// that reads or binds. A loop that walked them differently would put values into the wrong
// columns.
struct Columns {
    std::vector<std::pair<std::string, Member>> scalars;
    std::vector<CounterColumn> counters;
    std::string select_sql;
    std::string lock_sql;
    std::string update_sql;
};

// Record is deduced as const or not, so one function gives a writable reference for loading and
// merging and a read-only one for saving. An index beyond the array throws from at().
template <class Record>
auto& counter_of(Record& record, const CounterColumn& column) {
    const auto i = static_cast<std::size_t>(column.index);
    switch (column.kind) {
        case 'c':
            return record.goblins.at(i);
        case 'u':
            return record.upgrades.at(i);
        case 'm':
            return record.markers.at(i);
        default:
            return record.pickaxes.at(i);
    }
}

const Columns& columns() {
    // Built by the first caller, under the language's guarantee that a local static is initialised
    // once even with several threads; afterwards it is only read.
    static const Columns table = [] {
        Columns c;
        c.scalars = {
            {"gems", &PlayerRecord::gems},
            {"enj_balance", &PlayerRecord::enj_balance},
            {"prize", &PlayerRecord::prize},
            {"season_gems", &PlayerRecord::season_gems},
            {"vyx", &PlayerRecord::vyx},
            {"dragon_power", &PlayerRecord::dragon_power},
            {"clicks_remaining", &PlayerRecord::clicks_remaining},
            {"p_active", &PlayerRecord::p_active},
            {"audio", &PlayerRecord::audio},
            {"video", &PlayerRecord::video},
            {"video_boosts", &PlayerRecord::video_boosts},
            {"rectaudio", &PlayerRecord::rectaudio},
            {"iconaudio", &PlayerRecord::iconaudio},
            {"sceneaudio", &PlayerRecord::sceneaudio},
            {"ads_this_week", &PlayerRecord::ads_this_week},
            {"enj_wallet", &PlayerRecord::enj_wallet},
            {"last_ad_timestamp", &PlayerRecord::last_ad_timestamp},
            {"last_audio_timestamp", &PlayerRecord::last_audio_timestamp},
            {"last_click_ticks", &PlayerRecord::last_click_ticks},
            {"last_advert_ticks", &PlayerRecord::last_advert_ticks},
            {"last_rectaudio_ticks", &PlayerRecord::last_rectaudio_ticks},
            {"last_iconaudio_ticks", &PlayerRecord::last_iconaudio_ticks},
            {"last_sceneaudio_ticks", &PlayerRecord::last_sceneaudio_ticks},
            {"last_video_ticks", &PlayerRecord::last_video_ticks},
            {"video_boost_until_ticks", &PlayerRecord::video_boost_until_ticks},
            {"accrued_at_ticks", &PlayerRecord::accrued_at_ticks},
            {"day", &PlayerRecord::day},
        };
        const auto add_counters = [&](char kind, int first, int count) {
            for (int i = 0; i < count; ++i) {
                c.counters.push_back({kind + std::to_string(first + i), kind, i});
            }
        };
        // The counts must equal the array sizes in PlayerRecord: a larger one makes at() throw, a
        // smaller one leaves the last counters neither loaded nor saved.
        add_counters('c', 1, 19);
        add_counters('u', 2, 23);
        add_counters('m', 1, 20);
        add_counters('p', 1, 28);

        std::string names;
        std::string assignments;
        const auto add = [&](const std::string& name) {
            if (!names.empty()) {
                names += ", ";
                assignments += ", ";
            }
            // The reads join accounts, so their columns carry the alias p; the targets of SET in
            // the update must stand without one. Two columns give "p.gems, p.enj_balance" and
            // "gems = ?, enj_balance = ?".
            names += "p." + name;
            assignments += name + " = ?";
        };
        for (const auto& [name, member] : c.scalars) {
            add(name);
        }
        for (const auto& counter : c.counters) {
            add(counter.name);
        }
        c.select_sql = "SELECT a.display_name, " + names +
                       " FROM players p JOIN accounts a ON a.id = p.account_id"
                       " WHERE p.account_id = ?";
        // The id comes first here, which moves display_name to column 1 and the values to column 2
        // onwards. The ascending order is what lock_and_fold relies on when it walks rows and
        // states side by side. Only the players rows are locked, not the joined accounts.
        c.lock_sql = "SELECT p.account_id, a.display_name, " + names +
                     " FROM players p JOIN accounts a ON a.id = p.account_id"
                     " WHERE p.account_id = ANY(CAST(? AS BIGINT[]))"
                     " ORDER BY p.account_id FOR UPDATE OF p";
        // 27 scalars and 90 counters take placeholders 1 to 117, so the account id is number 118.
        c.update_sql = "UPDATE players SET " + assignments + " WHERE account_id = ?";
        return c;
    }();
    return table;
}

}  // namespace

std::optional<PlayerRecord> PlayerStore::load(std::int64_t account_id) {
    if (auto record = select(account_id)) {
        return record;
    }
    // The account's first use makes its empty record (nothing when there is no account); every
    // later load is a read alone.
    auto create =
        db_.prepare(db_.dialect("INSERT OR IGNORE INTO players(account_id)"
                                " SELECT id FROM accounts WHERE id = ?",
                                "INSERT INTO players(account_id)"
                                " SELECT id FROM accounts WHERE id = ? ON CONFLICT DO NOTHING"));
    create.bind(1, account_id);
    // Another writer may have made the row since the select above; the insert then does nothing,
    // and the select below reads that writer's row.
    create.execute();
    return select(account_id);
}

// Unlike load, never makes a row: an empty result tells PlayerStates that the record is gone, and
// it drops the state.
std::optional<PlayerRecord> PlayerStore::load_existing(std::int64_t account_id) {
    return select(account_id);
}

std::optional<PlayerRecord> PlayerStore::select(std::int64_t account_id) {
    auto select = db_.prepare(columns().select_sql);
    select.bind(1, account_id);
    if (!select.step()) {
        return std::nullopt;
    }
    return read_row(select, account_id, 0);
}

void PlayerStore::lock(std::int64_t account_id) {
    // SQLite has no row locks and admits one writer at a time. On PostgreSQL the lock lasts until
    // the surrounding transaction ends, so the caller needs one open.
    if (db_.backend() == storage::Backend::Sqlite) {
        return;
    }
    auto lock = db_.prepare("SELECT 1 FROM players WHERE account_id = ? FOR UPDATE");
    lock.bind(1, account_id);
    lock.execute();
}

// For PostgreSQL only. Ids 12 and 40 are bound as the single text "{12,40}", so the statement
// stays the same for any number of them. Ids without a record are left out of the result, which
// can therefore be shorter than the input; no ids give "{}" and no rows.
std::vector<PlayerRecord> PlayerStore::lock_and_load(std::span<const std::int64_t> ids) {
    std::string list = "{";
    for (const auto id : ids) {
        if (list.size() > 1) {
            list += ',';
        }
        list += std::to_string(id);
    }
    list += '}';
    auto select = db_.prepare(columns().lock_sql);
    select.bind(1, list);
    std::vector<PlayerRecord> records;
    records.reserve(ids.size());
    while (select.step()) {
        records.push_back(read_row(select, select.column_int64(0), 1));
    }
    return records;
}

// The parameter first is the column of display_name: 0 for the plain select, 1 where the id
// precedes it. The values follow from the next column on.
PlayerRecord PlayerStore::read_row(const storage::Database::Statement& row, std::int64_t account_id,
                                   int first) {
    const Columns& table = columns();
    PlayerRecord record;
    record.account_id = account_id;
    record.display_name = row.column_text(first);
    int column = first + 1;
    for (const auto& [name, member] : table.scalars) {
        std::visit(
            [&](auto pointer) {
                using T = std::remove_reference_t<decltype(record.*pointer)>;
                if constexpr (std::is_same_v<T, double>) {
                    record.*pointer = row.column_double(column);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    record.*pointer = row.column_text(column);
                } else {
                    // Serves both integer widths: the column is read as 64 bits and cast to the
                    // member's own type.
                    record.*pointer = static_cast<T>(row.column_int64(column));
                }
            },
            member);
        ++column;
    }
    for (const auto& counter : table.counters) {
        counter_of(record, counter) = row.column_int(column++);
    }
    return record;
}

// Writes every listed column, changed or not, and does not look at what the row holds now. Changes
// by others must have been folded into the record before, or they are overwritten. The display
// name is not written, as it belongs to the account.
void PlayerStore::save(const PlayerRecord& record) {
    const Columns& table = columns();
    auto update = db_.prepare(table.update_sql);
    const PlayerRecord& values = record;
    int index = 1;
    for (const auto& [name, member] : table.scalars) {
        std::visit(
            [&](auto pointer) {
                using T = std::remove_cvref_t<decltype(values.*pointer)>;
                if constexpr (std::is_same_v<T, std::int32_t>) {
                    update.bind(index, std::int64_t{values.*pointer});
                } else {
                    update.bind(index, values.*pointer);
                }
            },
            member);
        ++index;
    }
    for (const auto& counter : table.counters) {
        update.bind(index++, std::int64_t{counter_of(values, counter)});
    }
    update.bind(index, record.account_id);
    update.execute();
}

}  // namespace devserver::realtime

namespace devserver::realtime {
namespace {

// What a tap batch changes; everything else of a record stays as it was.
void copy_tap_values(PlayerRecord& to, const PlayerRecord& from) {
    // These five must match the columns set in save_tap_values and save_changes. A value copied
    // here but missing there would still count as a tap value, and its change would never reach
    // the database.
    to.gems = from.gems;
    to.season_gems = from.season_gems;
    to.clicks_remaining = from.clicks_remaining;
    to.last_click_ticks = from.last_click_ticks;
    to.accrued_at_ticks = from.accrued_at_ticks;
}

// A three-way merge of one value. With base 100, mine 130 and theirs 90, an additive value becomes
// 90 + 30 = 120, keeping both changes. Where both sides changed a value that is not additive, mine
// stands.
template <class T>
void merge_value(T& mine, const T& base, const T& theirs, bool additive) {
    if (theirs == base) {
        return;  // not changed elsewhere: the record's own value stands
    }
    if (mine == base) {
        mine = theirs;
        return;
    }
    // Decided at compile time because strings come through here too and have no subtraction.
    if constexpr (std::is_arithmetic_v<T>) {
        if (additive) {
            mine = static_cast<T>(theirs + (mine - base));
        }
    }
}

}  // namespace

// Puts the record's tap values on a copy of the stored one; any difference left lies elsewhere.
// Equal records also give true, so before_commit tests for equality separately.
bool PlayerStore::only_tap_values_differ(const PlayerRecord& record, const PlayerRecord& stored) {
    PlayerRecord others = stored;
    copy_tap_values(others, record);
    return others == record;
}

// List 0 holds the ids, 1 to 5 the new values, 6 to 10 the values last stored; unnest lines them
// up again as rows. The result names the rows that were written.
std::vector<std::int64_t> PlayerStore::save_tap_values(std::span<const TapWrite> writes) {
    // Arrays as PostgreSQL writes them; numbers in their shortest exact form.
    constexpr int kLists = 11;
    std::array<std::string, kLists> lists;
    lists.fill("{");
    const auto add = [](std::string& list, auto value) {
        if (list.size() > 1) {
            list += ',';
        }
        if constexpr (std::is_floating_point_v<decltype(value)>) {
            if (!std::isfinite(value)) {
                list += std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
                return;
            }
        }
        // Long enough for any 64-bit integer (20 characters) or shortest double (24). The exact
        // form matters: a rounded old value would not equal the column, and the row would be
        // passed over.
        char buffer[32];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
        list.append(buffer, error == std::errc{} ? end : buffer);
    };
    const auto add_tap_values = [&](std::size_t first, const PlayerRecord& record) {
        add(lists[first], record.gems);
        add(lists[first + 1], record.season_gems);
        add(lists[first + 2], std::int64_t{record.clicks_remaining});
        add(lists[first + 3], record.last_click_ticks);
        add(lists[first + 4], record.accrued_at_ticks);
    };
    for (const auto& write : writes) {
        add(lists[0], write.record->account_id);
        add_tap_values(1, *write.record);
        add_tap_values(6, *write.stored);
    }
    for (auto& list : lists) {
        list += '}';
    }
    // If gems were stored as 10 and are now 12, a row still at 10 becomes 12. If someone else made
    // it 50, nothing matches and the id is not returned; before_commit then locks that row and
    // merges to 50 + 2 = 52.
    auto update = db_.prepare(
        "UPDATE players AS p SET gems = v.gems, season_gems = v.season_gems,"
        " clicks_remaining = v.clicks, last_click_ticks = v.click_ticks,"
        " accrued_at_ticks = v.accrued_ticks"
        " FROM unnest(CAST(? AS BIGINT[]), CAST(? AS DOUBLE PRECISION[]),"
        " CAST(? AS DOUBLE PRECISION[]), CAST(? AS BIGINT[]), CAST(? AS BIGINT[]),"
        " CAST(? AS BIGINT[]), CAST(? AS DOUBLE PRECISION[]), CAST(? AS DOUBLE PRECISION[]),"
        " CAST(? AS BIGINT[]), CAST(? AS BIGINT[]), CAST(? AS BIGINT[]))"
        " AS v(id, gems, season_gems, clicks, click_ticks, accrued_ticks, was_gems,"
        " was_season_gems, was_clicks, was_click_ticks, was_accrued_ticks)"
        " WHERE p.account_id = v.id AND p.gems = v.was_gems"
        " AND p.season_gems = v.was_season_gems AND p.clicks_remaining = v.was_clicks"
        " AND p.last_click_ticks = v.was_click_ticks"
        " AND p.accrued_at_ticks = v.was_accrued_ticks"
        " RETURNING p.account_id");
    for (int i = 0; i < kLists; ++i) {
        update.bind(i + 1, lists[static_cast<std::size_t>(i)]);
    }
    std::vector<std::int64_t> written;
    written.reserve(writes.size());
    // Rows come back in no promised order, so the caller sorts the ids before searching them.
    while (update.step()) {
        written.push_back(update.column_int64(0));
    }
    return written;
}

// Neither branch checks the row's present values, so the caller folds in others' changes first.
// The narrow update leaves the other columns out of the statement.
void PlayerStore::save_changes(const PlayerRecord& record, const PlayerRecord& stored) {
    if (!only_tap_values_differ(record, stored)) {
        save(record);
        return;
    }
    auto update = db_.prepare(
        "UPDATE players SET gems = ?, season_gems = ?, clicks_remaining = ?,"
        " last_click_ticks = ?, accrued_at_ticks = ? WHERE account_id = ?");
    update.bind(1, record.gems)
        .bind(2, record.season_gems)
        .bind(3, std::int64_t{record.clicks_remaining})
        .bind(4, record.last_click_ticks)
        .bind(5, record.accrued_at_ticks)
        .bind(6, record.account_id);
    update.execute();
}

// Changes mine in place; the caller holds the player's lock and must then make theirs the new
// stored record. With the old base kept, the next merge would add the same difference a second
// time.
void merge_change_from_elsewhere(PlayerRecord& mine, const PlayerRecord& base,
                                 const PlayerRecord& theirs) {
    const Columns& table = columns();
    for (const auto& [name, member] : table.scalars) {
        std::visit(
            [&](auto pointer) {
                using T = std::remove_reference_t<decltype(mine.*pointer)>;
                // Amounts and counts add up; the equipped pickaxe is a choice, not a count.
                const bool additive = (std::is_same_v<T, double> ||
                                       std::is_same_v<T, std::int32_t>)&&Member(pointer) !=
                                      Member(&PlayerRecord::p_active);
                // Ticks and texts are not additive, since a sum of two instants means nothing. The
                // pointers are compared as Member because their types differ from one
                // instantiation to the next; different alternatives simply compare unequal.
                merge_value(mine.*pointer, base.*pointer, theirs.*pointer, additive);
            },
            member);
    }
    // A counter at 3, raised to 4 here and to 5 elsewhere, ends at 5 + 1 = 6.
    for (const auto& counter : table.counters) {
        merge_value(counter_of(mine, counter), counter_of(base, counter),
                    counter_of(theirs, counter), true);
    }
    // Taken without comparing: the name is only ever read from the account, so there is no change
    // of our own to keep.
    mine.display_name = theirs.display_name;
}

}  // namespace devserver::realtime
