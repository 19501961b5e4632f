/*
 * Supplies the numbered SQL steps that build the database schema and bring it forward, in one text
 * for SQLite and, where the dialects differ, a second for PostgreSQL. Nothing is executed here:
 * the constants are plain text, and core_migrations() at the end ties them to a version and a
 * title. Later steps alter, rebuild or drop what earlier ones created, so they depend on being run
 * in version order. Both dialects must arrive at the same tables and column names; PostgreSQL
 * additionally has the row_changes log with its trigger, and the live_process column in sessions,
 * because several server processes may share one database there.
 */
#include "devserver/storage/Database.h"

namespace devserver::storage {
namespace {

// Every *_at column holds Unix seconds (UTC); *_ticks columns hold 100-ns ticks since 1970 (UTC).
constexpr std::string_view kAccounts = R"sql(
CREATE TABLE accounts (
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    display_name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    vpn INTEGER DEFAULT 0,
    proxy INTEGER DEFAULT 0,
    tor INTEGER DEFAULT 0,
    relay INTEGER DEFAULT 0,
    dragon_essence INTEGER DEFAULT 0,
    external_enj_wallet TEXT DEFAULT ''
);
-- One current login per account: a new login replaces the row. token holds the session
-- token's digest, never the token itself.
CREATE TABLE sessions (
    account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    token TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE server_settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

// The game record of an account: every value the player snapshot carries, plus the server's own
// bookkeeping (when production was last credited, the day the daily counters belong to, the
// season the weekly counters belong to). enj_balance and vyx are the account's token balances.
constexpr std::string_view kPlayers = R"sql(
CREATE TABLE players (
    account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    gems REAL NOT NULL DEFAULT 0,
    enj_balance REAL NOT NULL DEFAULT 0,
    vyx INTEGER NOT NULL DEFAULT 0,
    prize REAL NOT NULL DEFAULT 0,
    enj_wallet TEXT NOT NULL DEFAULT '',
    dragon_power INTEGER NOT NULL DEFAULT 0,
    clicks_remaining INTEGER NOT NULL DEFAULT 0,
    last_click_ticks INTEGER NOT NULL DEFAULT 0,
    last_advert_ticks INTEGER NOT NULL DEFAULT 0,
    c1 INTEGER NOT NULL DEFAULT 0,
    c2 INTEGER NOT NULL DEFAULT 0,
    c3 INTEGER NOT NULL DEFAULT 0,
    c4 INTEGER NOT NULL DEFAULT 0,
    c5 INTEGER NOT NULL DEFAULT 0,
    c6 INTEGER NOT NULL DEFAULT 0,
    c7 INTEGER NOT NULL DEFAULT 0,
    c8 INTEGER NOT NULL DEFAULT 0,
    c9 INTEGER NOT NULL DEFAULT 0,
    c10 INTEGER NOT NULL DEFAULT 0,
    c11 INTEGER NOT NULL DEFAULT 0,
    c12 INTEGER NOT NULL DEFAULT 0,
    c13 INTEGER NOT NULL DEFAULT 0,
    c14 INTEGER NOT NULL DEFAULT 0,
    c15 INTEGER NOT NULL DEFAULT 0,
    c16 INTEGER NOT NULL DEFAULT 0,
    c17 INTEGER NOT NULL DEFAULT 0,
    c18 INTEGER NOT NULL DEFAULT 0,
    c19 INTEGER NOT NULL DEFAULT 0,
    u2 INTEGER NOT NULL DEFAULT 0,
    u3 INTEGER NOT NULL DEFAULT 0,
    u4 INTEGER NOT NULL DEFAULT 0,
    u5 INTEGER NOT NULL DEFAULT 0,
    u6 INTEGER NOT NULL DEFAULT 0,
    u7 INTEGER NOT NULL DEFAULT 0,
    u8 INTEGER NOT NULL DEFAULT 0,
    u9 INTEGER NOT NULL DEFAULT 0,
    u10 INTEGER NOT NULL DEFAULT 0,
    u11 INTEGER NOT NULL DEFAULT 0,
    u12 INTEGER NOT NULL DEFAULT 0,
    u13 INTEGER NOT NULL DEFAULT 0,
    u14 INTEGER NOT NULL DEFAULT 0,
    u15 INTEGER NOT NULL DEFAULT 0,
    u16 INTEGER NOT NULL DEFAULT 0,
    u17 INTEGER NOT NULL DEFAULT 0,
    u18 INTEGER NOT NULL DEFAULT 0,
    u19 INTEGER NOT NULL DEFAULT 0,
    u20 INTEGER NOT NULL DEFAULT 0,
    u21 INTEGER NOT NULL DEFAULT 0,
    u22 INTEGER NOT NULL DEFAULT 0,
    u23 INTEGER NOT NULL DEFAULT 0,
    u24 INTEGER NOT NULL DEFAULT 0,
    m1 INTEGER NOT NULL DEFAULT 0,
    m2 INTEGER NOT NULL DEFAULT 0,
    m3 INTEGER NOT NULL DEFAULT 0,
    m4 INTEGER NOT NULL DEFAULT 0,
    m5 INTEGER NOT NULL DEFAULT 0,
    m6 INTEGER NOT NULL DEFAULT 0,
    m7 INTEGER NOT NULL DEFAULT 0,
    m8 INTEGER NOT NULL DEFAULT 0,
    m9 INTEGER NOT NULL DEFAULT 0,
    m10 INTEGER NOT NULL DEFAULT 0,
    m11 INTEGER NOT NULL DEFAULT 0,
    m12 INTEGER NOT NULL DEFAULT 0,
    m13 INTEGER NOT NULL DEFAULT 0,
    m14 INTEGER NOT NULL DEFAULT 0,
    m15 INTEGER NOT NULL DEFAULT 0,
    m16 INTEGER NOT NULL DEFAULT 0,
    m17 INTEGER NOT NULL DEFAULT 0,
    m18 INTEGER NOT NULL DEFAULT 0,
    m19 INTEGER NOT NULL DEFAULT 0,
    m20 INTEGER NOT NULL DEFAULT 0,
    p1 INTEGER NOT NULL DEFAULT 0,
    p2 INTEGER NOT NULL DEFAULT 0,
    p3 INTEGER NOT NULL DEFAULT 0,
    p4 INTEGER NOT NULL DEFAULT 0,
    p5 INTEGER NOT NULL DEFAULT 0,
    p6 INTEGER NOT NULL DEFAULT 0,
    p7 INTEGER NOT NULL DEFAULT 0,
    p8 INTEGER NOT NULL DEFAULT 0,
    p9 INTEGER NOT NULL DEFAULT 0,
    p10 INTEGER NOT NULL DEFAULT 0,
    p11 INTEGER NOT NULL DEFAULT 0,
    p12 INTEGER NOT NULL DEFAULT 0,
    p13 INTEGER NOT NULL DEFAULT 0,
    p14 INTEGER NOT NULL DEFAULT 0,
    p15 INTEGER NOT NULL DEFAULT 0,
    p16 INTEGER NOT NULL DEFAULT 0,
    p17 INTEGER NOT NULL DEFAULT 0,
    p18 INTEGER NOT NULL DEFAULT 0,
    p19 INTEGER NOT NULL DEFAULT 0,
    p20 INTEGER NOT NULL DEFAULT 0,
    p21 INTEGER NOT NULL DEFAULT 0,
    p22 INTEGER NOT NULL DEFAULT 0,
    p23 INTEGER NOT NULL DEFAULT 0,
    p24 INTEGER NOT NULL DEFAULT 0,
    p25 INTEGER NOT NULL DEFAULT 0,
    p26 INTEGER NOT NULL DEFAULT 0,
    p27 INTEGER NOT NULL DEFAULT 0,
    p28 INTEGER NOT NULL DEFAULT 0,
    p_active INTEGER NOT NULL DEFAULT 0,
    audio INTEGER NOT NULL DEFAULT 0,
    video INTEGER NOT NULL DEFAULT 0,
    rectaudio INTEGER NOT NULL DEFAULT 0,
    iconaudio INTEGER NOT NULL DEFAULT 0,
    sceneaudio INTEGER NOT NULL DEFAULT 0,
    ads_this_week INTEGER NOT NULL DEFAULT 0,
    season_gems REAL NOT NULL DEFAULT 0,
    last_ad_timestamp TEXT NOT NULL DEFAULT '',
    last_audio_timestamp TEXT NOT NULL DEFAULT '',
    video_boost_until_ticks INTEGER NOT NULL DEFAULT 0,
    accrued_at_ticks INTEGER NOT NULL DEFAULT 0,
    day INTEGER NOT NULL DEFAULT 0
);
-- Completed adverts per account, UTC day (days since 1970) and network.
CREATE TABLE advert_completions (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    day INTEGER NOT NULL,
    network TEXT NOT NULL,
    count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (account_id, day, network)
);
)sql";

// Weekly seasons; each ends on a Tuesday at 12:00 UTC (or earlier, by an admin).
constexpr std::string_view kSeasons = R"sql(
CREATE TABLE seasons (
    id INTEGER PRIMARY KEY,
    started_at INTEGER NOT NULL,
    ends_at INTEGER NOT NULL,
    closed_at INTEGER
);
-- One account per device per season.
CREATE TABLE season_devices (
    season_id INTEGER NOT NULL REFERENCES seasons(id) ON DELETE CASCADE,
    device_id TEXT NOT NULL,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    PRIMARY KEY (season_id, device_id)
);
-- The final standings of a closed season; names are kept so that a deleted account's row stays.
CREATE TABLE past_winners (
    season_id INTEGER NOT NULL REFERENCES seasons(id) ON DELETE CASCADE,
    rank INTEGER NOT NULL,
    account_id INTEGER,
    display_name TEXT NOT NULL,
    score INTEGER NOT NULL,
    prize REAL NOT NULL,
    PRIMARY KEY (season_id, rank)
);
CREATE TABLE nft_prizes (
    id INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    delivered_at INTEGER
);
CREATE INDEX nft_prizes_pending ON nft_prizes(delivered_at) WHERE delivered_at IS NULL;
CREATE INDEX players_season_gems ON players(season_gems DESC);
)sql";

// A video boost is earned by a watched video: count the boosts started each day.
constexpr std::string_view kVideoBoosts = R"sql(
ALTER TABLE players ADD COLUMN video_boosts INTEGER NOT NULL DEFAULT 0;
)sql";

// Sessions are kept as digests from here on; the ones stored as plain tokens end.
constexpr std::string_view kSessionDigests = R"sql(
DELETE FROM sessions;
)sql";

// A device stays claimed for its season when its account is deleted, so that deleting an account
// does not free the device for a second one in the same season.
constexpr std::string_view kDevicesOutliveAccounts = R"sql(
CREATE TABLE season_devices_kept (
    season_id INTEGER NOT NULL REFERENCES seasons(id) ON DELETE CASCADE,
    device_id TEXT NOT NULL,
    account_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
    PRIMARY KEY (season_id, device_id)
);
INSERT INTO season_devices_kept(season_id, device_id, account_id)
    SELECT season_id, device_id, account_id FROM season_devices;
DROP TABLE season_devices;
ALTER TABLE season_devices_kept RENAME TO season_devices;
)sql";

// A session names the peer address its login came from and the device of its first realtime
// login, and expires after a time without use; a password check opens the deletion window.
constexpr std::string_view kSessionBindings = R"sql(
ALTER TABLE sessions ADD COLUMN peer_address TEXT NOT NULL DEFAULT '';
ALTER TABLE sessions ADD COLUMN device_id TEXT;
ALTER TABLE sessions ADD COLUMN last_used_at INTEGER NOT NULL DEFAULT 0;
ALTER TABLE sessions ADD COLUMN password_checked_at INTEGER;
UPDATE sessions SET last_used_at = created_at;
)sql";

// Repeated completions are recognised per network, so that one network's completion does not
// hide another's.
constexpr std::string_view kAdvertTicksPerNetwork = R"sql(
ALTER TABLE players ADD COLUMN last_rectaudio_ticks INTEGER NOT NULL DEFAULT 0;
ALTER TABLE players ADD COLUMN last_iconaudio_ticks INTEGER NOT NULL DEFAULT 0;
ALTER TABLE players ADD COLUMN last_sceneaudio_ticks INTEGER NOT NULL DEFAULT 0;
ALTER TABLE players ADD COLUMN last_video_ticks INTEGER NOT NULL DEFAULT 0;
)sql";

// An account id is never given again once its account is deleted (an id is what the web forms
// name an account by): the table is rebuilt with AUTOINCREMENT, ids and rows kept. Migrations
// run before foreign keys are enforced, so dropping the old table takes nothing with it.
constexpr std::string_view kAccountIdsNeverReused = R"sql(
CREATE TABLE accounts_kept (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    display_name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    vpn INTEGER DEFAULT 0,
    proxy INTEGER DEFAULT 0,
    tor INTEGER DEFAULT 0,
    relay INTEGER DEFAULT 0,
    dragon_essence INTEGER DEFAULT 0,
    external_enj_wallet TEXT DEFAULT ''
);
INSERT INTO accounts_kept(id, email, display_name, password_hash, created_at, vpn, proxy, tor,
                          relay, dragon_essence, external_enj_wallet)
    SELECT id, email, display_name, password_hash, created_at, vpn, proxy, tor, relay,
           dragon_essence, external_enj_wallet FROM accounts;
DROP TABLE accounts;
ALTER TABLE accounts_kept RENAME TO accounts;
)sql";

// --- PostgreSQL -------------------------------------------------------------------------------
// The same versions for PostgreSQL: BIGINT for every whole number (ticks pass 32 bits), DOUBLE
// PRECISION for SQLite's REAL, CITEXT for the columns SQLite compares with NOCASE, identity
// columns (whose numbers are never given twice) for SQLite's INTEGER PRIMARY KEY.

constexpr std::string_view kAccountsPostgres = R"sql(
CREATE EXTENSION IF NOT EXISTS citext;
CREATE TABLE accounts (
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    email CITEXT NOT NULL UNIQUE,
    display_name CITEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    vpn BIGINT DEFAULT 0,
    proxy BIGINT DEFAULT 0,
    tor BIGINT DEFAULT 0,
    relay BIGINT DEFAULT 0,
    dragon_essence BIGINT DEFAULT 0,
    external_enj_wallet TEXT DEFAULT ''
);
CREATE TABLE sessions (
    account_id BIGINT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    token TEXT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE TABLE server_settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

// The columns must match kPlayers by name. The trigger passes 'account_id' as TG_ARGV[0]; the
// function turns the row into JSON and reads that key, so it could serve another table whose key
// has another name. A DELETE has no NEW row, hence the CASE: deleting account 42 cascades to its
// players row and logs row_id 42 from OLD. The true in current_setting() yields NULL instead of an
// error when the setting was never made, and COALESCE turns that into an ordinary write. The log
// row belongs to the writer's transaction, so a rollback removes both. RETURN NULL is ignored
// after the fact.
constexpr std::string_view kPlayersPostgres = R"sql(
CREATE TABLE players (
    account_id BIGINT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    gems DOUBLE PRECISION NOT NULL DEFAULT 0,
    enj_balance DOUBLE PRECISION NOT NULL DEFAULT 0,
    vyx BIGINT NOT NULL DEFAULT 0,
    prize DOUBLE PRECISION NOT NULL DEFAULT 0,
    enj_wallet TEXT NOT NULL DEFAULT '',
    dragon_power BIGINT NOT NULL DEFAULT 0,
    clicks_remaining BIGINT NOT NULL DEFAULT 0,
    last_click_ticks BIGINT NOT NULL DEFAULT 0,
    last_advert_ticks BIGINT NOT NULL DEFAULT 0,
    c1 BIGINT NOT NULL DEFAULT 0,
    c2 BIGINT NOT NULL DEFAULT 0,
    c3 BIGINT NOT NULL DEFAULT 0,
    c4 BIGINT NOT NULL DEFAULT 0,
    c5 BIGINT NOT NULL DEFAULT 0,
    c6 BIGINT NOT NULL DEFAULT 0,
    c7 BIGINT NOT NULL DEFAULT 0,
    c8 BIGINT NOT NULL DEFAULT 0,
    c9 BIGINT NOT NULL DEFAULT 0,
    c10 BIGINT NOT NULL DEFAULT 0,
    c11 BIGINT NOT NULL DEFAULT 0,
    c12 BIGINT NOT NULL DEFAULT 0,
    c13 BIGINT NOT NULL DEFAULT 0,
    c14 BIGINT NOT NULL DEFAULT 0,
    c15 BIGINT NOT NULL DEFAULT 0,
    c16 BIGINT NOT NULL DEFAULT 0,
    c17 BIGINT NOT NULL DEFAULT 0,
    c18 BIGINT NOT NULL DEFAULT 0,
    c19 BIGINT NOT NULL DEFAULT 0,
    u2 BIGINT NOT NULL DEFAULT 0,
    u3 BIGINT NOT NULL DEFAULT 0,
    u4 BIGINT NOT NULL DEFAULT 0,
    u5 BIGINT NOT NULL DEFAULT 0,
    u6 BIGINT NOT NULL DEFAULT 0,
    u7 BIGINT NOT NULL DEFAULT 0,
    u8 BIGINT NOT NULL DEFAULT 0,
    u9 BIGINT NOT NULL DEFAULT 0,
    u10 BIGINT NOT NULL DEFAULT 0,
    u11 BIGINT NOT NULL DEFAULT 0,
    u12 BIGINT NOT NULL DEFAULT 0,
    u13 BIGINT NOT NULL DEFAULT 0,
    u14 BIGINT NOT NULL DEFAULT 0,
    u15 BIGINT NOT NULL DEFAULT 0,
    u16 BIGINT NOT NULL DEFAULT 0,
    u17 BIGINT NOT NULL DEFAULT 0,
    u18 BIGINT NOT NULL DEFAULT 0,
    u19 BIGINT NOT NULL DEFAULT 0,
    u20 BIGINT NOT NULL DEFAULT 0,
    u21 BIGINT NOT NULL DEFAULT 0,
    u22 BIGINT NOT NULL DEFAULT 0,
    u23 BIGINT NOT NULL DEFAULT 0,
    u24 BIGINT NOT NULL DEFAULT 0,
    m1 BIGINT NOT NULL DEFAULT 0,
    m2 BIGINT NOT NULL DEFAULT 0,
    m3 BIGINT NOT NULL DEFAULT 0,
    m4 BIGINT NOT NULL DEFAULT 0,
    m5 BIGINT NOT NULL DEFAULT 0,
    m6 BIGINT NOT NULL DEFAULT 0,
    m7 BIGINT NOT NULL DEFAULT 0,
    m8 BIGINT NOT NULL DEFAULT 0,
    m9 BIGINT NOT NULL DEFAULT 0,
    m10 BIGINT NOT NULL DEFAULT 0,
    m11 BIGINT NOT NULL DEFAULT 0,
    m12 BIGINT NOT NULL DEFAULT 0,
    m13 BIGINT NOT NULL DEFAULT 0,
    m14 BIGINT NOT NULL DEFAULT 0,
    m15 BIGINT NOT NULL DEFAULT 0,
    m16 BIGINT NOT NULL DEFAULT 0,
    m17 BIGINT NOT NULL DEFAULT 0,
    m18 BIGINT NOT NULL DEFAULT 0,
    m19 BIGINT NOT NULL DEFAULT 0,
    m20 BIGINT NOT NULL DEFAULT 0,
    p1 BIGINT NOT NULL DEFAULT 0,
    p2 BIGINT NOT NULL DEFAULT 0,
    p3 BIGINT NOT NULL DEFAULT 0,
    p4 BIGINT NOT NULL DEFAULT 0,
    p5 BIGINT NOT NULL DEFAULT 0,
    p6 BIGINT NOT NULL DEFAULT 0,
    p7 BIGINT NOT NULL DEFAULT 0,
    p8 BIGINT NOT NULL DEFAULT 0,
    p9 BIGINT NOT NULL DEFAULT 0,
    p10 BIGINT NOT NULL DEFAULT 0,
    p11 BIGINT NOT NULL DEFAULT 0,
    p12 BIGINT NOT NULL DEFAULT 0,
    p13 BIGINT NOT NULL DEFAULT 0,
    p14 BIGINT NOT NULL DEFAULT 0,
    p15 BIGINT NOT NULL DEFAULT 0,
    p16 BIGINT NOT NULL DEFAULT 0,
    p17 BIGINT NOT NULL DEFAULT 0,
    p18 BIGINT NOT NULL DEFAULT 0,
    p19 BIGINT NOT NULL DEFAULT 0,
    p20 BIGINT NOT NULL DEFAULT 0,
    p21 BIGINT NOT NULL DEFAULT 0,
    p22 BIGINT NOT NULL DEFAULT 0,
    p23 BIGINT NOT NULL DEFAULT 0,
    p24 BIGINT NOT NULL DEFAULT 0,
    p25 BIGINT NOT NULL DEFAULT 0,
    p26 BIGINT NOT NULL DEFAULT 0,
    p27 BIGINT NOT NULL DEFAULT 0,
    p28 BIGINT NOT NULL DEFAULT 0,
    p_active BIGINT NOT NULL DEFAULT 0,
    audio BIGINT NOT NULL DEFAULT 0,
    video BIGINT NOT NULL DEFAULT 0,
    rectaudio BIGINT NOT NULL DEFAULT 0,
    iconaudio BIGINT NOT NULL DEFAULT 0,
    sceneaudio BIGINT NOT NULL DEFAULT 0,
    ads_this_week BIGINT NOT NULL DEFAULT 0,
    season_gems DOUBLE PRECISION NOT NULL DEFAULT 0,
    last_ad_timestamp TEXT NOT NULL DEFAULT '',
    last_audio_timestamp TEXT NOT NULL DEFAULT '',
    video_boost_until_ticks BIGINT NOT NULL DEFAULT 0,
    accrued_at_ticks BIGINT NOT NULL DEFAULT 0,
    day BIGINT NOT NULL DEFAULT 0
);
-- Completed adverts per account, UTC day (days since 1970) and network.
CREATE TABLE advert_completions (
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    day BIGINT NOT NULL,
    network TEXT NOT NULL,
    count BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (account_id, day, network)
);
-- Every change to a player record, for the processes that hold records in memory (see
-- PostgresConnection.cpp), with the connection that made it and whether it was that process
-- writing the records it holds (which only that process itself leaves out).
CREATE TABLE row_changes (
    seq BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    table_name TEXT NOT NULL,
    row_id BIGINT NOT NULL,
    writer INTEGER NOT NULL DEFAULT pg_backend_pid(),
    own_write BOOLEAN NOT NULL DEFAULT false,
    changed_at TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE FUNCTION record_row_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO row_changes(table_name, row_id, own_write) VALUES(
        TG_TABLE_NAME,
        (to_jsonb(CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END) ->> TG_ARGV[0])::bigint,
        COALESCE(current_setting('delvora.own_writes', true), '') = 'on');
    RETURN NULL;
END $$;
CREATE TRIGGER players_changed AFTER INSERT OR UPDATE OR DELETE ON players
    FOR EACH ROW EXECUTE FUNCTION record_row_change('account_id');
)sql";

// past_winners.score is DOUBLE PRECISION although kSeasons says INTEGER: SQLite keeps 12.5 in an
// INTEGER column as it is, while a BIGINT here would round it, and season_gems is fractional.
// past_winners.account_id has no foreign key, so a deleted account leaves its number behind. The
// key (season_id, rank) means tied players still need different ranks. The partial index holds
// prizes whose delivered_at is NULL; a query must state that condition to use it, and setting
// delivered_at takes the row out. The unnamed foreign key on season_devices.account_id gets
// PostgreSQL's default name, which step 6 relies on.
constexpr std::string_view kSeasonsPostgres = R"sql(
CREATE TABLE seasons (
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    started_at BIGINT NOT NULL,
    ends_at BIGINT NOT NULL,
    closed_at BIGINT
);
-- One account per device per season.
CREATE TABLE season_devices (
    season_id BIGINT NOT NULL REFERENCES seasons(id) ON DELETE CASCADE,
    device_id TEXT NOT NULL,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    PRIMARY KEY (season_id, device_id)
);
-- The final standings of a closed season; names are kept so that a deleted account's row stays.
CREATE TABLE past_winners (
    season_id BIGINT NOT NULL REFERENCES seasons(id) ON DELETE CASCADE,
    rank BIGINT NOT NULL,
    account_id BIGINT,
    display_name TEXT NOT NULL,
    score DOUBLE PRECISION NOT NULL,
    prize DOUBLE PRECISION NOT NULL,
    PRIMARY KEY (season_id, rank)
);
CREATE TABLE nft_prizes (
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    delivered_at BIGINT
);
CREATE INDEX nft_prizes_pending ON nft_prizes(delivered_at) WHERE delivered_at IS NULL;
CREATE INDEX players_season_gems ON players(season_gems DESC);
)sql";

// The default is needed because the column is NOT NULL and the table may already have rows: each
// existing player starts at 0, whatever was started earlier that day. The column is a bare number
// without a date, and nothing in the schema sets it back when the day turns, so the code that
// moves a record to a new day has to do it. Adding a column does not fire the row trigger on
// players, so this step leaves no entries in row_changes. It is BIGINT like the other counters,
// where the SQLite text says INTEGER.
constexpr std::string_view kVideoBoostsPostgres = R"sql(
ALTER TABLE players ADD COLUMN video_boosts BIGINT NOT NULL DEFAULT 0;
)sql";

// PostgreSQL can change a constraint in place, so the table copy of the SQLite text is not needed.
// NOT NULL has to go as well as the old foreign key: with it still there, ON DELETE SET NULL would
// fail and block the deletion of the account. The name dropped is the one PostgreSQL gave the
// unnamed reference in step 3, table, column and then fkey. Example: account 7 claims device D in
// season 3 and is deleted; the row becomes (3, D, NULL), and another account inserting (3, D)
// still meets the primary key. Deleting the season still removes its rows.
constexpr std::string_view kDevicesOutliveAccountsPostgres = R"sql(
ALTER TABLE season_devices ALTER COLUMN account_id DROP NOT NULL;
ALTER TABLE season_devices DROP CONSTRAINT season_devices_account_id_fkey;
ALTER TABLE season_devices ADD CONSTRAINT season_devices_account_id_fkey
    FOREIGN KEY (account_id) REFERENCES accounts(id) ON DELETE SET NULL;
)sql";

// last_used_at is first filled with 0 to satisfy NOT NULL, then set from created_at; left at 0 it
// would read as 1970, and a session with an idle limit would count as long expired. The UPDATE
// must follow the ALTER that adds the column. Sessions from before this step keep an empty
// peer_address and a NULL device_id, so readers must expect both. live_process is INTEGER because
// that is the type of pg_backend_pid(). Such a number names a connection only while it is open, as
// the system may give it out again later. SQLite has no such column, so shared queries must not
// name it.
constexpr std::string_view kSessionBindingsPostgres = R"sql(
ALTER TABLE sessions ADD COLUMN peer_address TEXT NOT NULL DEFAULT '';
ALTER TABLE sessions ADD COLUMN device_id TEXT;
ALTER TABLE sessions ADD COLUMN last_used_at BIGINT NOT NULL DEFAULT 0;
ALTER TABLE sessions ADD COLUMN password_checked_at BIGINT;
UPDATE sessions SET last_used_at = created_at;
-- The connection (backend process) of the server process that took the last realtime login:
-- several server processes share a PostgreSQL database, and only that one keeps the account.
ALTER TABLE sessions ADD COLUMN live_process INTEGER;
)sql";

// The columns must be BIGINT: one second is 10,000,000 ticks, so a 32-bit INTEGER, which ends at
// 2,147,483,647, would overflow after about 215 seconds counted from 1970. Their names follow the
// counters rectaudio, iconaudio, sceneaudio and video from step 2. Existing players start at 0 in
// all four, since the single last_advert_ticks does not say which network it came from; nothing is
// copied out of it, and it stays in the table. A reader must therefore take 0 as no completion
// recorded yet for that network, also for players who watched adverts before this step.
constexpr std::string_view kAdvertTicksPerNetworkPostgres = R"sql(
ALTER TABLE players ADD COLUMN last_rectaudio_ticks BIGINT NOT NULL DEFAULT 0;
ALTER TABLE players ADD COLUMN last_iconaudio_ticks BIGINT NOT NULL DEFAULT 0;
ALTER TABLE players ADD COLUMN last_sceneaudio_ticks BIGINT NOT NULL DEFAULT 0;
ALTER TABLE players ADD COLUMN last_video_ticks BIGINT NOT NULL DEFAULT 0;
)sql";

// Identity numbers are never given twice: nothing to rebuild.
constexpr std::string_view kAccountIdsNeverReusedPostgres = R"sql(
SELECT 1;
)sql";

// Writers no longer take turns on PostgreSQL: the change log is read by the transaction that
// wrote each record (see PostgresConnection.cpp), and a process's writes of the records it
// holds are not logged at all. SQLite tells its changes by itself: nothing to change there.
constexpr std::string_view kChangesByTransaction = R"sql(
SELECT 1;
)sql";
// pg_current_xact_id() is evaluated per inserted row, so the log entry carries its writer's
// transaction without the function naming it; entries already in the log all get the id of the
// migration's transaction. xid8 is 64 bits wide and does not wrap around like the 32-bit xid. The
// old trigger must go first because the new one has its name. WHEN is tested before the function
// is called: an unset setting becomes '' and is logged, 'on' is skipped. Without COALESCE, NULL <>
// 'on' would be NULL and ordinary writes would go unlogged. The condition names neither OLD nor
// NEW, so one trigger can serve all three operations.
constexpr std::string_view kChangesByTransactionPostgres = R"sql(
ALTER TABLE row_changes ADD COLUMN xid xid8 NOT NULL DEFAULT pg_current_xact_id();
CREATE INDEX row_changes_by_transaction ON row_changes(table_name, xid);
DROP TRIGGER players_changed ON players;
CREATE TRIGGER players_changed AFTER INSERT OR UPDATE OR DELETE ON players
    FOR EACH ROW
    WHEN (COALESCE(current_setting('delvora.own_writes', true), '') <> 'on')
    EXECUTE FUNCTION record_row_change('account_id');
)sql";

// Every tap batch writes each player's season score, so an index on it was rewritten with every
// batch; the boards sort the season's rows once every few seconds instead. On PostgreSQL the
// record's new version can then stay on its page (a heap-only update, no index touched) when the
// page keeps room for it.
constexpr std::string_view kNoIndexOnSeasonScores = R"sql(
DROP INDEX IF EXISTS players_season_gems;
)sql";
// Both statements are needed together: a heap-only update requires that no indexed column changes
// and that the new version fits on the same page. On the usual 8192-byte page, inserts stop at 80
// percent and leave about 1638 bytes. A record has well over a hundred 8-byte columns, more than
// 900 bytes, so there is room for one new version, and the space of dead versions can be used
// again later. The setting applies to pages filled from now on; full pages are not repacked. A new
// index on a column written with each batch would undo the gain.
constexpr std::string_view kNoIndexOnSeasonScoresPostgres = R"sql(
DROP INDEX IF EXISTS players_season_gems;
ALTER TABLE players SET (fillfactor = 80);
)sql";

}  // namespace

// Returns a fresh list by value at each call, so a caller may extend or reorder its copy without
// affecting others. The SQL constants have static storage, so views of them stay valid after the
// return. An entry gives the version, a title, the SQLite text and then the PostgreSQL text. Step
// 5 gives no fourth value, as its DELETE reads the same in both dialects. Steps 9 and 10 each have
// work in just one dialect; the other gets SELECT 1, a statement that changes nothing, so that
// version numbers mean the same stage on both.
std::vector<Migration> core_migrations() {
    // The order matters: step 6 rebuilds season_devices from step 3, step 10 replaces the trigger
    // from step 2, and step 11 drops the index from step 3. Step 5 empties sessions before step 7
    // adds columns to it. In SQLite, step 9 drops accounts while sessions and players refer to it;
    // with foreign keys enforced, that drop would first delete the rows and cascade into those
    // tables. A further change belongs in a new entry, 12, at the end: editing the text of a step
    // that some database has already been through would leave two databases with the same version
    // but different schemas.
    return {
        {1, "accounts, sessions and settings", kAccounts, kAccountsPostgres},
        {2, "player records and advert completions", kPlayers, kPlayersPostgres},
        {3, "seasons, devices, past winners and prizes", kSeasons, kSeasonsPostgres},
        {4, "video boosts per day", kVideoBoosts, kVideoBoostsPostgres},
        {5, "sessions kept as digests", kSessionDigests},
        {6, "devices outlive deleted accounts", kDevicesOutliveAccounts,
         kDevicesOutliveAccountsPostgres},
        {7, "sessions bound to a peer address and a device", kSessionBindings,
         kSessionBindingsPostgres},
        {8, "advert completions recognised per network", kAdvertTicksPerNetwork,
         kAdvertTicksPerNetworkPostgres},
        {9, "account ids never reused", kAccountIdsNeverReused, kAccountIdsNeverReusedPostgres},
        {10, "changes logged per transaction", kChangesByTransaction,
         kChangesByTransactionPostgres},
        {11, "no index on season scores", kNoIndexOnSeasonScores, kNoIndexOnSeasonScoresPostgres},
    };
}

}  // namespace devserver::storage
