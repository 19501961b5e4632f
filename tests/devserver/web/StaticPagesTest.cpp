/*
 * Fetches the pages whose addresses the shipped settings file lists, through the fixture's test
 * server, and checks that names off that list answer 404.
 */
#include <fstream>

#include <nlohmann/json.hpp>

#include "WebServerFixture.h"

namespace devserver::web::testing {
namespace {

class StaticPagesTest : public WebServerFixture {};

// The path of an address after its host and "/" ("http://127.0.0.1:8080/pages/x.html" gives
// "pages/x.html").
std::string path_of(const std::string& address) {
    const auto host = address.find("://");
    // The search starts past "://" so the slashes of the scheme are not taken for the end of the
    // host: in the address above the scheme ends at 7 and the slash found is at 21. With no slash
    // left the path is empty.
    const auto slash = address.find('/', host == std::string::npos ? 0 : host + 3);
    return slash == std::string::npos ? "" : address.substr(slash + 1);
}

TEST_F(StaticPagesTest, EveryOutwardPageOfTheShippedSettingsExists) {
    std::ifstream file(std::string(DELVORA_SOURCE_DIR) + "/config/settings.json");
    ASSERT_TRUE(file) << "config/settings.json";
    const auto settings = nlohmann::json::parse(file);
    ASSERT_TRUE(settings.contains("pages"));
    // An empty or shortened list would let the loop below pass with little or nothing fetched.
    ASSERT_GE(settings["pages"].size(), 13u);
    for (const auto& [key, address] : settings["pages"].items()) {
        const auto reply = get(path_of(address.get<std::string>()));
        ASSERT_TRUE(reply) << key;
        EXPECT_EQ(reply->status, 200) << key << " " << address;
        EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8") << key;
        EXPECT_NE(reply->body.find("<title>"), std::string::npos) << key;
    }
}

TEST_F(StaticPagesTest, OtherNamesAreNotPages) {
    for (const char* path : {"pages/nothing.html", "pages/../devserver.db", "pages/Store.html",
                             "pages/store.htm", "pages/.html"}) {
        const auto reply = get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 404) << path;
    }
}

}  // namespace
}  // namespace devserver::web::testing
