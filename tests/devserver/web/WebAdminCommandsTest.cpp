/*
 * Runs admin commands in process and checks what they change through the login and wallet scripts'
 * replies, or checks just their exit codes. The commands and the web server work on the same
 * database object, so each effect is looked for in the next post, without a restart. The fixture
 * builds a new server and database for each test, so accounts and switches set in one test do not
 * reach another.
 */
#include "WebServerFixture.h"

#include "devserver/storage/ServerSettings.h"

namespace devserver::web::testing {
namespace {

using WebAdminCommandsTest = WebServerFixture;

TEST_F(WebAdminCommandsTest, SwitchesAndVerdictsReachTheLoginReply) {
    TestAccount account = make_account("miner@example.com", "Miner");
    // Mixed flags let a misplaced one show: with 1 0 1 0, the reply must give vpn 1, tor 1 and
    // proxy 0.
    ASSERT_EQ(admin({"set-verdicts", account.email, "1", "0", "1", "0"}), 0);
    ASSERT_EQ(admin({"set-maintenance", "1"}), 0);
    const Fields form = {{"email", account.email},
                         {"password", account.password},
                         {"version", "1.0.0"},
                         {"platform", "Android"}};
    std::string reply = post("zelto_login2.php", form);
    EXPECT_EQ(value_of(reply, "vpn"), "1");
    EXPECT_EQ(value_of(reply, "tor"), "1");
    EXPECT_EQ(value_of(reply, "proxy"), "0");
    EXPECT_EQ(value_of(reply, "maintenance"), "1");
    ASSERT_EQ(admin({"set-live", "0"}), 0);
    // The same correct credentials get "Coming Soon" as their response while the live switch is 0.
    EXPECT_EQ(value_of(post("zelto_login2.php", form), "response"), "Coming Soon");
    ASSERT_EQ(admin({"set-live", "1"}), 0);
    ASSERT_EQ(admin({"set-maintenance", "0"}), 0);
    reply = post("zelto_login2.php", form);
    EXPECT_EQ(value_of(reply, "response"), "loginSuccessFul");
    EXPECT_EQ(value_of(reply, "maintenance"), "0");
}

// A linked wallet stored as it stands reaches the login reply as it stands (only the record's
// own separators are replaced), for playing a client's check of it.
TEST_F(WebAdminCommandsTest, AStoredLinkedWalletReachesTheLoginReplyUnchecked) {
    TestAccount account = make_account("miner@example.com", "Miner");
    const Fields form = {{"email", account.email},
                         {"password", account.password},
                         {"version", "1.0.0"},
                         {"platform", "Android"}};
    // None of these values holds "|" or ";", where value_of would cut them, so each can be
    // compared whole.
    for (const char* stored : {"0x12", "0xfeed<b>face</b>", "x' OR '1'='1"}) {
        SCOPED_TRACE(stored);
        ASSERT_EQ(admin({"store-linked-wallet", account.email, stored}), 0);
        EXPECT_EQ(value_of(post("zelto_login2.php", form), "external_enj_wallet"), stored);
    }
    EXPECT_EQ(admin({"store-linked-wallet", "nobody@example.com", "0xfeedface"}), 1);
}

TEST_F(WebAdminCommandsTest, RefusesBadArguments) {
    make_account("miner@example.com", "Miner");
    // Code 2 goes with arguments that are refused as such, code 1 with a well-formed command for
    // an account that does not exist.
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"set-live", "yes"}, 2},
        {{"set-live"}, 2},
        {{"set-maintenance", "2"}, 2},
        {{"set-verdicts", "miner@example.com", "1", "0", "x", "0"}, 2},
        {{"set-verdicts", "nobody@example.com", "1", "0", "0", "0"}, 1},
        {{"send-tokens", "0xabc"}, 2},
        {{"grant-vyx", "miner@example.com", "many"}, 2},
        {{"deposit-address", "nobody@example.com"}, 1},
    };
    for (const auto& [args, code] : cases) {
        EXPECT_EQ(admin(args), code) << args.front();
    }
    // Both set-live calls above were refused, so the switch must still read as in a fresh
    // database.
    EXPECT_EQ(storage::ServerSettings(*db_).live(), true);
}

TEST_F(WebAdminCommandsTest, DepositAddressCommandPrintsTheScriptsAddress) {
    TestAccount account = make_account("miner@example.com", "Miner");
    open_web_session(account);
    std::string printed;
    ASSERT_EQ(admin({"deposit-address", account.email}, &printed), 0);
    const std::string reply =
        post("zelto_wallet.php", {{"id", std::to_string(account.id)}, {"email", account.email}});
    // The command ends its output with a newline, which the reply's field does not have.
    EXPECT_EQ(printed, value_of(reply, "enj_wallet") + "\n");
}

}  // namespace
}  // namespace devserver::web::testing
