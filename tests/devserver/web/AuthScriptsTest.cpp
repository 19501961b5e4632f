/*
 * Drives the login, registration and password-reset scripts through posts and checks both the
 * reply texts and what reached the database. A login reply is a keyed record, read field by field
 * with value_of, while registration and reset answer with one plain text. The limit tests depend
 * on the exact number and order of their requests, and move the fixture's clock to begin a new
 * period. Where a test reads tables directly, it takes the database mutex after its requests or in
 * a scope that ends before the next one.
 */
#include "WebServerFixture.h"

#include <mutex>
#include <regex>

#include "devserver/storage/Accounts.h"
#include "devserver/storage/Passwords.h"
#include "devserver/storage/ServerSettings.h"

namespace devserver::web::testing {
namespace {

// Every login reply in the outcome table is searched for all of these, refused ones included;
// their order is not checked.
const std::vector<std::string> kLoginKeys = {
    "response",      "session", "hash",  "id",  "maintenance", "version",   "external_enj_wallet",
    "vnumber",       "vpn",     "proxy", "tor", "relay",       "max_audio", "max_video",
    "dragon_essence"};

class AuthScriptsTest : public WebServerFixture {
  protected:
    // Returns the whole reply and, unlike login, puts no session into an account. A successful
    // call still starts a new session on the server, so a token kept from an earlier login is out
    // of date afterwards.
    std::string login_reply(const std::string& email, const std::string& password,
                            const std::string& version = "1.0.0") {
        return post("zelto_login2.php", {{"email", email},
                                         {"password", password},
                                         {"version", version},
                                         {"platform", "Android"}});
    }
};

TEST_F(AuthScriptsTest, LoginOutcomesCarryEveryKey) {
    make_account("miner@example.com", "Miner", "pick-axe");
    struct Case {
        const char* what;
        std::string email;
        std::string password;
        std::string version;
        std::string live;
        std::string maintenance;
        std::string response;
        std::string version_verdict;
        std::string vnumber;
        bool session;
    };
    // The password is judged whatever the version: 0.9.0 with a wrong password gets the password
    // text beside the version verdict wrong. With the right password an old client, or a client
    // during maintenance, reads loginSuccessFul but gets no session. vnumber repeats an accepted
    // version, 1.1.0 for 1.1.0, and gives 1.0.0 to the refused 0.9.0.
    const std::vector<Case> cases = {
        {"right password", "miner@example.com", "pick-axe", "1.0.0", "1", "0", "loginSuccessFul",
         "correct", "1.0.0", true},
        {"e-mail in another case", "MINER@example.COM", "pick-axe", "1.0.0", "1", "0",
         "loginSuccessFul", "correct", "1.0.0", true},
        {"wrong password", "miner@example.com", "Pick-axe", "1.0.0", "1", "0",
         "Username or Password Incorrect", "correct", "1.0.0", false},
        {"unknown e-mail", "nobody@example.com", "pick-axe", "1.0.0", "1", "0",
         "Email Not Registered", "correct", "1.0.0", false},
        {"not live", "miner@example.com", "pick-axe", "1.0.0", "0", "0", "Coming Soon", "correct",
         "1.0.0", false},
        {"old client", "miner@example.com", "pick-axe", "0.9.0", "1", "0", "loginSuccessFul",
         "wrong", "1.0.0", false},
        {"old client, wrong password", "miner@example.com", "nope", "0.9.0", "1", "0",
         "Username or Password Incorrect", "wrong", "1.0.0", false},
        {"maintenance", "miner@example.com", "pick-axe", "1.0.0", "1", "1", "loginSuccessFul",
         "correct", "1.0.0", false},
        {"second accepted version", "miner@example.com", "pick-axe", "1.1.0", "1", "0",
         "loginSuccessFul", "correct", "1.1.0", true},
    };
    // Both versions stay accepted for the whole table. The second one must match despite the space
    // after the comma.
    set_setting(storage::setting::kAcceptedVersions, "1.0.0, 1.1.0");
    for (const auto& c : cases) {
        // Settings outlast a request, so each row sets both; otherwise the row that is not live
        // would also decide the rows after it.
        set_setting(storage::setting::kLive, c.live);
        set_setting(storage::setting::kMaintenance, c.maintenance);
        const std::string reply = login_reply(c.email, c.password, c.version);
        for (const auto& key : kLoginKeys) {
            EXPECT_NE(reply.find(key + ":"), std::string::npos) << c.what << ": " << key;
        }
        EXPECT_EQ(value_of(reply, "response"), c.response) << c.what;
        EXPECT_EQ(value_of(reply, "version"), c.version_verdict) << c.what;
        EXPECT_EQ(value_of(reply, "vnumber"), c.vnumber) << c.what;
        EXPECT_EQ(value_of(reply, "maintenance"), c.maintenance) << c.what;
        // A session token has 64 characters. Where none is given, the key stays in the reply with
        // an empty value.
        EXPECT_EQ(value_of(reply, "session").size(), c.session ? 64u : 0u) << c.what;
        EXPECT_EQ(value_of(reply, "max_audio"), "30") << c.what;
        EXPECT_EQ(value_of(reply, "max_video"), "20") << c.what;
        // Both sides are truth values: the id differs from 0 exactly when the response is
        // loginSuccessFul. An old client and one met by maintenance thus learn their id although
        // they get no session.
        EXPECT_EQ(value_of(reply, "id") != "0", c.response == "loginSuccessFul") << c.what;
    }
}

TEST_F(AuthScriptsTest, LoginGivesAFreshSessionThatReplacesTheLastAndReportsTheAccount) {
    TestAccount account = make_account("miner@example.com", "Miner");
    {
        std::scoped_lock lock(db_->mutex());
        // Written straight into the table with five different numbers, so a reply that mixed up
        // two of the columns would fail below.
        auto update = db_->prepare(
            "UPDATE accounts SET vpn = 1, proxy = 0, tor = 2, relay = 3, dragon_essence = 44,"
            " external_enj_wallet = '0xabcdef0123456789' WHERE id = ?");
        update.bind(1, account.id);
        update.execute();
    }
    login(account);
    const std::string first = account.session;
    login(account);
    EXPECT_NE(account.session, first);
    {
        std::scoped_lock lock(db_->mutex());
        // One time serves both checks, so the first token can fail only because the second login
        // replaced it, not because of its age.
        const auto now = context_now();
        EXPECT_TRUE(storage::session_matches(*db_, account.id, account.session, now));
        EXPECT_FALSE(storage::session_matches(*db_, account.id, first, now));
    }
    // This third login replaces the token in account.session too, which is why only the reply is
    // looked at from here on.
    const std::string reply = login_reply(account.email, account.password);
    EXPECT_EQ(value_of(reply, "id"), std::to_string(account.id));
    EXPECT_EQ(value_of(reply, "vpn"), "1");
    EXPECT_EQ(value_of(reply, "proxy"), "0");
    EXPECT_EQ(value_of(reply, "tor"), "2");
    EXPECT_EQ(value_of(reply, "relay"), "3");
    EXPECT_EQ(value_of(reply, "dragon_essence"), "44");
    EXPECT_EQ(value_of(reply, "external_enj_wallet"), "0xabcdef0123456789");
    EXPECT_FALSE(value_of(reply, "hash").empty());
    EXPECT_EQ(value_of(reply, "hash").find(value_of(reply, "session")), std::string::npos);
}

TEST_F(AuthScriptsTest, RegistrationAnswersTheClientsTexts) {
    make_account("taken@example.com", "TakenName");
    struct Case {
        const char* what;
        std::string username;
        std::string password;
        std::string email;
        std::string reply;
    };
    // Each refused row breaks one rule and leaves the other fields good: a row about the e-mail
    // has an unused name, and a row about the name has an unused address. The reply therefore
    // shows which check answered. Names and addresses both count as taken in any letter case.
    const std::vector<Case> cases = {
        {"new account", "NewMiner", "s3cret!", "new@example.com",
         "Registration Successful, you can now login."},
        {"name taken", "TakenName", "s3cret!", "other@example.com", "Display Name Taken."},
        {"name taken in another case", "takenname", "s3cret!", "other2@example.com",
         "Display Name Taken."},
        {"e-mail registered", "Fresh", "s3cret!", "taken@example.com", "Email already registered"},
        {"e-mail registered, other case", "Fresh2", "s3cret!", "TAKEN@example.com",
         "Email already registered"},
        {"invalid e-mail", "Fresh3", "s3cret!", "not-an-email", "Please enter a valid email"},
        {"e-mail with a space", "Fresh4", "s3cret!", "a b@example.com",
         "Please enter a valid email"},
        {"password equals name", "SameSame", "SameSame", "same@example.com",
         "Password cannot equal Username"},
        {"name too long", std::string(33, 'n'), "s3cret!", "long@example.com",
         "Invalid Display Name"},
        {"name with outer space", " Spacey", "s3cret!", "space@example.com",
         "Invalid Display Name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(post("zelto_register.php",
                       {{"username", c.username}, {"password", c.password}, {"email", c.email}}),
                  c.reply)
            << c.what;
    }
    // Only the first case made an account, and it can log in with what it registered.
    TestAccount created{0, "new@example.com", "NewMiner", "s3cret!", ""};
    login(created);
    // The condition id >= 0 takes in every account: TakenName from the start and NewMiner from the
    // first row. A higher count would mean that one of the nine refused rows had written an
    // account.
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM accounts WHERE id >= ?", 0), 2);
}

TEST_F(AuthScriptsTest, PasswordsAreStoredOnlyAsArgon2idHashes) {
    ASSERT_EQ(post("zelto_register.php", {{"username", "Hasher"},
                                          {"password", "plain-text-password"},
                                          {"email", "hash@example.com"}}),
              "Registration Successful, you can now login.");
    // Taken after the post and held to the end of the test, as nothing below sends a request.
    std::scoped_lock lock(db_->mutex());
    auto statement = db_->prepare("SELECT password_hash FROM accounts WHERE email = ?");
    statement.bind(1, "hash@example.com");
    ASSERT_TRUE(statement.step());
    const std::string hash = statement.column_text(0);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_EQ(hash.find("plain-text-password"), std::string::npos);
    // Hiding the plain text is not enough: the stored value must also verify against the password
    // that was registered.
    EXPECT_TRUE(storage::verify_password(hash, "plain-text-password"));
}

TEST_F(AuthScriptsTest, ResetIsAlwaysSentAndMailsOnlyRegisteredAddresses) {
    const TestAccount account = make_account("miner@example.com", "Miner", "old-password");
    // A registered, an unknown and a malformed address get the same answer, so the reply does not
    // tell which addresses have accounts. The difference shows only in the outbox.
    for (const std::string email : {"miner@example.com", "nobody@example.com", "not an email"}) {
        EXPECT_EQ(post("zelpi_reset_password.php", {{"email", email}}), "sent") << email;
    }
    std::string mails;
    ASSERT_EQ(admin({"outbox"}, &mails), 0);
    EXPECT_NE(mails.find("To: miner@example.com"), std::string::npos) << mails;
    EXPECT_EQ(mails.find("nobody@example.com"), std::string::npos) << mails;

    // The mail carries a link with a fresh token (its page is tested in ResetPageTest).
    const std::regex link("reset_password\\?token=([0-9a-f]{32})");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(mails, match, link)) << mails;
    const std::string token = match[1].str();
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM password_resets WHERE account_id = ?", account.id),
              1);
    std::scoped_lock lock(db_->mutex());
    // Looks for the mailed token itself in the digest column; a token stored undigested would make
    // this count 1.
    auto stored = db_->prepare("SELECT COUNT(*) FROM password_resets WHERE token_digest = ?");
    stored.bind(1, token);
    ASSERT_TRUE(stored.step());
    EXPECT_EQ(stored.column_int(0), 0) << "the token itself is never stored";
}

TEST_F(AuthScriptsTest, LoginAndResetAreLimitedPerAddressAndPerAccount) {
    const TestAccount a = make_account("a@example.com", "Ann", "pw-of-ann");
    const TestAccount b = make_account("b@example.com", "Bob", "pw-of-bob");
    const auto response = [&](const std::string& email, const std::string& password) {
        return value_of(login_reply(email, password), "response");
    };
    // The loops below are written out for these limits, so a changed default stops the test here
    // rather than at a puzzling reply.
    ASSERT_EQ(config_.logins_per_minute_per_account, 10);
    ASSERT_EQ(config_.logins_per_minute_per_address, 30);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(response("A@example.com", "guess"), "Username or Password Incorrect") << i;
    }
    EXPECT_EQ(response(a.email, a.password), "Too Many Attempts")
        << "the account's limit holds in any case of its address, even for the right password";
    EXPECT_EQ(response(b.email, b.password), "loginSuccessFul") << "other accounts are not held";
    // This address has made 12 attempts so far: ten guesses, the refused right password and Bob's
    // login. These 18 make 30, so the next is the 31st. The refused attempt has to count too:
    // without it Bob's next login would be the 30th and pass.
    for (int i = 0; i < 18; ++i) {
        ASSERT_EQ(response("nobody" + std::to_string(i) + "@example.com", "x"),
                  "Email Not Registered");
    }
    EXPECT_EQ(response(b.email, b.password), "Too Many Attempts") << "the address's limit";
    // One second more than a minute ends the period of the account's limit and of the address's
    // limit together.
    clock_->advance(61);
    EXPECT_EQ(response(a.email, a.password), "loginSuccessFul") << "a new minute, new attempts";

    ASSERT_EQ(config_.resets_per_hour_per_account, 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(post("zelpi_reset_password.php", {{"email", a.email}}), "sent");
    }
    EXPECT_EQ(post("zelpi_reset_password.php", {{"email", a.email}}), "Too Many Attempts");
    // Three mails for four requests: the refused one wrote nothing to the outbox.
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM outbox WHERE recipient ="
                         " (SELECT email FROM accounts WHERE id = ?)",
                         a.id),
              3);
    clock_->advance(3601);
    EXPECT_EQ(post("zelpi_reset_password.php", {{"email", a.email}}), "sent");
}

// A stranger's wrong guesses from one address do not lock the player out at another: the
// account's limit admits a right password from an address that has not failed against it.
TEST_F(AuthScriptsTest, AStrangersFailedLoginsDoNotLockThePlayerOut) {
    // Another loopback address, so the server sees a different peer from the one that login_reply
    // uses.
    constexpr const char* kStranger = "127.0.0.2";
    const TestAccount a = make_account("a@example.com", "Ann", "pw-of-ann");
    const auto from = [&](const char* address, const std::string& password) {
        const Fields form = {{"email", a.email},
                             {"password", password},
                             {"version", "1.0.0"},
                             {"platform", "Android"}};
        return value_of(post_from(address, "zelto_login2.php", form), "response");
    };
    // Uses up the account's limit. The clock does not move in this test, so nothing below can
    // succeed because a new minute began.
    for (int i = 0; i < config_.logins_per_minute_per_account; ++i) {
        ASSERT_EQ(from(kStranger, "guess"), "Username or Password Incorrect") << i;
    }
    EXPECT_EQ(from(kStranger, a.password), "Too Many Attempts") << "the stranger is held";
    EXPECT_EQ(value_of(login_reply(a.email, a.password), "response"), "loginSuccessFul")
        << "the player, from an address without failures, is not";
    // A wrong password from an address without failures is still judged, not held. This one
    // failure ends the exemption: the right password that was accepted just before is refused
    // next.
    EXPECT_EQ(value_of(login_reply(a.email, "typo"), "response"), "Username or Password Incorrect");
    EXPECT_EQ(value_of(login_reply(a.email, a.password), "response"), "Too Many Attempts")
        << "once this address has failed too, the account's limit holds for it";
}

TEST_F(AuthScriptsTest, RegistrationIsLimitedPerAddressAfterTheCheapChecks) {
    const auto registration = [&](const std::string& name) {
        // The prefix keeps the password different from the name, since equal ones are refused.
        // Each name also gives its own e-mail, so ten calls can make ten accounts.
        return post(
            "zelto_register.php",
            {{"username", name}, {"password", "pw-" + name}, {"email", name + "@example.com"}});
    };
    ASSERT_EQ(config_.registrations_per_hour_per_address, 10);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(registration("miner" + std::to_string(i)),
                  "Registration Successful, you can now login.")
            << i;
    }
    EXPECT_EQ(registration("miner10"), "Too Many Attempts") << "one over the limit";
    EXPECT_EQ(registration("miner0"), "Email already registered")
        << "a taken e-mail is told before the limit is counted";
    EXPECT_EQ(
        post_from(
            "127.0.0.2", "zelto_register.php",
            {{"username", "other"}, {"password", "pw-other"}, {"email", "other@example.com"}}),
        "Registration Successful, you can now login.")
        << "another address has its own count";
    clock_->advance(3601);
    // The limit alone stopped miner10 above. That it registers now shows the refusal left neither
    // its name nor its e-mail taken.
    EXPECT_EQ(registration("miner10"), "Registration Successful, you can now login.");
}

}  // namespace
}  // namespace devserver::web::testing
