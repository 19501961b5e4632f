#pragma once

// Typed access to the server_settings table (key TEXT PRIMARY KEY, value TEXT NOT NULL).
//
// A key missing from the table reads as its default, so a fresh database behaves sensibly and an
// admin can change one value without writing the others. Every call locks the database itself:
// do not call these while holding db.mutex().

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/storage/Database.h"

namespace devserver::storage {

// The keys the server reads, with the value a missing key reads as.
struct SettingDefault {
    std::string_view key;
    std::string_view value;
};

namespace setting {
inline constexpr std::string_view kAcceptedVersions = "accepted_versions";  // comma list
// When set, the realtime side accepts these client versions instead: a test knob that lets a
// client past the web login meet the game server's own version refusal.
inline constexpr std::string_view kRealtimeAcceptedVersions = "realtime_accepted_versions";
inline constexpr std::string_view kLive = "live";                // "1" / "0"
inline constexpr std::string_view kMaintenance = "maintenance";  // "1" / "0"
inline constexpr std::string_view kNews = "news";
inline constexpr std::string_view kAllowance1 = "allowance_1";  // RectAudio
inline constexpr std::string_view kAllowance2 = "allowance_2";  // IconAudio
inline constexpr std::string_view kAllowance3 = "allowance_3";  // SceneAudio
inline constexpr std::string_view kAllowance4 =
    "allowance_4";  // a fourth network, unused by clients
inline constexpr std::string_view kMaxAudio = "max_audio";
inline constexpr std::string_view kMaxVideo = "max_video";
inline constexpr std::string_view kInactivitySeconds = "inactivity_seconds";
inline constexpr std::string_view kWalletAutoApproveSeconds = "wallet_auto_approve_seconds";
inline constexpr std::string_view kPrizePool = "prize_pool";  // ENJ, a decimal number
// A login session unused this long has expired (a new web login opens another).
inline constexpr std::string_view kSessionIdleSeconds = "session_idle_seconds";
// How long after a successful password check the account may be deleted.
inline constexpr std::string_view kDeleteWindowSeconds = "delete_window_seconds";
// A realtime connection that has not logged in this long after it opened is closed.
inline constexpr std::string_view kLoginDeadlineSeconds = "login_deadline_seconds";
// Open realtime connections allowed from one peer address, and in all.
inline constexpr std::string_view kMaxConnectionsPerAddress = "max_connections_per_address";
inline constexpr std::string_view kMaxConnections = "max_connections";
// Requests one realtime connection may make: a steady rate and a burst above it.
inline constexpr std::string_view kRequestsPerSecond = "requests_per_second";
inline constexpr std::string_view kRequestBurst = "request_burst";
// A test knob: how long the deposit and withdrawal scripts hold their answer back (0..60000 ms).
inline constexpr std::string_view kMoneyReplyDelayMs = "money_reply_delay_ms";
// The sponsored banner that zelto_banner.php offers (all empty: no banner). banner_ad is the
// picture's address; one without "://" is a path under this server's own address
// ("banners/sponsor.png" is the picture the server draws itself).
inline constexpr std::string_view kBannerAd = "banner_ad";
inline constexpr std::string_view kBannerUrl = "banner_url";  // the sponsor's page
inline constexpr std::string_view kBannerId = "banner_id";    // counted by the click reports
}  // namespace setting

[[nodiscard]] const std::vector<SettingDefault>& setting_defaults();

class ServerSettings {
  public:
    explicit ServerSettings(Database& db) : db_(db) {}

    // The stored value, else the default, else "".
    [[nodiscard]] std::string get(std::string_view key) const;
    void set(std::string_view key, std::string_view value);

    [[nodiscard]] std::vector<std::string> accepted_versions() const;
    // True when version is one of the accepted versions (exact match after trimming spaces).
    [[nodiscard]] bool version_accepted(std::string_view version) const;
    // The version text the web reply names as the expected one: the first accepted version.
    [[nodiscard]] std::string expected_version() const;
    void set_accepted_versions(const std::vector<std::string>& versions);

    [[nodiscard]] bool live() const;
    [[nodiscard]] bool maintenance() const;
    [[nodiscard]] std::string news() const;
    // The four audio network allowances, in the order 1..4.
    [[nodiscard]] std::array<int, 4> network_allowances() const;
    [[nodiscard]] int max_audio() const;
    [[nodiscard]] int max_video() const;
    [[nodiscard]] int inactivity_seconds() const;
    [[nodiscard]] int wallet_auto_approve_seconds() const;
    [[nodiscard]] double prize_pool() const;
    // Clamped to 0..60000.
    [[nodiscard]] int money_reply_delay_ms() const;

    // A stored value as a number; the default when the stored text is not one.
    [[nodiscard]] int get_int(std::string_view key) const;
    [[nodiscard]] double get_double(std::string_view key) const;

  private:
    Database& db_;
};

// The same reads for a caller that already holds db.mutex().
[[nodiscard]] std::string read_setting(Database& db, std::string_view key);
[[nodiscard]] double read_setting_double(Database& db, std::string_view key);
// What read_setting() and read_setting_double() answer for the text a query read for `key`
// (nullopt: no row).
[[nodiscard]] std::string setting_text(std::string_view key,
                                       const std::optional<std::string>& stored);
[[nodiscard]] double setting_double(std::string_view key, const std::optional<std::string>& stored);

// Splits a comma list and trims spaces around each entry; empty entries are dropped.
[[nodiscard]] std::vector<std::string> split_list(std::string_view text);
// The versions a realtime login may carry: the realtime list when it is set, else the list every
// client is held to. One query.
[[nodiscard]] std::vector<std::string> accepted_realtime_versions(Database& db);

}  // namespace devserver::storage
