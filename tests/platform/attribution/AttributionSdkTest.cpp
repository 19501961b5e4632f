/*
 * Checks that attribution calls are kept as records in memory and appended to a log file as JSON
 * lines. The fixture builds an AttributionService on a temporary folder and a clock that stands
 * still, so time stamps can be compared exactly. A test gets an AttributionSdk for a key from the
 * service, calls it, and then reads the file, events_text() or records().
 */
#include "platform/attribution/AttributionSdk.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace platform::attribution {
namespace {

// Each line is parsed on its own, so a record split over two lines throws and fails the test. A
// file that cannot be opened gives an empty list.
std::vector<nlohmann::json> read_lines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

class AttributionTest : public ::testing::Test {
  protected:
    // The order matters: service_ is built from the clock and the folder, so both must be declared
    // before it.
    platform::testing::TempDir dir_{"delvora-attribution"};
    ManualClock clock_{UtcTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 3}}};
    AttributionService service_{clock_, dir_.path() / "attribution.jsonl"};
};

TEST_F(AttributionTest, OneInstancePerKey) {
    AttributionSdk& a = service_.instance("KEY1");
    EXPECT_EQ(&service_.instance("KEY1"), &a);
    EXPECT_NE(&service_.instance("KEY2"), &a);
    EXPECT_EQ(a.api_key(), "KEY1");
}

TEST_F(AttributionTest, EveryCallIsAppendedAsOneJsonLine) {
    AttributionSdk& sdk = service_.instance("ABCDEF0123456789ABCDEF0123456789");
    sdk.set_app_store_type(AppStore::GooglePlay);
    sdk.connect();
    sdk.set_customer_user_id("17");
    sdk.send_event("login");

    const auto lines = read_lines(service_.log_file());
    // The loop indexes calls[] by line number, so the count must be exactly four before it runs.
    ASSERT_EQ(lines.size(), 4u);
    const char* calls[] = {"app_store", "connect", "customer_user_id", "event"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["call"], calls[i]);
        EXPECT_EQ(lines[i]["api_key"], "ABCDEF0123456789ABCDEF0123456789");
        EXPECT_EQ(lines[i]["time"], "2026-03-03T00:00:00.0000000Z");
    }
    EXPECT_EQ(lines[0]["value"], "google_play");
    EXPECT_EQ(lines[2]["value"], "17");
    EXPECT_EQ(lines[3]["name"], "login");
    EXPECT_EQ(lines[3]["customer_user_id"], "17");
    EXPECT_TRUE(sdk.connected());
    struct stat info {};
    ASSERT_EQ(::stat(service_.log_file().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the log names the player: it is the user's alone";
}

TEST_F(AttributionTest, TheEventsTextListsEachEventWithItsUser) {
    AttributionSdk& sdk = service_.instance("K");
    sdk.connect();
    // connect() is logged as a call but is not an event, so the text stays empty.
    EXPECT_EQ(service_.events_text(), "");
    sdk.set_customer_user_id("5");
    sdk.send_event("login");
    sdk.set_customer_user_id("6");
    sdk.send_event("login");
    // The first event keeps user 5 although the id is 6 by now: the user is fixed when the event
    // is sent.
    EXPECT_EQ(service_.events_text(), "login user=5\nlogin user=6");
}

TEST_F(AttributionTest, AFileThatCannotBeWrittenCostsOnlyTheFileRecord) {
    // The parent folder is never created, so the file cannot be opened, while the record in memory
    // remains.
    AttributionService service(clock_, dir_.path() / "missing-folder" / "attribution.jsonl");
    service.instance("K").send_event("login");
    EXPECT_EQ(service.records().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(service.log_file()));
}

}  // namespace
}  // namespace platform::attribution
