/*
 * Checks the web scripts that confirm a password, count banner clicks, offer a banner and serve
 * its picture, by sending requests and comparing the replies. The session tests log an account in,
 * which fills in its session token, post with that token, and then look into the database for what
 * the script changed. Direct storage calls take the database mutex in a short scope that ends
 * before the next request. Time comes from the fixture's clock, which a test moves by hand to make
 * a session expire.
 */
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
    // Asks by account id alone, so it tells whether a session is left whatever token the last
    // request carried.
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
    // The password is right in every row, so only the session or the e-mail can cause a refusal.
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
    // The four refused checks above did not end the real session; a wrong password does, as the
    // next test shows.
    EXPECT_TRUE(has_session(account));
}

TEST_F(AccountScriptsTest, AWrongPasswordEndsTheSession) {
    TestAccount account = make_account("miner@example.com", "Miner", "pick-axe");
    for (const std::string wrong : {"Pick-axe", ""}) {
        // The wrong password of the round before ended the session, so each round needs its own
        // login; without it the second round would get sessionerror instead of failed.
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
    // The clock has moved 86400 seconds. The token and password that succeeded above are now
    // refused, and the refused check opens no window.
    EXPECT_EQ(check(account, account.session, "pick-axe"), "sessionerror");
    EXPECT_FALSE(window_open());
}

TEST_F(AccountScriptsTest, BannerClicksAreCounted) {
    TestAccount account = make_account("miner@example.com", "Miner");
    const std::string user = std::to_string(account.id);
    for (const std::string banner : {"summer", "summer"}) {
        EXPECT_EQ(post("zelto_clickBanners.php", {{"user", user}, {"id", banner}}),
                  "response:success");
    }
    // A report without a banner id is a failure and counts nothing.
    const std::vector<Fields> refused = {
        {{"user", user}, {"id", ""}},
        {{"user", "999"}, {"id", "summer"}},
        {{"user", "x"}, {"id", "summer"}},
        {{"id", "summer"}},
        {{"user", user}},
        {{"user", user}, {"id", std::string(65, 'b')}},
    };
    for (const auto& fields : refused) {
        EXPECT_EQ(post("zelto_clickBanners.php", fields), "response:failed");
    }
    // The two clicks add up in one line. The tally is compared as a whole, so a refused report
    // that raised it or added a line would show here.
    std::string counts;
    ASSERT_EQ(admin({"banner-clicks"}, &counts), 0);
    EXPECT_EQ(counts, "summer 2\n");
}

TEST_F(AccountScriptsTest, TheBannerOfferComesFromTheSettingsAndIsOffByDefault) {
    EXPECT_EQ(get("zelto_banner.php")->body, "response:none|banner_ad:|banner_url:|banner_id:");

    set_setting("banner_ad", "https://pictures.example/b.png");
    set_setting("banner_url", "https://sponsor.example/");
    set_setting("banner_id", "summer");
    EXPECT_EQ(get("zelto_banner.php")->body,
              "response:success|banner_ad:https://pictures.example/b.png|"
              "banner_url:https://sponsor.example/|banner_id:summer");

    // A path is a picture of this server's own.
    set_setting("banner_ad", "banners/sponsor.png");
    const std::string offer = get("zelto_banner.php")->body;
    const std::string prefix = "response:success|banner_ad:http://";
    ASSERT_EQ(offer.substr(0, prefix.size()), prefix) << offer;
    EXPECT_NE(offer.find("/banners/sponsor.png|banner_url:"), std::string::npos) << offer;

    // A value the client would cut short offers nothing.
    set_setting("banner_url", "https://sponsor.example/?a=1;b=2");
    // One bad value withdraws the whole offer: the picture is still set, yet its key comes back
    // empty as well.
    EXPECT_EQ(get("zelto_banner.php")->body, "response:none|banner_ad:|banner_url:|banner_id:");
}

TEST_F(AccountScriptsTest, TheServersOwnBannerPictureIsTheSizeTheClientShows) {
    auto reply = get("banners/sponsor.png");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->get_header_value("Content-Type"), "image/png");
    const std::string& png = reply->body;
    // A PNG opens with an 8-byte signature whose bytes 1 to 3 spell PNG. The IHDR chunk follows
    // with 4 bytes of length, 4 of type, the width at 16 and the height at 20. Reading both needs
    // 24 bytes, so a shorter body stops the test before an index runs past its end.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Joins four bytes, highest first. The casts matter where char is signed: 970 is stored as 00
    // 00 03 CA, which gives 3 * 256 + 202, but CA taken as a negative char would set all the upper
    // bits.
    auto be32 = [&png](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 970);
    EXPECT_EQ(be32(20), 250);
}

}  // namespace
}  // namespace devserver::web::testing
