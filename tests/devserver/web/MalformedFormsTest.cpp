/*
 * Sends broken requests to the script endpoints over HTTP and holds each script to its own fixed
 * failure text. The first test spoils the form, the second spoils the storage by renaming a table
 * under the running server, and the rest try a wrong method, an oversized body, a look-alike path
 * and a stopped server. Tests and server share db_, so direct statements here run under
 * db_->mutex(), and the lock has to be gone before a request is posted.
 */
#include "WebServerFixture.h"

#include <mutex>

namespace devserver::web::testing {
namespace {

// Every script answers a missing or malformed form with its own failure answer, as a 200 reply:
// never an error page, never a trace.
class MalformedFormsTest : public WebServerFixture {};

TEST_F(MalformedFormsTest, EveryScriptAnswersWithItsFailureText) {
    // A real account, so that rows sending its own id or email fail for the field that is missing
    // or wrong, not for an unknown account.
    const TestAccount account = make_account("miner@example.com", "Miner");
    const std::string id = std::to_string(account.id);
    // The bytes FF and FE never occur in valid UTF-8.
    const std::string bad_utf8 = "\xff\xfe";
    struct Case {
        std::string script;
        Fields fields;
        std::string response;  // the keyed "response" value, or the whole bare reply
        bool keyed;
    };
    // "1 OR 1=1" and "1e3" both begin with a digit, so a parser that stopped at the first other
    // character would take them for id 1. The confirmation row lists id twice, the account's own
    // id first, and must still fail.
    const std::vector<Case> cases = {
        {"zelto_login2.php", {}, "Invalid Request", true},
        {"zelto_login2.php", {{"email", account.email}}, "Invalid Request", true},
        {"zelto_login2.php", {{"email", bad_utf8}, {"password", "x"}}, "Invalid Request", true},
        {"zelto_register.php", {{"username", "A"}, {"password", "b"}}, "Invalid Request", false},
        {"zelto_register.php",
         {{"username", "A\nB"}, {"password", "b"}, {"email", "a@example.com"}},
         "Invalid Request",
         false},
        {"zelpi_reset_password.php", {}, "Invalid Request", false},
        {"zelto_wallet.php", {{"id", "1 OR 1=1"}, {"email", account.email}}, "wallet null", true},
        {"zelto_wallet.php", {{"id", id}, {"email", "' OR ''='"}}, "wallet null", true},
        {"zelto_deposit.php", {{"id", "-1"}, {"email", account.email}}, "failed", true},
        {"zelto_withdraw.php", {{"id", id}, {"email", account.email}}, "failed", true},
        {"zelto_vyx_withdraw.php", {{"id", id}}, "failed", true},
        {"zelto_request_verification.php", {{"email", account.email}}, "failed", true},
        {"zelto_confirm_verification.php",
         {{"id", id}, {"id", "999"}, {"email", account.email}},
         "failed",
         true},
        {"passwordcheck.php", {{"password", "x"}}, "sessionerror", false},
        {"zelto_clickBanners.php", {{"user", "1e3"}, {"id", "a"}}, "failed", true},
    };
    for (const auto& c : cases) {
        const std::string reply = post(c.script, c.fields);
        // A keyed row checks one value and ignores the other keys; a bare row must match the whole
        // body.
        EXPECT_EQ(c.keyed ? value_of(reply, "response") : reply, c.response) << c.script;
        EXPECT_EQ(reply.find("exception"), std::string::npos) << c.script;
    }
}

TEST_F(MalformedFormsTest, StorageFailuresAnswerTheFailureText) {
    TestAccount account = make_account("miner@example.com", "Miner");
    // Done while all tables still have their names; the loop below takes one away at a time.
    open_web_session(account);
    const Fields owner = {{"id", std::to_string(account.id)}, {"email", account.email}};
    struct Case {
        std::string broken_table;
        std::string script;
        Fields fields;
        std::string reply;
    };
    // Replies are compared whole, so a script whose table is gone must still send its remaining
    // keys, empty or zero. In the login row vnumber holds the 1.0.0 that the form sent.
    const std::vector<Case> cases = {
        {"deposit_addresses", "zelto_wallet.php", owner,
         "response:wallet null|enj_wallet:|free_balance:"},
        {"ledger_transfers", "zelto_deposit.php", owner,
         "response:failed|enj_wallet:|free_balance:"},
        {"wallet_link_requests", "zelto_request_verification.php", owner,
         "response:failed|qrCode:|enj_wallet:"},
        {"banner_clicks",
         "zelto_clickBanners.php",
         {{"user", std::to_string(account.id)}, {"id", "b"}},
         "response:failed"},
        {"outbox", "zelpi_reset_password.php", {{"email", account.email}}, "Server Error"},
        {"server_settings",
         "zelto_login2.php",
         {{"email", account.email}, {"password", "x"}, {"version", "1.0.0"}},
         "response:Server Error|session:|hash:|id:0|maintenance:0|version:wrong|"
         "external_enj_wallet:|vnumber:1.0.0|vpn:0|proxy:0|tor:0|relay:0|max_audio:0|"
         "max_video:0|dragon_essence:0"},
    };
    for (const auto& c : cases) {
        {
            // The inner block ends the lock before the post. A script waiting for this mutex would
            // otherwise wait on this thread, which in turn waits for the reply.
            std::scoped_lock lock(db_->mutex());
            if (db_->backend() == storage::Backend::Sqlite) {
                db_->exec("PRAGMA foreign_keys = OFF;");
            }
            // A table name cannot be a bound parameter, so it is joined into the text. Renaming
            // keeps the rows, which lets the restore below bring everything back.
            auto rename = db_->prepare("ALTER TABLE " + c.broken_table + " RENAME TO broken");
            rename.execute();
        }
        // EXPECT, not ASSERT: after a mismatch the table must still get its name back.
        EXPECT_EQ(post(c.script, c.fields), c.reply) << c.script;
        std::scoped_lock lock(db_->mutex());
        // Has to run before the next case, because only one table at a time can be called
        // "broken".
        auto restore = db_->prepare("ALTER TABLE broken RENAME TO " + c.broken_table);
        restore.execute();
    }
}

TEST_F(MalformedFormsTest, WrongMethodsAndHugeBodiesGetNoServerError) {
    auto wrong_method = get("zelto_login2.php");
    ASSERT_TRUE(wrong_method);
    // The exact status is left open; only a server error and a successful login are ruled out.
    EXPECT_NE(wrong_method->status, 500);
    EXPECT_EQ(wrong_method->body.find("loginSuccessFul"), std::string::npos);

    // With "email=" in front the body is 204806 bytes. It must be refused outright, so a 200
    // carrying a failure text is not enough.
    const std::string huge(200 * 1024, 'a');
    auto result =
        client_->Post("/zelto_login2.php", "email=" + huge, "application/x-www-form-urlencoded");
    ASSERT_TRUE(result);
    EXPECT_NE(result->status, 500);
    EXPECT_NE(result->status, 200);

    // A dot in a script's name is a dot, not "any character".
    auto lookalike = client_->Post("/zelto_login2Xphp", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(lookalike);
    EXPECT_EQ(lookalike->status, 404);
}

TEST_F(MalformedFormsTest, RequestsAfterStopFindNoServer) {
    server_->stop();
    EXPECT_EQ(server_->port(), 0);
    client_->set_connection_timeout(1, 0);
    // The result is false only when no HTTP reply came at all; an error status would still make it
    // true.
    EXPECT_FALSE(client_->Post("/zelto_news.php", "", "application/x-www-form-urlencoded"));
    server_->stop();  // stopping twice is harmless
}

}  // namespace
}  // namespace devserver::web::testing
