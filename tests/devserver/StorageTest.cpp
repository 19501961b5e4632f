/*
 * Runs the storage, season and admin code against real databases and checks what the rows, return
 * values and exit codes say afterwards. Tests of the Storage fixture run once for SQLite and once
 * for PostgreSQL; reopening a name within a test reaches the same data, which is how the migration
 * tests work. Tests that need admin commands go through AdminBench, which joins a database, a
 * manual clock and captured output. They run commands while not holding the database mutex and
 * lock it for their own reads. Times are passed in as plain numbers, so no test waits for a real
 * clock.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "PostgresServer.h"
#include "devserver/admin/AdminCommands.h"
#include "devserver/realtime/PlayerStore.h"
#include "devserver/realtime/SeasonStore.h"
#include "devserver/storage/Accounts.h"
#include "devserver/storage/Database.h"
#include "devserver/storage/Passwords.h"
#include "devserver/storage/ServerSettings.h"
#include "platform/time/Clock.h"
#include "support/TempDir.h"

namespace devserver {
namespace {

using platform::testing::TempDir;
using storage::Database;

// Gives the first column of the first row, or -1 when the query yields no row, so that a missing
// row can't pass for a count of 0.
int count_rows(Database& db, const char* sql) {
    auto statement = db.prepare(sql);
    return statement.step() ? statement.column_int(0) : -1;
}

// A fresh database with the core tables, a clock on a fixed day, and the admin commands writing to
// captured streams. Tests check `db` before running anything.
struct AdminBench {
    // The context is filled only when the database opened, because it needs *db. The other members
    // are already built when this body runs, so handing them over here is sound.
    explicit AdminBench(const std::string& address)
        : db(Database::open(address, storage::core_migrations())) {
        if (db) {
            context.emplace(admin::AdminContext{*db, clock, out, err});
        }
    }
    // Needs a filled context: with a null db the optional is empty and dereferencing it is
    // undefined, hence the ASSERT_NE on db at the start of each test that uses the bench.
    int run(const std::vector<std::string>& args) {
        return admin::run_admin_command(*context, commands, args);
    }

    // Declared before context so that it is destroyed after it; the same holds for the clock and
    // the two streams.
    std::unique_ptr<Database> db;
    // The seconds are Tuesday 2026-03-03, 12:00 UTC, times 10,000,000 for ticks of 100 ns. That
    // instant already belongs to the season ending a week later, as the EndOnTuesdayNoonUtc cases
    // show.
    platform::ManualClock clock{realtime::from_unix_ticks(1'772'539'200LL * 10'000'000)};
    std::ostringstream out;
    std::ostringstream err;
    std::optional<admin::AdminContext> context;
    const std::vector<admin::AdminCommand> commands = admin::core_admin_commands();
};

// One admin command line and the exit code it must give.
struct CommandCase {
    std::vector<std::string> args;
    int code;
};

// The storage suite runs on each back end: SQLite files in a temporary folder, and databases
// of a throwaway PostgreSQL server (skipped, saying why, when its programs are not installed).
class Storage : public ::testing::TestWithParam<storage::Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == storage::Backend::Postgres) {
            DELVORA_SKIP_OR_FAIL_WITHOUT_POSTGRES();
        }
    }
    // The same name gives the same database within a test.
    std::string address(const std::string& name) {
        // The address is made on the first request and remembered, so a second open() of "m.db"
        // meets the data the first one left. A failure to make one is remembered too, as an empty
        // string.
        auto found = addresses_.find(name);
        if (found == addresses_.end()) {
            const auto made = testing::database_address(GetParam(), dir_.path().string(), name);
            found = addresses_.emplace(name, made.value_or("")).first;
        }
        return found->second;
    }
    std::unique_ptr<Database> open(const std::string& name,
                                   std::vector<storage::Migration> migrations) {
        return Database::open(address(name), std::move(migrations));
    }
    [[nodiscard]] bool on_sqlite() const { return GetParam() == storage::Backend::Sqlite; }

  private:
    TempDir dir_;
    // GoogleTest builds a new fixture for each test, so this map and the folder start empty and
    // two tests may both use a name such as "a.db".
    std::map<std::string, std::string> addresses_;
};

INSTANTIATE_TEST_SUITE_P(EachBackEnd, Storage,
                         ::testing::Values(storage::Backend::Sqlite, storage::Backend::Postgres),
                         [](const auto& info) {
                             // Names the runs by back end rather than by index, as in
                             // EachBackEnd/Storage.BoundTextIsDataNotSql/Sqlite, which a test
                             // filter can pick out.
                             return info.param == storage::Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST_P(Storage, MigrationsApplyOnceAndInOrder) {
    const storage::Migration first{1, "t", "CREATE TABLE t(x INTEGER);"};
    // Depends on the table that version 1 creates, so running the two in the wrong order would
    // fail. The row it inserts also counts how often it ran.
    const storage::Migration second{2, "u", "INSERT INTO t VALUES(7);"};
    {
        auto db = open("m.db", {second, first});  // order given: sorted
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->schema_version(), 2);
        EXPECT_EQ(count_rows(*db, "SELECT COUNT(*) FROM t"), 1);
    }
    {
        // A second run of version 2 would leave two rows here, and a second run of version 1 would
        // fail on the existing table.
        auto db = open("m.db", {first, second});
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(count_rows(*db, "SELECT COUNT(*) FROM t"), 1) << "applied only once";
        if (on_sqlite()) {
            auto mode = db->prepare("PRAGMA journal_mode");
            ASSERT_TRUE(mode.step());
            EXPECT_EQ(mode.column_text(0), "wal");
        }
    }
    {
        // The first statement is valid and the second is not, so this shows that a migration is
        // undone as a whole: the row with 8 must vanish and the version must stay 2. The failed
        // open gives nullptr, yet the database still opens with the older list.
        const storage::Migration broken{3, "broken", "INSERT INTO t VALUES(8); NOT SQL;"};
        EXPECT_EQ(open("m.db", {first, second, broken}), nullptr);
        auto db = open("m.db", {first, second});
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->schema_version(), 2);
        EXPECT_EQ(count_rows(*db, "SELECT COUNT(*) FROM t"), 1) << "the failed one left nothing";
    }
}

TEST_P(Storage, TransactionsRollBackOnExceptionAndNest) {
    auto db = open("t.db", {{1, "t", "CREATE TABLE t(x INTEGER UNIQUE);"}});
    ASSERT_NE(db, nullptr);
    std::scoped_lock lock(db->mutex());
    // The exception must both undo the insert and come out of transaction() to the caller;
    // swallowing it would hide the failure.
    EXPECT_THROW(db->transaction([&] {
        db->exec("INSERT INTO t VALUES(1);");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(count_rows(*db, "SELECT COUNT(*) FROM t"), 0);

    // The inner exception is caught inside the outer body, so the outer transaction ends normally
    // and commits. Only the insert of 2 is undone: the table keeps the row with 1, and the count
    // is 1.
    db->transaction([&] {
        db->exec("INSERT INTO t VALUES(1);");
        try {
            db->transaction([&] {
                db->exec("INSERT INTO t VALUES(2);");
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error&) {
        }
    });
    EXPECT_EQ(count_rows(*db, "SELECT COUNT(*) FROM t"), 1) << "outer kept, inner rolled back";

    // The column is UNIQUE and already holds 1, so try_execute reports the conflict as false
    // instead of throwing. After reset() the same statement takes a new value, 3, and succeeds.
    auto duplicate = db->prepare("INSERT INTO t VALUES(?)");
    duplicate.bind(1, 1);
    EXPECT_FALSE(duplicate.try_execute());
    duplicate.reset();
    duplicate.bind(1, 3);
    EXPECT_TRUE(duplicate.try_execute());
    // Malformed SQL is an error rather than a false result. The check covers the whole expression,
    // so it holds whether prepare or execute throws.
    EXPECT_THROW(db->prepare("SELEKT 1").execute(), storage::DatabaseError);
}

TEST_P(Storage, BoundTextIsDataNotSql) {
    auto db = open("b.db", storage::core_migrations());
    ASSERT_NE(db, nullptr);
    std::scoped_lock lock(db->mutex());
    // Pasted into a quoted literal, this would close the quote and drop the accounts table. Stored
    // as email and display name, it must instead come back unchanged, which also proves that the
    // table is still there.
    const char* hostile = "x'); DROP TABLE accounts; --";
    ASSERT_EQ(storage::create_account(*db, hostile, hostile, "pw", 1).status,
              storage::CreateAccountStatus::Created);
    const auto found = storage::find_account_by_email(*db, hostile);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->display_name, hostile);
}

TEST(Passwords, HashesVerifyAndTokensCompare) {
    const auto hash = storage::hash_password("correct horse");
    ASSERT_FALSE(hash.empty());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(hash.find("correct horse"), std::string::npos);
    EXPECT_TRUE(storage::verify_password(hash, "correct horse"));
    EXPECT_FALSE(storage::verify_password(hash, "correct horse "));
    // A stored value that isn't a hash at all makes verification fail with false, not with an
    // exception.
    EXPECT_FALSE(storage::verify_password("not a hash", "x"));
    EXPECT_FALSE(storage::verify_password("", ""));

    const auto a = storage::new_session_token();
    const auto b = storage::new_session_token();
    // 64 hex digits carry 256 bits; the next check allows lower case only.
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
    EXPECT_TRUE(storage::tokens_equal(a, a));
    EXPECT_FALSE(storage::tokens_equal(a, b));
    // Tokens of different lengths are unequal, even when one is the tail of the other.
    EXPECT_FALSE(storage::tokens_equal(a, a.substr(1)));
    EXPECT_FALSE(storage::tokens_equal("", ""));
}

TEST_P(Storage, SessionsReplaceEachOtherAndGoWithTheAccount) {
    auto db = open("a.db", storage::core_migrations());
    ASSERT_NE(db, nullptr);
    std::scoped_lock lock(db->mutex());
    const auto made = storage::create_account(*db, "Ann@Example.org", "Ann", "pw", 1);
    ASSERT_EQ(made.status, storage::CreateAccountStatus::Created);
    // Emails and display names are unique without regard to case: this email differs from the
    // first account's only in its letters' case, and "ANN" below collides with "Ann" although its
    // email is new.
    EXPECT_EQ(storage::create_account(*db, "ann@example.ORG", "Other", "pw", 1).status,
              storage::CreateAccountStatus::EmailTaken);
    EXPECT_EQ(storage::create_account(*db, "b@example.org", "ANN", "pw", 1).status,
              storage::CreateAccountStatus::NameTaken);
    EXPECT_FALSE(storage::has_session(*db, made.id));
    // An account has one session at a time, so the second start puts an end to the first token: at
    // time 4 only the second one matches.
    const auto first = storage::start_session(*db, made.id, 2, "127.0.0.1");
    const auto second = storage::start_session(*db, made.id, 3, "127.0.0.1");
    EXPECT_FALSE(storage::session_matches(*db, made.id, first, 4));
    EXPECT_TRUE(storage::session_matches(*db, made.id, second, 4));
    EXPECT_FALSE(storage::session_matches(*db, made.id, "", 4));
    {
        // Reads the stored column directly to show that it holds a digest. The token can't be
        // found in it, and presenting the digest itself as a token fails as well.
        auto stored = db->prepare("SELECT token FROM sessions WHERE account_id = ?");
        stored.bind(1, made.id);
        ASSERT_TRUE(stored.step());
        const std::string kept = stored.column_text(0);
        EXPECT_EQ(kept.find(second), std::string::npos) << "the file keeps no token";
        EXPECT_FALSE(storage::session_matches(*db, made.id, kept, 4)) << "its digest opens nothing";
    }
    storage::delete_account(*db, made.id);
    EXPECT_FALSE(storage::has_session(*db, made.id));
    // The account's players row goes with it, not just its session.
    EXPECT_EQ(count_rows(*db, "SELECT COUNT(*) FROM players"), 0);
}

TEST(Database, EveryFolderMadeForTheFileIsPrivate) {
    TempDir dir;
    // Under this mask, folders made with default rights would come out as 0755, so 0700 can only
    // be the work of open() itself. The mask belongs to the whole process and is put back before
    // the first assertion that could leave the test.
    const mode_t old_mask = ::umask(022);
    auto db = Database::open(dir.path() / "a" / "b" / "dev.db", storage::core_migrations());
    ::umask(old_mask);
    ASSERT_NE(db, nullptr);
    for (const auto& folder : {dir.path() / "a", dir.path() / "a" / "b"}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        // The 0777 mask strips the file type bits from st_mode, leaving the permissions to
        // compare.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

TEST_P(Storage, IdsOfDeletedAccountsAreNeverGivenAgain) {
    // A database made before ids were kept apart: the rebuild keeps its rows and their records.
    auto earlier = storage::core_migrations();
    // Leaves out version 9 and later, so the first open makes a database at the earlier schema and
    // the second open, with the full list, has to upgrade one that already holds an account.
    std::erase_if(earlier, [](const storage::Migration& m) { return m.version >= 9; });
    std::int64_t kept_id = 0;
    {
        auto db = open("a.db", earlier);
        ASSERT_NE(db, nullptr);
        std::scoped_lock lock(db->mutex());
        kept_id = storage::create_account(*db, "ann@example.org", "Ann", "pw", 1).id;
    }
    auto db = open("a.db", storage::core_migrations());
    ASSERT_NE(db, nullptr);
    std::scoped_lock lock(db->mutex());
    EXPECT_EQ(count_rows(*db, "SELECT COUNT(*) FROM accounts"), 1);
    EXPECT_EQ(count_rows(*db, "SELECT COUNT(*) FROM players"), 1) << "records outlive the rebuild";
    std::int64_t last = kept_id;
    // Each round creates the highest id and deletes it again. If ids were taken as the highest
    // existing one plus one, with 1 kept, round one would give 2 and round two 2 again, and
    // EXPECT_GT would fail. The email and name, unlike the id, are free again after deletion.
    for (int round = 0; round < 3; ++round) {
        const auto made = storage::create_account(*db, "bo@example.org", "Bo", "pw", 1);
        ASSERT_EQ(made.status, storage::CreateAccountStatus::Created);
        EXPECT_GT(made.id, last) << "the highest id, deleted, is not given again";
        last = made.id;
        storage::delete_account(*db, made.id);
    }
    storage::delete_account(*db, kept_id);
    EXPECT_EQ(count_rows(*db, "SELECT COUNT(*) FROM players"), 0) << "deletion still cascades";
}

TEST_P(Storage, SessionsExpireBindToTheirAddressAndDeviceAndGateDeletion) {
    using Check = storage::RealtimeSessionCheck;
    constexpr std::int64_t kDay = 86'400;
    auto db = open("s.db", storage::core_migrations());
    ASSERT_NE(db, nullptr);
    std::scoped_lock lock(db->mutex());
    const auto id = storage::create_account(*db, "s@example.org", "S", "pw", 1).id;
    EXPECT_EQ(storage::check_realtime_session(*db, id, "127.0.0.1", "d", 10), Check::NoSession);
    // The login's one-query form agrees with the check in every case below.
    const auto login_check = [&](const char* peer, const char* device, std::int64_t at) {
        // Finds the account by email and checks its session in one call. The account must be found
        // whatever the session's state, so an expired session is told apart from an unknown email.
        const auto check = storage::check_realtime_login(*db, "s@example.org", peer, device, at);
        EXPECT_TRUE(check.account && check.account->id == id);
        return check.session;
    };
    EXPECT_EQ(login_check("127.0.0.1", "d", 10), Check::NoSession);
    EXPECT_FALSE(storage::check_realtime_login(*db, "nobody@example.org", "127.0.0.1", "d", 10)
                     .account.has_value());
    const auto token = storage::start_session(*db, id, 100, "::ffff:127.0.0.1");
    struct Case {
        const char* what;
        const char* peer;
        const char* device;
        std::int64_t at;
        Check expected;
    };
    // The session starts at 100, so it expires at exactly 100 + 86,400 = 86,500. Checking isn't
    // using: if the check at 200 renewed the session, the last case would come only 86,300 seconds
    // later and be accepted.
    const Case before_binding[] = {
        {"the login's own address", "127.0.0.1", "d", 200, Check::Accepted},
        {"another address", "127.0.0.2", "d", 200, Check::OtherAddress},
        {"after a day unused", "127.0.0.1", "d", 100 + kDay, Check::Expired},
    };
    for (const auto& c : before_binding) {
        EXPECT_EQ(storage::check_realtime_session(*db, id, c.peer, c.device, c.at), c.expected)
            << c.what;
        EXPECT_EQ(login_check(c.peer, c.device, c.at), c.expected) << c.what;
    }
    // Binding ties the session to the device and counts as a use, which moves the expiry to 200 +
    // 86,400 = 86,600: a check at 86,599 passes and one at 86,600 does not.
    storage::bind_realtime_session(*db, id, "d", 200);
    storage::bind_realtime_session(*db, id, "other", 200);  // the first device stays
    const Case after_binding[] = {
        {"the bound device", "127.0.0.1", "d", 300, Check::Accepted},
        {"another device", "127.0.0.1", "other", 300, Check::OtherDevice},
        // Used at 200: a day from then, not from the login.
        {"a day after the last use", "127.0.0.1", "d", 200 + kDay - 1, Check::Accepted},
        {"past a day after the last use", "127.0.0.1", "d", 200 + kDay, Check::Expired},
    };
    for (const auto& c : after_binding) {
        EXPECT_EQ(storage::check_realtime_session(*db, id, c.peer, c.device, c.at), c.expected)
            << c.what;
        EXPECT_EQ(login_check(c.peer, c.device, c.at), c.expected) << c.what;
    }
    // Web use counts too; an expired token matches nothing.
    EXPECT_TRUE(storage::session_matches(*db, id, token, 200 + kDay - 1));
    // The same moment was Expired in the table above. It is accepted now because the
    // session_matches call one second earlier renewed the session.
    EXPECT_EQ(storage::check_realtime_session(*db, id, "127.0.0.1", "d", 200 + kDay),
              Check::Accepted);
    EXPECT_FALSE(storage::session_matches(*db, id, token, 200 + 3 * kDay));

    // Deletion: only within two minutes of a password check, and once per check.
    const auto fresh = storage::start_session(*db, id, 1000, "127.0.0.1");
    // Logging in does not open the window by itself; open_deletion_window has to be called first.
    EXPECT_FALSE(storage::take_deletion_window(*db, id, 1000));
    storage::open_deletion_window(*db, id, 1000);
    // The limit of 120 seconds is inclusive: 1121 is 121 seconds after the opening and fails,
    // while 1120 below still passes.
    EXPECT_FALSE(storage::take_deletion_window(*db, id, 1121)) << "the window has passed";
    storage::open_deletion_window(*db, id, 1000);
    EXPECT_TRUE(storage::take_deletion_window(*db, id, 1120));
    EXPECT_FALSE(storage::take_deletion_window(*db, id, 1120)) << "one check, one deletion";
    // A new login starts unbound and without an open window.
    storage::bind_realtime_session(*db, id, "d", 1000);
    // Opened just before the next login on purpose. At 1002 this window would be only 2 seconds
    // old, so the refusal below can only come from the new session, not from time running out.
    storage::open_deletion_window(*db, id, 1000);
    (void)storage::start_session(*db, id, 1001, "127.0.0.1");
    EXPECT_EQ(storage::check_realtime_session(*db, id, "127.0.0.1", "other", 1002),
              Check::Accepted);
    EXPECT_FALSE(storage::take_deletion_window(*db, id, 1002));
    EXPECT_FALSE(fresh.empty());
}

TEST_P(Storage, ServerSettingsDefaultsAndStoredValues) {
    auto db = open("s.db", storage::core_migrations());
    ASSERT_NE(db, nullptr);
    storage::ServerSettings settings(*db);
    // Nothing has been stored yet, so these answers are the built-in defaults.
    EXPECT_TRUE(settings.version_accepted("1.0.0"));
    EXPECT_FALSE(settings.version_accepted("0.9.0"));
    EXPECT_TRUE(settings.live());
    EXPECT_FALSE(settings.maintenance());
    EXPECT_EQ(settings.max_video(), 20);

    // Entries are trimmed before being joined with commas. The new list replaces the default one,
    // so 1.0.0 is no longer accepted, and its first entry becomes the expected version.
    settings.set_accepted_versions({" 1.2.0", "1.3.0 ", ""});
    EXPECT_EQ(settings.get(storage::setting::kAcceptedVersions), "1.2.0,1.3.0");
    EXPECT_EQ(settings.expected_version(), "1.2.0");
    EXPECT_FALSE(settings.version_accepted("1.0.0"));
    EXPECT_TRUE(settings.version_accepted("1.3.0"));

    settings.set(storage::setting::kMaxAudio, "not a number");
    EXPECT_EQ(settings.max_audio(), 30) << "an unreadable value reads as the default";
    settings.set(storage::setting::kMaxAudio, "12");
    EXPECT_EQ(settings.max_audio(), 12);
    EXPECT_EQ(settings.network_allowances().size(), 4u);
}

TEST(Seasons, EndOnTuesdayNoonUtc) {
    // 2026-03-03 is a Tuesday; 12:00 UTC there is 1772539200.
    constexpr std::int64_t kTuesdayNoon = 1'772'539'200;
    // Each pair is a moment and the season end that follows it. The end is strictly later than the
    // moment: one second before noon gives that noon, but noon itself gives the one 7 days on.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {kTuesdayNoon - 1, kTuesdayNoon},
        {kTuesdayNoon, kTuesdayNoon + 7 * 86'400},
        {kTuesdayNoon - 6 * 86'400, kTuesdayNoon},               // Wednesday before
        {kTuesdayNoon + 3 * 86'400, kTuesdayNoon + 7 * 86'400},  // Friday after
        {kTuesdayNoon - 12 * 3'600, kTuesdayNoon},               // Tuesday midnight
    };
    for (const auto& [from, end] : cases) {
        EXPECT_EQ(realtime::next_season_end(from), end) << from;
    }
}

TEST(Seasons, ThePoolIsSharedByPlaceAmongTheWinners) {
    struct Case {
        std::int64_t winner_place;
        std::int64_t winners;
        double pool;
        double share;
    };
    // The expected values fit a weight of winners - place + 1 over the sum of all weights. With 2
    // winners the weights are 2 and 1, so 300 splits into 200 and 100; with 50 they add up to
    // 1275, so that pool pays 50 to the first and 1 to the last.
    const Case cases[] = {
        {1, 2, 300, 200},  // weights 2 : 1
        {2, 2, 300, 100},  //
        {3, 2, 300, 0},    // past the winners
        {0, 2, 300, 0},    // not a winner
        {1, 1, 0, 0},      // nothing to share
        {1, 50, 1275, 50}, {50, 50, 1275, 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(realtime::prize_share(c.winner_place, c.winners, c.pool), c.share)
            << c.winner_place << " of " << c.winners;
    }
}

// Only the qualified win (enough adverts and a whole gem), the best kWinnerCount of them.
TEST_P(Storage, PrizesGoToQualifiedPlayersOnly) {
    AdminBench bench(address("q.db"));
    ASSERT_NE(bench.db, nullptr);
    // The numbers after the email in set-ranking are adverts, then gems. Player a has just enough
    // adverts with 30, b is one short with 29, and d has adverts to spare but half a gem.
    const std::vector<std::vector<std::string>> commands = {
        {"create-account", "a@example.org", "a", "pw"},
        {"create-account", "b@example.org", "b", "pw"},
        {"create-account", "c@example.org", "c", "pw"},
        {"create-account", "d@example.org", "d", "pw"},
        {"set-ranking", "a@example.org", "30", "900"},
        {"set-ranking", "b@example.org", "29", "800"},
        {"set-ranking", "c@example.org", "45", "700"},
        {"set-ranking", "d@example.org", "99", "0.5"},
        {"set-setting", "prize_pool", "300"},
    };
    for (const auto& args : commands) {
        ASSERT_EQ(bench.run(args), 0) << args[0] << ": " << bench.err.str();
    }
    // Takes the lock only while reading the board, so that commands can run between two calls.
    const auto prizes = [&] {
        std::scoped_lock lock(bench.db->mutex());
        std::map<std::string, double> out;
        for (const auto& entry : realtime::SeasonStore(*bench.db).board(bench.clock.utc_now())) {
            out[entry.display_name] = entry.prize;
        }
        return out;
    };
    // Places are counted among the winners only: b's 800 gems stand between a and c on the board,
    // yet c gets the share of second place. Indexing the map gives 0 for a missing name too, so
    // the zero checks don't prove that a player is on the board.
    auto won = prizes();
    EXPECT_DOUBLE_EQ(won["a"], 200.0);  // weights 2 : 1 between the two qualified
    EXPECT_DOUBLE_EQ(won["b"], 0.0);
    EXPECT_DOUBLE_EQ(won["c"], 100.0);
    EXPECT_DOUBLE_EQ(won["d"], 0.0) << "no whole gem, no prize";

    // Sixty qualified rivals above them all: the first kWinnerCount share the pool.
    ASSERT_EQ(bench.run({"add-rivals", "60", "100000"}), 0);
    // 1275 is 50 * 51 / 2, which makes each unit of weight worth exactly 1.
    ASSERT_EQ(bench.run({"set-setting", "prize_pool", "1275"}), 0);  // weights 50 + 49 + ... + 1
    won = prizes();
    EXPECT_DOUBLE_EQ(won["Rival 1"], 50.0);
    EXPECT_DOUBLE_EQ(won["Rival 50"], 1.0);
    EXPECT_DOUBLE_EQ(won["Rival 51"], 0.0);
    EXPECT_DOUBLE_EQ(won["a"], 0.0);
}

TEST_P(Storage, AdminCommandsRunFromATableAndRefuseBadArguments) {
    AdminBench bench(address("c.db"));
    ASSERT_NE(bench.db, nullptr);
    // The cases run in order on one database, and later ones rely on earlier ones. Code 0 is
    // success, 1 a well-formed command the data refuses (a taken email, an unknown account), and 2
    // arguments or a command name that can't be used.
    const CommandCase cases[] = {
        {{"create-account", "z@example.org", "Zed", "pw"}, 0},
        {{"create-account", "z@example.org", "Zed2", "pw"}, 1},
        {{"create-account", "z@example.org"}, 2},
        {{"grant-gems", "z@example.org", "250.5"}, 0},
        {{"grant-gems", "z@example.org", "lots"}, 2},
        {{"grant-gems", "nobody@example.org", "1"}, 1},
        {{"grant-pickaxe", "z@example.org", "3"}, 0},
        {{"grant-pickaxe", "z@example.org", "29"}, 2},
        {{"set-versions", "2.0.0,2.0.1"}, 0},
        {{"award-nft", "z@example.org", "essence"}, 0},
        {{"make-session", "z@example.org"}, 0},
        {{"end-season"}, 0},
        {{"no-such-command"}, 2},
        {{}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bench.run(c.args), c.code) << (c.args.empty() ? "" : c.args[0]);
    }
    std::scoped_lock lock(bench.db->mutex());
    const auto account = storage::find_account_by_email(*bench.db, "z@example.org");
    ASSERT_TRUE(account);
    const auto record = realtime::PlayerStore(*bench.db).load(account->id);
    ASSERT_TRUE(record);
    // Exactly the one accepted grant: the refused ones added nothing, and ending the season left
    // the gems alone.
    EXPECT_DOUBLE_EQ(record->gems, 250.5);
    EXPECT_EQ(record->pickaxe(3), 1);
    EXPECT_TRUE(storage::has_session(*bench.db, account->id));
    EXPECT_EQ(count_rows(*bench.db, "SELECT COUNT(*) FROM nft_prizes WHERE delivered_at IS NULL"),
              1);
    EXPECT_EQ(storage::read_setting(*bench.db, storage::setting::kAcceptedVersions), "2.0.0,2.0.1");
}

// The standing of one player set by hand, and a board filled with rivals: every player stands on
// it, however many, best first, and the final board keeps them all.
TEST_P(Storage, RankingStandingsAndRivalsMakeBoardsOfAnySize) {
    AdminBench bench(address("r.db"));
    ASSERT_NE(bench.db, nullptr);
    // The optional last argument of set-ranking is the prize. The refused lines carry different
    // numbers from the accepted ones, so the record read afterwards would show if one had been
    // written.
    const CommandCase cases[] = {
        {{"create-account", "me@example.org", "Me Too", "pw"}, 0},
        {{"set-ranking", "me@example.org", "12", "50000.5"}, 0},
        {{"set-ranking", "me@example.org", "12", "50000.5", "2.5"}, 0},
        {{"set-ranking", "me@example.org", "-1", "5"}, 2},
        {{"set-ranking", "me@example.org", "3", "lots"}, 2},
        {{"set-ranking", "me@example.org", "3", "5", "-2"}, 2},
        {{"set-ranking", "nobody@example.org", "3", "5"}, 1},
        {{"set-ranking", "me@example.org", "3"}, 2},
        {{"add-rivals", "250", "100000"}, 0},
        {{"add-rivals", "250", "100000"}, 0},  // the same rivals again: nobody new
        {{"add-rivals", "0"}, 2},
        {{"add-rivals", "many"}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bench.run(c.args), c.code)
            << c.args[0] << " " << (c.args.size() > 2 ? c.args[2] : "");
    }
    EXPECT_NE(bench.out.str().find("added 0 rivals"), std::string::npos) << bench.out.str();

    std::scoped_lock lock(bench.db->mutex());
    const auto me = storage::find_account_by_email(*bench.db, "me@example.org");
    ASSERT_TRUE(me);
    const auto record = realtime::PlayerStore(*bench.db).load(me->id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ads_this_week, 12);
    EXPECT_DOUBLE_EQ(record->season_gems, 50000.5);
    EXPECT_DOUBLE_EQ(record->prize, 2.5);

    realtime::SeasonStore seasons(*bench.db);
    const auto board = seasons.board(bench.clock.utc_now());
    // The 250 rivals plus the one real player; the repeated add-rivals made no more.
    ASSERT_EQ(board.size(), 251U);
    EXPECT_EQ(board[0].display_name, "Rival 1");
    EXPECT_EQ(board[0].score, 100000);
    EXPECT_EQ(board[0].ads_this_week, 30);
    EXPECT_EQ(board[124].display_name, "Rival 125");
    // Scores fall evenly from the top value: rival n has 100,000 * (251 - n) / 250, so rival 125
    // has 100,000 * 126 / 250 = 50,400.
    EXPECT_EQ(board[124].score, 50400);
    EXPECT_EQ(board[125].display_name, "Me Too");  // 50,000.5 is ahead of Rival 126's 50,000
    EXPECT_EQ(board[126].display_name, "Rival 126");
    EXPECT_EQ(board.back().display_name, "Rival 250");
    EXPECT_EQ(board[125].rank, 126);
    EXPECT_FALSE(storage::verify_password("!", ""));  // nobody logs in as a rival

    (void)seasons.end_now(bench.clock.utc_now());
    // The final board keeps every standing, not only the places that win a prize.
    EXPECT_EQ(seasons.previous_winners().size(), 251U);
}

// Nothing has opened this season's row yet (no board was asked for): ending it still freezes its
// standings and pays its prizes.
TEST_P(Storage, EndingASeasonNobodyAskedForFreezesItsStandings) {
    AdminBench bench(address("e.db"));
    ASSERT_NE(bench.db, nullptr);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"add-rivals", "3", "300"},
          std::vector<std::string>{"set-setting", "prize_pool", "60"},
          std::vector<std::string>{"end-season"}}) {
        // No board is read before end-season runs, since reading one could open the season's row
        // and spoil the case.
        ASSERT_EQ(bench.run(args), 0) << bench.err.str();
    }
    std::scoped_lock lock(bench.db->mutex());
    const auto winners = realtime::SeasonStore(*bench.db).previous_winners();
    ASSERT_EQ(winners.size(), 3U);
    EXPECT_EQ(winners[0].display_name, "Rival 1");
    // The pool of 60 over 3 + 2 + 1 = 6 gives 10 per weight, so the prizes are 30, 20 and 10 and
    // all three players end with one.
    EXPECT_DOUBLE_EQ(winners[0].prize, 30.0);  // weights 3 : 2 : 1
    EXPECT_EQ(count_rows(*bench.db, "SELECT COUNT(*) FROM players WHERE prize > 0"), 3);
}

TEST_P(Storage, DemoAccountCanAlwaysPlayTheDemo) {
    AdminBench bench(address("d.db"));
    ASSERT_NE(bench.db, nullptr);
    ASSERT_EQ(admin::ensure_demo_account(*bench.context, "first-pw"), 0) << bench.err.str();
    // scripts/run reads the login from this line.
    EXPECT_EQ(bench.out.str().rfind("demo account: email=", 0), 0u) << bench.out.str();
    EXPECT_NE(bench.out.str().find(" password=first-pw "), std::string::npos) << bench.out.str();

    auto record_of_demo = [&] {
        std::scoped_lock lock(bench.db->mutex());
        // The prefix "demo account: email=" is 20 characters long, so the email runs from offset
        // 20 to the next space. This works only while that line comes first in the captured
        // output.
        const auto account = storage::find_account_by_email(
            *bench.db, bench.out.str().substr(20, bench.out.str().find(' ', 20) - 20));
        EXPECT_TRUE(account);
        return realtime::PlayerStore(*bench.db).load(account->id);
    };
    auto record = record_of_demo();
    ASSERT_TRUE(record);
    const double topped_up = record->gems;
    EXPECT_GE(topped_up, 1000.0);
    EXPECT_EQ(record->pickaxe(1), 1);

    // A demo that spent its gems and lost its pickaxe gets them back on the next start, and
    // keeps what it has above that.
    record->gems = 3;
    record->pickaxe(1) = 0;
    record->goblin(1) = 4;
    {
        // The lock ends with this block, before record_of_demo takes the same mutex again.
        std::scoped_lock lock(bench.db->mutex());
        realtime::PlayerStore(*bench.db).save(*record);
    }
    // Empties the captured output so that the second run's line starts at offset 0, where
    // record_of_demo looks for the email.
    bench.out.str("");
    ASSERT_EQ(admin::ensure_demo_account(*bench.context, "second-pw"), 0) << bench.err.str();
    record = record_of_demo();
    ASSERT_TRUE(record);
    // The 3 gems are raised to the first start's amount, not increased by it, while the 4 goblins
    // stay as saved.
    EXPECT_DOUBLE_EQ(record->gems, topped_up);
    EXPECT_EQ(record->pickaxe(1), 1);
    EXPECT_EQ(record->goblin(1), 4);
}

}  // namespace
}  // namespace devserver
