/*
 * Walks through the password reset as a user would: ask for the mail, take the token from its
 * link, open the form, submit it and try the result with a real login. SetUp leaves an account
 * with one live token, and the tests then use that token up, replace it or let it expire. Success
 * is judged by which password the login script accepts, not by what is stored. The last test
 * covers the website form that asks for the mail, including its hourly limit.
 */
#include <mutex>
#include <regex>

#include "WebServerFixture.h"
#include "devserver/storage/Accounts.h"
#include "devserver/web/ResetPage.h"
#include "devserver/web/WebPage.h"

namespace devserver::web::testing {
namespace {

namespace texts = reset_page_texts;

// The page the reset mail links to, reached the way a browser reaches it: the link's GET, then
// the form's plain POST.
class ResetPageTest : public WebServerFixture {
  protected:
    // The order matters: the base sets up the server and client, and the account must exist before
    // a mail can be asked for. This request already counts as the account's first in the hour.
    void SetUp() override {
        WebServerFixture::SetUp();
        account_ = make_account("miner@example.com", "Miner", "old-password");
        token_ = request_reset(account_.email);
    }

    // Asks for a reset and returns the token of the link the mail carries.
    std::string request_reset(const std::string& email) {
        EXPECT_EQ(post("zelpi_reset_password.php", {{"email", email}}), "sent");
        std::string mails;
        // Reads the mail through the admin command, since the reply to the script says only
        // "sent".
        EXPECT_EQ(admin({"outbox", email}, &mails), 0);
        std::string token;
        // The newest mail is the last one listed.
        const std::regex link("reset_password\\?token=([0-9a-f]{32})");
        // Each match overwrites the one before, so after two requests the newer link's token is
        // returned.
        for (auto it = std::sregex_iterator(mails.begin(), mails.end(), link);
             it != std::sregex_iterator(); ++it) {
            token = (*it)[1].str();
        }
        // The pattern takes exactly 32 hex digits, so this fails only when no link was found, and
        // then prints the mails.
        EXPECT_EQ(token.size(), 32u) << mails;
        return token;
    }

    // Sends the same three fields as the page's form. The parameters are form-encoded by the
    // client, so spaces and odd characters in a password arrive as typed.
    httplib::Result submit(const std::string& token, const std::string& password,
                           const std::string& again) {
        const httplib::Params params{
            {"token", token}, {"password", password}, {"password_again", again}};
        return client_->Post("/reset_password", params);
    }

    // Logs in for real with the given password, which shows whether a submit changed anything. A
    // successful call is itself a login, so check for an ended session before using it.
    std::string login_response(const std::string& password) {
        return value_of(post("zelto_login2.php", {{"email", account_.email},
                                                  {"password", password},
                                                  {"version", "1.0.0"},
                                                  {"platform", "Android"}}),
                        "response");
    }

    TestAccount account_;
    // From the mail sent in SetUp. It stops working after a successful change or once a newer mail
    // is requested.
    std::string token_;
};

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST_F(ResetPageTest, TheMailedLinkOpensALabelledFormSizedForAPhone) {
    const auto page = get("reset_password?token=" + token_);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string& body = page->body;
    EXPECT_TRUE(contains(body, "<meta name=\"viewport\" content=\"width=device-width"));
    EXPECT_TRUE(contains(body, "<h1>Choose a new password</h1>"));
    EXPECT_TRUE(contains(body, "<strong>Miner</strong>")) << "names the account";
    // The POST goes to a path without a query, so the form itself has to carry the token.
    EXPECT_TRUE(contains(body, "name=\"token\" value=\"" + token_ + "\""));
    EXPECT_TRUE(contains(body, "<form method=\"post\" action=\"reset_password\">"));
    EXPECT_FALSE(contains(body, "<script")) << "a plain form, no script needed";
    EXPECT_FALSE(contains(body, "class=\"message\"")) << "nothing refused yet";
    for (const auto& [id, label] :
         {std::pair{"password", texts::kPasswordLabel}, {"password_again", texts::kAgainLabel}}) {
        // The label's "for" must equal the input's id, or tapping the label would not reach the
        // field. The name is what submit() sends the value under.
        EXPECT_TRUE(contains(body, "<label for=\"" + std::string(id) + "\">" + std::string(label)))
            << id;
        EXPECT_TRUE(contains(body, "<input id=\"" + std::string(id) + "\" name=\"" +
                                       std::string(id) + "\" type=\"password\""))
            << id;
    }
}

TEST_F(ResetPageTest, AccountNamesAreWrittenAsTextNotMarkup) {
    make_account("odd@example.com", "<b>Ann & \"Bo\"</b>");
    const std::string token = request_reset("odd@example.com");
    const auto page = get("reset_password?token=" + token);
    ASSERT_TRUE(page);
    // The name holds a tag, an ampersand and quotes, so each of these characters must come out as
    // its entity.
    EXPECT_TRUE(contains(page->body, "&lt;b&gt;Ann &amp; &quot;Bo&quot;&lt;/b&gt;")) << page->body;
    EXPECT_FALSE(contains(page->body, "<b>Ann"));
}

TEST_F(ResetPageTest, RefusedPasswordsSayWhyInTheGamesWordsAndKeepTheOldOne) {
    struct Case {
        const char* what;
        std::string password;
        std::string again;
        std::string_view message;
    };
    // Spaces count differently from check to check: three spaces read as nothing typed and " Miner
    // " as the display name, yet "new-password " does not match "new-password". A pair with one
    // empty field also differs, but is reported as incomplete, so that check takes precedence.
    const std::vector<Case> cases = {
        {"nothing typed", "", "", texts::kFillAllDetails},
        {"second field empty", "new-password", "", texts::kFillAllDetails},
        {"first field empty", "", "new-password", texts::kFillAllDetails},
        {"spaces alone", "   ", "   ", texts::kFillAllDetails},
        {"differ in one letter's case", "new-password", "New-password",
         texts::kPasswordsDidNotMatch},
        {"differ in a trailing space", "new-password", "new-password ",
         texts::kPasswordsDidNotMatch},
        {"the display name", "Miner", "Miner", texts::kPasswordIsName},
        {"the display name with spaces around", " Miner ", " Miner ", texts::kPasswordIsName},
    };
    for (const auto& c : cases) {
        const auto reply = submit(token_, c.password, c.again);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, 200) << c.what;
        const std::string& body = reply->body;
        EXPECT_TRUE(contains(body, "<p class=\"message\" id=\"message\" role=\"alert\">" +
                                       std::string(c.message) + "</p>"))
            << c.what << "\n"
            << body;
        // The same token serves all the cases, so a refusal must not use up the link.
        EXPECT_TRUE(contains(body, "name=\"token\" value=\"" + token_ + "\"")) << c.what;
        // Skipped for an empty password, because the search would shrink to value=" and match the
        // token field.
        if (!c.password.empty()) {
            EXPECT_FALSE(contains(body, "value=\"" + c.password)) << "never sent back: " << c.what;
        }
    }
    EXPECT_EQ(login_response("old-password"), "loginSuccessFul");
}

TEST_F(ResetPageTest, ANewPasswordIsStoredAsTheGameSendsItAndTheLinkThenDies) {
    // Opens a session first; without one, the check that the old session ends would prove nothing.
    login(account_);
    const auto done = submit(token_, " new one ", " new one ");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, 200);
    EXPECT_TRUE(contains(done->body, "<h1>Password changed</h1>")) << done->body;
    EXPECT_TRUE(contains(done->body, html_escaped(texts::kDone)));
    EXPECT_FALSE(contains(done->body, "<form"));
    {
        // The block gives the lock back before login_response() makes the server use the database.
        std::scoped_lock lock(db_->mutex());
        EXPECT_FALSE(storage::has_session(*db_, account_.id)) << "the old session ends";
    }
    // The game strips the spaces at the ends of what is typed at login.
    EXPECT_EQ(login_response("new one"), "loginSuccessFul");
    EXPECT_EQ(login_response("old-password"), "Username or Password Incorrect");

    // A used token is tried by both GET and POST, because hiding the form alone would not stop a
    // repeated submit.
    const auto again = get("reset_password?token=" + token_);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 410);
    EXPECT_TRUE(contains(again->body, html_escaped(texts::kDeadLink))) << again->body;
    EXPECT_FALSE(contains(again->body, "<form"));
    const auto resubmitted = submit(token_, "third", "third");
    ASSERT_TRUE(resubmitted);
    EXPECT_EQ(resubmitted->status, 410);
    EXPECT_EQ(login_response("new one"), "loginSuccessFul") << "a used link changes nothing";
}

TEST_F(ResetPageTest, ExpiredReplacedAndMalformedLinksSayTheLinkCannotBeUsed) {
    const std::string first = token_;
    const std::string newer = request_reset(account_.email);
    ASSERT_NE(first, newer);
    // One second short of the hour. The 2 seconds added further down make 3601, so the newer link
    // is tested on both sides of its limit.
    clock_->advance(3599);
    struct Case {
        const char* what;
        std::string token;
        int status;
    };
    // 410 is for a well-formed token that no longer works, 404 for text that was never a token.
    // The page shows the same message for both.
    const std::vector<Case> dead = {
        {"replaced by a newer mail", first, 410},
        {"malformed", "<script>", 404},
        {"absent", "", 404},
    };
    for (const auto& c : dead) {
        for (const bool posted : {false, true}) {
            const auto reply = posted ? submit(c.token, "new-password", "new-password")
                                      : get("reset_password?token=" + c.token);
            ASSERT_TRUE(reply) << c.what;
            EXPECT_EQ(reply->status, c.status) << c.what << (posted ? " (posted)" : "");
            EXPECT_TRUE(contains(reply->body, html_escaped(texts::kDeadLink))) << c.what;
            // The malformed token is itself a script tag, so this also shows that it is not echoed
            // as markup.
            EXPECT_FALSE(contains(reply->body, "<script>")) << c.what;
        }
    }
    const auto open = get("reset_password?token=" + newer);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->status, 200) << "the newer link works for an hour";
    clock_->advance(2);
    const auto expired = submit(newer, "new-password", "new-password");
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status, 410);
    EXPECT_TRUE(contains(expired->body, html_escaped(texts::kDeadLink)));
    // None of the posts above, dead or expired, may have changed the password.
    EXPECT_EQ(login_response("old-password"), "loginSuccessFul");
}

TEST_F(ResetPageTest, TheWebsitesOwnFormAsksForTheMailLikeTheGame) {
    const auto page = get("pages/password_reset.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_TRUE(contains(page->body, "<meta name=\"viewport\""));
    EXPECT_TRUE(contains(page->body, "<label for=\"email\">Email</label>"));
    EXPECT_TRUE(contains(page->body, "<input id=\"email\" name=\"email\" type=\"email\""));
    EXPECT_TRUE(contains(page->body, "action=\"password_reset.html\""));

    // Counts only mails to this account's address, so a mail to the unknown address would not show
    // up here.
    const auto mails = [&] {
        return count_rows(
            "SELECT COUNT(*) FROM outbox WHERE recipient ="
            " (SELECT email FROM accounts WHERE id = ?)",
            account_.id);
    };
    ASSERT_EQ(mails(), 1) << "the fixture's own request";
    const std::string sent = html_escaped(texts::kResetSent);
    struct Case {
        const char* what;
        std::string email;
        std::string shown;
        int mails_after;
    };
    // The table below is built on a limit of 3 and must be reworked if that changes. SetUp used
    // one request, the second and fourth rows use the other two, and the fifth is refused. The
    // empty form costs nothing, and the upper-case address counts against the same account.
    ASSERT_EQ(config_.resets_per_hour_per_account, 3);
    const std::vector<Case> cases = {
        {"nothing typed", "", html_escaped(texts::kFillAllDetails), 1},
        {"a registered address", account_.email, sent, 2},
        {"an unknown address reads the same", "nobody@example.com", sent, 2},
        {"the account's third request this hour", "MINER@example.com", sent, 3},
        {"one past the account's limit", account_.email, html_escaped(texts::kTooManyRequests), 3},
    };
    for (const auto& c : cases) {
        // The unknown address must get the very text a registered one gets, so the page does not
        // tell which addresses have accounts.
        const std::string reply = post("pages/password_reset.html", {{"email", c.email}});
        EXPECT_TRUE(contains(reply, c.shown)) << c.what << "\n" << reply;
        EXPECT_EQ(mails(), c.mails_after) << c.what;
    }
}

}  // namespace
}  // namespace devserver::web::testing
