#include "WebServerFixture.h"

#include <mutex>

#include "devserver/storage/Accounts.h"

namespace devserver::web::testing {
namespace {

class AccountScriptsTest : public WebServerFixture {
  protected:
    std::string check(const TestAccount& account, const std::string& session,
                      const std::string& password) {
        return post("passwordcheck.php",
                    {{"email", account.email}, {"sessiontime", session}, {"password", password}});
    }
    bool has_session(const TestAccount& account) {
        std::scoped_lock lock(db_->mutex());
        return storage::has_session(*db_, account.id);
    }
};

TEST_F(AccountScriptsTest, PasswordCheckTellsSessionErrorsFromWrongPasswords) {
    TestAccount account = make_account("miner@example.com", "Miner", "pick-axe");
    TestAccount other = make_account("other@example.com", "Other", "shovel");
    login(account);
    login(other);
    struct Case {
        const char* what;
        std::string email;
        std::string session;
        std::string password;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"right session and password", account.email, account.session, "pick-axe", "success"},
        {"another account's session", account.email, other.session, "pick-axe", "sessionerror"},
        {"made-up session", account.email, std::string(64, '0'), "pick-axe", "sessionerror"},
        {"empty session", account.email, "", "pick-axe", "sessionerror"},
        {"unknown e-mail", "nobody@example.com", account.session, "pick-axe", "sessionerror"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(post("passwordcheck.php",
                       {{"email", c.email}, {"sessiontime", c.session}, {"password", c.password}}),
                  c.reply)
            << c.what;
    }
    EXPECT_TRUE(has_session(account));
}

TEST_F(AccountScriptsTest, AWrongPasswordEndsTheSession) {
    TestAccount account = make_account("miner@example.com", "Miner", "pick-axe");
    for (const std::string wrong : {"Pick-axe", ""}) {
        login(account);
        EXPECT_EQ(check(account, account.session, wrong), "failed") << wrong;
        EXPECT_FALSE(has_session(account));
        EXPECT_EQ(check(account, account.session, "pick-axe"), "sessionerror");
    }
}

TEST_F(AccountScriptsTest, OnlyARightPasswordOpensTheDeletionWindowAndSessionsExpire) {
    TestAccount account = make_account("miner@example.com", "Miner", "pick-axe");
    const auto window_open = [&] {
        std::scoped_lock lock(db_->mutex());
        return storage::take_deletion_window(*db_, account.id, context_now());
    };
    login(account);
    EXPECT_EQ(check(account, std::string(64, '0'), "pick-axe"), "sessionerror");
    EXPECT_FALSE(window_open());
    EXPECT_EQ(check(account, account.session, "pick-axe"), "success");
    EXPECT_TRUE(window_open());
    // The web login named its peer: the session is bound to the loopback address.
    {
        std::scoped_lock lock(db_->mutex());
        EXPECT_EQ(
            storage::check_realtime_session(*db_, account.id, "127.0.0.1", "d", context_now()),
            storage::RealtimeSessionCheck::Accepted);
        EXPECT_EQ(storage::check_realtime_session(*db_, account.id, "10.0.0.1", "d", context_now()),
                  storage::RealtimeSessionCheck::OtherAddress);
    }
    // A day unused: the session no longer opens anything.
    clock_->advance(24 * 3600.0);
    EXPECT_EQ(check(account, account.session, "pick-axe"), "sessionerror");
    EXPECT_FALSE(window_open());
}

TEST_F(AccountScriptsTest, BannerClicksAreCounted) {
    TestAccount account = make_account("miner@example.com", "Miner");
    const std::string user = std::to_string(account.id);
    for (const std::string banner : {"summer", "summer", ""}) {
        EXPECT_EQ(post("zelto_clickBanners.php", {{"user", user}, {"id", banner}}),
                  "response:success");
    }
    const std::vector<Fields> refused = {
        {{"user", "999"}, {"id", "summer"}},
        {{"user", "x"}, {"id", "summer"}},
        {{"id", "summer"}},
        {{"user", user}},
        {{"user", user}, {"id", std::string(65, 'b')}},
    };
    for (const auto& fields : refused) {
        EXPECT_EQ(post("zelto_clickBanners.php", fields), "response:failed");
    }
    std::string counts;
    ASSERT_EQ(admin({"banner-clicks"}, &counts), 0);
    EXPECT_EQ(counts, "(none) 1\nsummer 2\n");
}

}  // namespace
}  // namespace devserver::web::testing
