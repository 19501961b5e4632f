/*
 * Checks how settings are read from a file or a text, what they fall back to, and which file is
 * chosen. load_settings() takes an optional path and parse_settings() a text with a name for it;
 * both give either an error or the settings with a list of warnings. An unknown key is only a
 * warning, whereas a wrong type or value is an error that names the key. Whole settings are
 * compared through settings_to_json(), which turns them back into text.
 */
#include "platform/settings/Settings.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/TempDir.h"

namespace platform::settings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The file in the source tree itself, so the test checks what is shipped and not a copy. The build
// must define DELVORA_SOURCE_DIR as a string.
const fs::path kShipped = fs::path(DELVORA_SOURCE_DIR) / "config" / "settings.json";

// Gives each test a temporary folder of its own, so settings files written by one test are not
// seen by another.
class SettingsFileTest : public ::testing::Test {
  protected:
    fs::path write(const std::string& text) {
        fs::path file = dir_.path() / "settings.json";
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before its path is returned. Opening also truncates, so a
        // second write() replaces the first text.
        std::ofstream(file) << text;
        return file;
    }

    platform::testing::TempDir dir_{"delvora-settings"};
};

TEST(SettingsDefaults, ShippedFileHoldsEveryKeyWithItsDefault) {
    Result<LoadedSettings> result = load_settings(kShipped);
    ASSERT_TRUE(result.ok()) << result.error();
    // A warning here would mean that the shipped file holds a key the loader does not know.
    EXPECT_TRUE(result->warnings.empty());

    std::ifstream in(kShipped);
    const json shipped = json::parse(in);
    // Compared as parsed JSON, so layout and key order do not matter, but a missing key, an extra
    // key or a different value does.
    EXPECT_EQ(shipped, json::parse(settings_to_json(Settings{})))
        << "config/settings.json and the built-in defaults differ";

    const Settings& s = result->settings;
    // The literals pin the values themselves: changing the file and the built-in defaults together
    // would pass the comparison above but fail here.
    EXPECT_EQ(s.realtime.host, "127.0.0.1");
    EXPECT_EQ(s.realtime.port, 7780);
    EXPECT_EQ(s.web.base_url, "http://127.0.0.1:8080/");
    EXPECT_FALSE(s.web.ca_file.has_value());
    EXPECT_EQ(s.adverts.rectaudio_ad_unit, "rewarded_300x250");
    EXPECT_EQ(s.adverts.banner_ad_unit, "banner-320x50");
    EXPECT_EQ(s.adverts.video_ad_unit, "rewarded-video");
    EXPECT_EQ(s.log_level, "info");
    EXPECT_FALSE(s.device.device_id_unavailable);
    EXPECT_EQ(s.device.network_reachable, NetworkOverride::Auto);
    EXPECT_TRUE(s.data_dir.empty());
}

TEST(SettingsDefaults, NoFileGivesTheBuiltInDefaults) {
    // Naming no file at all is fine and gives the defaults, whereas naming a file that does not
    // exist is an error, as a later test checks.
    Result<LoadedSettings> result = load_settings(std::nullopt);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(settings_to_json(result->settings), settings_to_json(Settings{}));
}

TEST_F(SettingsFileTest, OverrideFileChangesOnlyTheKeysItNames) {
    Result<LoadedSettings> result = load_settings(write(R"({
        "realtime": {"host": "10.0.0.5", "port": 9000},
        "web": {"ca_file": "certs/local-ca.pem"},
        "pages": {"store": "https://store.example.invalid/delvora"},
        "attribution": {"api_key": "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
        "log_level": "debug",
        "device": {"device_id_unavailable": true, "network_reachable": "no"},
        "data_dir": "/var/delvora-test"
    })"));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->warnings.empty());
    const Settings& s = result->settings;
    EXPECT_EQ(s.realtime.host, "10.0.0.5");
    EXPECT_EQ(s.realtime.port, 9000);
    EXPECT_EQ(s.web.ca_file, fs::path("certs/local-ca.pem"));
    // base_url is in the same section as the overridden ca_file, so a section in the file is
    // merged key by key and does not replace the defaults as a whole.
    EXPECT_EQ(s.web.base_url, Settings{}.web.base_url);
    EXPECT_EQ(s.pages.store, "https://store.example.invalid/delvora");
    EXPECT_EQ(s.pages.terms, Settings{}.pages.terms);
    EXPECT_EQ(s.attribution.api_key, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    EXPECT_EQ(s.log_level, "debug");
    EXPECT_TRUE(s.device.device_id_unavailable);
    EXPECT_EQ(s.device.network_reachable, NetworkOverride::No);
    // The answer is an optional bool: No gives a real false, which must stay distinct from Auto's
    // nullopt, meaning that nothing is forced.
    EXPECT_EQ(forced_answer(s.device.network_reachable), false);
    EXPECT_EQ(forced_answer(NetworkOverride::Yes), true);
    EXPECT_EQ(forced_answer(NetworkOverride::Auto), std::nullopt);
    EXPECT_EQ(s.data_dir, fs::path("/var/delvora-test"));
}

TEST(SettingsText, WrittenSettingsReadBackUnchanged) {
    Settings s;
    // 1 is the lowest port accepted; 0 is refused in a test below.
    s.realtime.port = 1;
    s.web.ca_file = "ca.pem";
    s.pages.brenlow_website = "https://brenlow.example.invalid/";
    s.device.network_reachable = NetworkOverride::Yes;
    s.device.device_id_unavailable = true;
    s.data_dir = "data";
    Result<LoadedSettings> back = parse_settings(settings_to_json(s), "written");
    ASSERT_TRUE(back.ok()) << back.error();
    // Both sides go through settings_to_json(), so a field that is written but not read back shows
    // up as its default and fails the comparison.
    EXPECT_EQ(settings_to_json(back->settings), settings_to_json(s));
}

TEST(SettingsText, EmptyCaFileMeansNone) {
    Result<LoadedSettings> result = parse_settings(R"({"web": {"ca_file": ""}})", "text");
    ASSERT_TRUE(result.ok()) << result.error();
    // An optional holding an empty path would still have a value, so the check is for no value at
    // all.
    EXPECT_FALSE(result->settings.web.ca_file.has_value());
}

TEST(SettingsText, UnknownKeysAreWarningsNamingTheKey) {
    struct Case {
        const char* json;
        const char* key;
    };
    // The third case has an unknown section with a key inside it and must give one warning for the
    // section, not a second for the key. The last puts a known key beside the unknown one, which
    // must not be reported.
    const Case cases[] = {
        {R"({"colour": "red"})", "'colour'"},
        {R"({"realtime": {"hots": "1.2.3.4"}})", "'realtime.hots'"},
        {R"({"advert": {"banner_ad_unit": "x"}})", "'advert'"},
        {R"({"device": {"network_reachable": "yes", "gps": true}})", "'device.gps'"},
    };
    for (const Case& c : cases) {
        Result<LoadedSettings> result = parse_settings(c.json, "text");
        ASSERT_TRUE(result.ok()) << c.json << ": " << result.error();
        // Asserted, not just expected, because the next line reads the first warning.
        ASSERT_EQ(result->warnings.size(), 1u) << c.json;
        // The quotes are part of the search, so the full dotted key has to be named:
        // 'realtime.hots' is not satisfied by 'realtime' or 'hots' alone.
        EXPECT_NE(result->warnings[0].find(c.key), std::string::npos) << result->warnings[0];
    }
}

TEST(SettingsText, WrongTypesStopStartUpNamingTheKey) {
    struct Case {
        const char* json;
        const char* key;
    };
    // Values are not converted: "7780" is no port, 1 is no bool and null does not stand for a
    // missing key. Ports must be whole numbers from 1 to 65535, so 0, 65536, -1 and 7780.5 all
    // fail.
    const Case cases[] = {
        {R"({"realtime": {"port": "7780"}})", "'realtime.port'"},
        {R"({"realtime": {"port": 0}})", "'realtime.port'"},
        {R"({"realtime": {"port": 65536}})", "'realtime.port'"},
        {R"({"realtime": {"port": -1}})", "'realtime.port'"},
        {R"({"realtime": {"port": 7780.5}})", "'realtime.port'"},
        {R"({"realtime": {"host": 127}})", "'realtime.host'"},
        {R"({"realtime": "127.0.0.1:7780"})", "'realtime'"},
        {R"({"web": {"ca_file": 5}})", "'web.ca_file'"},
        {R"({"pages": {"terms": null}})", "'pages.terms'"},
        {R"({"device": {"device_id_unavailable": "yes"}})", "'device.device_id_unavailable'"},
        {R"({"device": {"network_reachable": "maybe"}})", "'device.network_reachable'"},
        {R"({"device": {"network_reachable": true}})", "'device.network_reachable'"},
        {R"({"log_level": "loud"})", "'log_level'"},
        {R"({"ui": {"notation": "roman"}})", "'ui.notation'"},
        {R"({"ui": {"scale": 99.5}})", "'ui.scale'"},
        {R"({"ui": {"scale": 201}})", "'ui.scale'"},
        {R"({"ui": {"scale": "150%"}})", "'ui.scale'"},
        {R"({"ui": {"high_contrast": 1}})", "'ui.high_contrast'"},
        {R"({"data_dir": ["a"]})", "'data_dir'"},
    };
    for (const Case& c : cases) {
        Result<LoadedSettings> result = parse_settings(c.json, "text");
        EXPECT_FALSE(result.ok()) << c.json;
        // The message must name the key at fault, so that a user can find it in the file.
        EXPECT_NE(result.error().find(c.key), std::string::npos)
            << c.json << ": " << result.error();
    }
}

TEST_F(SettingsFileTest, UnreadableOrMalformedFilesAreErrors) {
    // Being valid JSON is not enough: [1, 2] and 42 parse, but the top level has to be an object.
    // The others do not parse, the second because of its trailing comma.
    const char* bad_texts[] = {"{", R"({"realtime": {"port": 7780,}})", "[1, 2]", "", "42"};
    for (const char* text : bad_texts) {
        Result<LoadedSettings> result = load_settings(write(text));
        EXPECT_FALSE(result.ok()) << text;
        // The error has to name the file, since the user may have picked it by command line or
        // environment.
        EXPECT_NE(result.error().find("settings.json"), std::string::npos) << result.error();
    }
    Result<LoadedSettings> missing = load_settings(dir_.path() / "absent.json");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("absent.json"), std::string::npos) << missing.error();
}

TEST(SettingsPath, CommandLineBeatsEnvironmentBeatsShippedFile) {
    struct Case {
        std::optional<std::string> command_line;
        std::optional<std::string> environment;
        const char* expected;
    };
    // An empty string counts as not given: an empty command line with env.json gives env.json, and
    // an empty environment value with no command line gives shipped.json.
    const Case cases[] = {
        {"cli.json", "env.json", "cli.json"}, {std::nullopt, "env.json", "env.json"},
        {"", "env.json", "env.json"},         {std::nullopt, std::nullopt, "shipped.json"},
        {std::nullopt, "", "shipped.json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_settings_path(c.command_line, c.environment, "shipped.json"),
                  fs::path(c.expected));
    }
}

}  // namespace
}  // namespace platform::settings
