/*
 * Reads and writes server settings held as text rows in the server_settings table, turning the
 * text into numbers, flags and version lists. A read looks up the row first and falls back to the
 * built-in default when there is none; numeric reads also fall back when the stored text does not
 * parse. ServerSettings members go through get() and set(), which take the database mutex, while
 * the free functions that take a Database rely on the caller holding it. Nothing is cached, so a
 * changed row shows at the next read.
 */
#include "devserver/storage/ServerSettings.h"

#include <algorithm>
#include <charconv>

namespace devserver::storage {
namespace {

// A key without a default, such as kRealtimeAcceptedVersions, gives an empty view, which
// accepted_realtime_versions() reads as "not set".
std::string_view default_of(std::string_view key) {
    for (const auto& entry : setting_defaults()) {
        if (entry.key == key) {
            return entry.value;
        }
    }
    return {};
}

// Strips spaces and tabs only, so a trailing newline stays and makes a number unparsable. The
// result is a view into the argument and must not outlive it.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

template <class T>
std::optional<T> parse_number(std::string_view text) {
    text = trim(text);
    T value{};
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // The whole text must be the number: " 30 " gives 30, but "30s" stops before the end and "3.5"
    // read as int stops at the point. An out-of-range value sets error, so it is refused rather
    // than wrapped.
    if (error != std::errc{} || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

const std::vector<SettingDefault>& setting_defaults() {
    // The accepted version is the version text the client reports for itself (the project's
    // version); an admin adds or replaces versions with set-versions.
    static const std::vector<SettingDefault> defaults = {
        {setting::kAcceptedVersions, "1.0.0"},
        {setting::kLive, "1"},
        {setting::kMaintenance, "0"},
        {setting::kNews, "Welcome to the Delvora development server."},
        {setting::kAllowance1, "10"},
        {setting::kAllowance2, "10"},
        {setting::kAllowance3, "10"},
        {setting::kAllowance4, "10"},
        {setting::kMaxAudio, "30"},
        {setting::kMaxVideo, "20"},
        {setting::kInactivitySeconds, "900"},
        {setting::kWalletAutoApproveSeconds, "30"},
        {setting::kPrizePool, "1000"},
        {setting::kSessionIdleSeconds, "86400"},
        {setting::kDeleteWindowSeconds, "120"},
        {setting::kLoginDeadlineSeconds, "30"},
        {setting::kMaxConnectionsPerAddress, "64"},
        {setting::kMaxConnections, "16384"},
        {setting::kRequestsPerSecond, "20"},
        {setting::kRequestBurst, "60"},
        {setting::kMoneyReplyDelayMs, "0"},
        {setting::kBannerAd, ""},
        {setting::kBannerUrl, ""},
        {setting::kBannerId, ""},
    };
    return defaults;
}

std::vector<std::string> split_list(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const auto comma = text.find(',');
        // Without a comma, substr(0, npos) takes the whole rest as the last entry. "1.0.0,
        // ,1.1.0," yields "1.0.0" and "1.1.0"; the blank entry and the end after the last comma
        // add nothing.
        const auto entry = trim(text.substr(0, comma));
        if (!entry.empty()) {
            out.emplace_back(entry);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    return out;
}

std::string read_setting(Database& db, std::string_view key) {
    auto statement = db.prepare("SELECT value FROM server_settings WHERE key = ?");
    statement.bind(1, key);
    // A stored empty string counts as a value and is returned as it is; only a missing row leads
    // to the default.
    if (statement.step()) {
        return statement.column_text(0);
    }
    return std::string(default_of(key));
}

double read_setting_double(Database& db, std::string_view key) {
    return setting_double(key, read_setting(db, key));
}

std::string setting_text(std::string_view key, const std::optional<std::string>& stored) {
    return stored ? *stored : std::string(default_of(key));
}

std::vector<std::string> accepted_realtime_versions(Database& db) {
    // Two scalar subqueries always make exactly one row, and a missing key shows up as a NULL
    // column. That keeps "no row" (nullopt, so the default) apart from a stored empty string.
    auto statement = db.prepare(
        "SELECT (SELECT value FROM server_settings WHERE key = ?),"
        " (SELECT value FROM server_settings WHERE key = ?)");
    statement.bind(1, setting::kRealtimeAcceptedVersions).bind(2, setting::kAcceptedVersions);
    std::optional<std::string> stored[2];
    if (statement.step()) {
        for (int column = 0; column < 2; ++column) {
            if (!statement.column_is_null(column)) {
                stored[column] = statement.column_text(column);
            }
        }
    }
    const auto realtime = setting_text(setting::kRealtimeAcceptedVersions, stored[0]);
    // An empty realtime list counts as unset, so clearing the value is enough to return to the
    // general list.
    return split_list(realtime.empty() ? setting_text(setting::kAcceptedVersions, stored[1])
                                       : realtime);
}

double setting_double(std::string_view key, const std::optional<std::string>& stored) {
    if (auto value = parse_number<double>(setting_text(key, stored))) {
        return *value;
    }
    // Reached when the stored text is not a number, for example "abc" for prize_pool, which then
    // reads as 1000. A key whose default is not a number either reads as 0.
    return parse_number<double>(default_of(key)).value_or(0.0);
}

std::string ServerSettings::get(std::string_view key) const {
    std::scoped_lock lock(db_.mutex());
    return read_setting(db_, key);
}

// Inserts the row or overwrites the one with the same key. Neither key nor value is checked here,
// so a malformed number is stored and only shows when a numeric read falls back to the default.
void ServerSettings::set(std::string_view key, std::string_view value) {
    std::scoped_lock lock(db_.mutex());
    auto statement = db_.prepare(
        "INSERT INTO server_settings(key, value) VALUES(?, ?)"
        " ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    statement.bind(1, key).bind(2, value);
    statement.execute();
}

int ServerSettings::get_int(std::string_view key) const {
    if (auto value = parse_number<int>(get(key))) {
        return *value;
    }
    return parse_number<int>(default_of(key)).value_or(0);
}

double ServerSettings::get_double(std::string_view key) const {
    if (auto value = parse_number<double>(get(key))) {
        return *value;
    }
    return parse_number<double>(default_of(key)).value_or(0.0);
}

std::vector<std::string> ServerSettings::accepted_versions() const {
    return split_list(get(setting::kAcceptedVersions));
}

bool ServerSettings::version_accepted(std::string_view version) const {
    const auto versions = accepted_versions();
    const auto wanted = trim(version);
    // The comparison is on text, so "1.0" does not match "1.0.0". A blank version is refused at
    // once.
    return !wanted.empty() && std::find(versions.begin(), versions.end(), wanted) != versions.end();
}

std::string ServerSettings::expected_version() const {
    const auto versions = accepted_versions();
    return versions.empty() ? std::string{} : versions.front();
}

// Joins the trimmed entries in the given order, which matters because expected_version() names the
// first. {" 1.0.0", "", "1.1.0"} is stored as "1.0.0,1.1.0". An empty result is stored too and
// does not bring the default back: no version is accepted then.
void ServerSettings::set_accepted_versions(const std::vector<std::string>& versions) {
    std::string joined;
    for (const auto& version : versions) {
        const auto entry = trim(version);
        if (entry.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += ',';
        }
        joined += entry;
    }
    set(setting::kAcceptedVersions, joined);
}

bool ServerSettings::live() const {
    // Only the exact text "1" means on; "true" or " 1" reads as off, since get() does not trim.
    return get(setting::kLive) == "1";
}

bool ServerSettings::maintenance() const {
    return get(setting::kMaintenance) == "1";
}

std::string ServerSettings::news() const {
    return get(setting::kNews);
}

std::array<int, 4> ServerSettings::network_allowances() const {
    // Each value is read under its own lock, so a set() running in between can give a mix of old
    // and new allowances.
    return {get_int(setting::kAllowance1), get_int(setting::kAllowance2),
            get_int(setting::kAllowance3), get_int(setting::kAllowance4)};
}

int ServerSettings::max_audio() const {
    return get_int(setting::kMaxAudio);
}

int ServerSettings::max_video() const {
    return get_int(setting::kMaxVideo);
}

int ServerSettings::inactivity_seconds() const {
    return get_int(setting::kInactivitySeconds);
}

int ServerSettings::wallet_auto_approve_seconds() const {
    return get_int(setting::kWalletAutoApproveSeconds);
}

double ServerSettings::prize_pool() const {
    return get_double(setting::kPrizePool);
}

int ServerSettings::money_reply_delay_ms() const {
    constexpr int kMaxDelayMs = 60'000;
    // Limits the stored value on reading: 75000 becomes 60000 and -5 becomes 0.
    return std::clamp(get_int(setting::kMoneyReplyDelayMs), 0, kMaxDelayMs);
}

}  // namespace devserver::storage
