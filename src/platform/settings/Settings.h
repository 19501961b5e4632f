#pragma once

// Start-up configuration of the client: one JSON file, read once before the first scene.
//
// The file is chosen by choose_settings_path(): the --settings argument, else the environment
// variable DELVORA_SETTINGS, else the defaults shipped with the game (config/settings.json). Every
// key is optional; a missing key keeps the default below. Keys are snake_case and grouped in
// objects:
//
//   realtime.host            text    IPv4 address of the game server ("127.0.0.1")
//   realtime.port            integer TCP port of the game server, 1..65535 (7780)
//   web.base_url             text    base address of the web-service scripts, ends in "/"
//   web.ca_file              text    CA bundle for verifying the web service's TLS certificate;
//                                    "" or null = the system's trust store
//   pages.store              text    the game's page in the app store (update prompt, review)
//   pages.terms              text    terms and conditions
//   pages.password_reset     text    the web service's own password-reset form
//   pages.guide              text    how-to-play guide
//   pages.telegram           text    the maker's channel on Telegram
//   pages.discord            text    the game's server on Discord
//   pages.twitter            text    the maker's account on X
//   pages.maker_website      text    the maker's website ("more games")
//   pages.web_wallet         text    the maker's page for wallet deposits and withdrawals
//   pages.nft_collection     text    the game's NFT collection on an outside marketplace
//   pages.nft_collection_short text  a short link to the same collection
//   pages.brenlow_guide      text    the guide of the sister product Brenlow
//   pages.brenlow_website    text    the website of Brenlow
//   adverts.rectaudio_ad_unit      text  RectAudio ad unit name
//   adverts.iconaudio_app_key      text  IconAudio application key (8-4-4-4-12 hex groups)
//   adverts.iconaudio_placement_id text  IconAudio placement id (9 decimal digits)
//   adverts.videoads_publisher_id  text  VideoAds publisher id (decimal number)
//   adverts.videoads_app_id        text  VideoAds application id (decimal number)
//   adverts.banner_ad_unit         text  VideoAds banner ad unit
//   adverts.video_ad_unit          text  VideoAds rewarded-video ad unit
//   adverts.network_mode           text  automatic (the simulated networks load and play by
//                                        themselves) | scripted (only a script moves them)
//   adverts.available              bool  false: the networks cannot be initialised
//   adverts.load_seconds           number seconds from a load request to an advert, 0..3600 (2)
//   adverts.fill_rate              number chance that a load brings an advert, 0..1 (1)
//   adverts.play_seconds           number length of one advert, 0..3600 (8)
//   adverts.outcome                text  how an automatic play ends: finish | skip | fail | cancel
//   consent.config_id        text    ConsentSdk configuration id ("" = the service's default)
//   attribution.api_key      text    AttributionSdk API key (32 upper-case letters and digits)
//   log_level                text    trace | debug | info | warn | error | critical | off
//   device.device_id_unavailable bool the unique device identifier reports "n/a" (tests the
//                                     fallback identifier)
//   device.network_reachable text    auto (ask the network interfaces) | yes | no
//   ui.notation              text    how the gem and price displays write large numbers: short
//                                    (the game's own "1.5 M", the default) | scientific ("1.23e6")
//                                    | engineering (the power a multiple of three: "12.3e6")
//   ui.scale                 number  the size of the drawn interface in per cent, 100..200 (100);
//                                    the Settings panel's choice, kept in the preferences, wins
//   ui.high_contrast         bool    light texts on dark plates and outlined controls (false);
//                                    the Settings panel's choice, kept in the preferences, wins
//   data_dir                 text    where preferences and secrets live; "" =
//   $XDG_DATA_HOME/delvora
//                                    or ~/.local/share/delvora
//
// The advert, consent and attribution values are configuration handed to those services, not user
// secrets. An unknown key is a warning (a typo must not stop the game); a value of the wrong type
// or out of range stops start-up with a message that names the key.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace platform::settings {

enum class NetworkOverride { Auto, Yes, No };

// The answer a network override forces: nullopt for Auto (ask the network interfaces).
[[nodiscard]] inline std::optional<bool> forced_answer(NetworkOverride value) {
    switch (value) {
        case NetworkOverride::Yes:
            return true;
        case NetworkOverride::No:
            return false;
        case NetworkOverride::Auto:
            break;
    }
    return std::nullopt;
}

struct RealtimeSettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 7780;
};

struct WebSettings {
    std::string base_url = "http://127.0.0.1:8080/";
    std::optional<std::filesystem::path> ca_file;
};

// Outward pages opened in the browser. The defaults are pages of the local dev server.
struct PageSettings {
    std::string store = "http://127.0.0.1:8080/pages/store.html";
    std::string terms = "http://127.0.0.1:8080/pages/terms.html";
    std::string password_reset = "http://127.0.0.1:8080/pages/password_reset.html";
    std::string guide = "http://127.0.0.1:8080/pages/guide.html";
    std::string telegram = "http://127.0.0.1:8080/pages/telegram.html";
    std::string discord = "http://127.0.0.1:8080/pages/discord.html";
    std::string twitter = "http://127.0.0.1:8080/pages/twitter.html";
    std::string maker_website = "http://127.0.0.1:8080/pages/maker.html";
    std::string web_wallet = "http://127.0.0.1:8080/pages/wallet.html";
    std::string nft_collection = "http://127.0.0.1:8080/pages/nft_collection.html";
    std::string nft_collection_short = "http://127.0.0.1:8080/pages/nft_collection.html";
    std::string brenlow_guide = "http://127.0.0.1:8080/pages/brenlow_guide.html";
    std::string brenlow_website = "http://127.0.0.1:8080/pages/brenlow.html";
};

struct AdvertSettings {
    std::string rectaudio_ad_unit = "rewarded_300x250";
    std::string iconaudio_app_key = "00000000-0000-0000-0000-000000000000";
    std::string iconaudio_placement_id = "000000000";
    std::string videoads_publisher_id = "0";
    std::string videoads_app_id = "0";
    std::string banner_ad_unit = "banner-320x50";
    std::string video_ad_unit = "rewarded-video";
    // The simulated networks behind the advert stand-ins.
    std::string network_mode = "automatic";
    bool available = true;
    double load_seconds = 2;
    double fill_rate = 1;
    double play_seconds = 8;
    std::string outcome = "finish";
};

struct ConsentSettings {
    std::string config_id;
};

struct AttributionSettings {
    std::string api_key = "00000000000000000000000000000000";
};

struct DeviceSettings {
    bool device_id_unavailable = false;
    NetworkOverride network_reachable = NetworkOverride::Auto;
};

struct UiSettings {
    std::string notation = "short";
    double scale = 100;  // per cent
    bool high_contrast = false;
};

struct Settings {
    RealtimeSettings realtime;
    WebSettings web;
    PageSettings pages;
    AdvertSettings adverts;
    ConsentSettings consent;
    AttributionSettings attribution;
    std::string log_level = "info";
    DeviceSettings device;
    UiSettings ui;
    std::filesystem::path data_dir;  // empty = the user's data directory
};

// Settings read, and what was said about them.
struct LoadedSettings {
    Settings settings;
    std::vector<std::string> warnings;  // unknown keys; already logged
};

// nullopt gives the built-in defaults. A file that cannot be read, malformed JSON, a top level that
// is not an object, or a value of the wrong type is an error: start-up must stop (it is logged).
[[nodiscard]] Result<LoadedSettings> load_settings(
    const std::optional<std::filesystem::path>& file);
// The same for a JSON text; source names it in messages.
[[nodiscard]] Result<LoadedSettings> parse_settings(std::string_view json_text,
                                                    std::string_view source);

// The file to read: the command-line value, else the environment value, else the shipped file.
// Empty texts count as absent.
[[nodiscard]] std::filesystem::path choose_settings_path(
    const std::optional<std::string>& command_line, const std::optional<std::string>& environment,
    const std::filesystem::path& shipped_defaults);

// The settings as the JSON document that parse_settings() reads (every key present).
[[nodiscard]] std::string settings_to_json(const Settings& settings);

}  // namespace platform::settings
