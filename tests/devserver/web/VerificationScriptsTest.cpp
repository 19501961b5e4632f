/*
 * Drives the two web forms that link an external wallet to an account, and the admin command that
 * approves a link. A request form opens a link request and answers with the address of a QR
 * picture; an approval, by the admin or after a set delay, lets the confirm form write the wallet
 * to the account. The tests post over HTTP to the fixture's server, move its clock by hand and
 * read its database directly to see what a form left behind. Order matters: session, request,
 * approval, then confirmation.
 */
#include "WebServerFixture.h"

#include <png.h>

#include <mutex>

#include "devserver/storage/ServerSettings.h"

namespace devserver::web::testing {
namespace {

class VerificationScriptsTest : public WebServerFixture {
  protected:
    void SetUp() override {
        WebServerFixture::SetUp();
        account_ = make_account("miner@example.com", "Miner");
        open_web_session(account_);
        // With "0" a request stays pending until the admin command approves it. Tests of the timed
        // approval set a delay of their own before they send the request.
        set_setting(storage::setting::kWalletAutoApproveSeconds, "0");
    }

    // Holds no session token, so a form made from it alone is judged by the address it is sent
    // from.
    Fields owner(const TestAccount& account) const {
        return {{"id", std::to_string(account.id)}, {"email", account.email}};
    }
    std::string request(const TestAccount& account) {
        return post("zelto_request_verification.php", owner(account));
    }
    std::string confirm(const TestAccount& account) {
        return post("zelto_confirm_verification.php", owner(account));
    }
    // The path of the QR image under the server, from the address in the reply.
    std::string qr_path(const std::string& reply) {
        const std::string address = value_of(reply, "qrCode");
        // The port is read from the running server, so the check also proves that the picture's
        // address points back at it. What follows the base is the path to fetch, such as "qr/" and
        // a file name.
        const std::string base = "http://127.0.0.1:" + std::to_string(server_->port()) + "/";
        EXPECT_EQ(address.rfind(base, 0), 0u) << address;
        return address.substr(base.size());
    }

    std::string linked_wallet_of(std::int64_t account_id) {
        // Declared before the statement, so the mutex is released only after the statement is
        // destroyed.
        std::scoped_lock lock(db_->mutex());
        // COALESCE turns a NULL wallet into an empty string, so an account that was never linked
        // compares equal to "", as does an id with no row.
        auto statement =
            db_->prepare("SELECT COALESCE(external_enj_wallet, '') FROM accounts WHERE id = ?");
        statement.bind(1, account_id);
        return statement.step() ? statement.column_text(0) : std::string{};
    }

    TestAccount account_;
};

TEST_F(VerificationScriptsTest, RequestServesAQrPngThatDecodes) {
    const std::string reply = request(account_);
    EXPECT_EQ(value_of(reply, "response"), "success") << reply;
    EXPECT_NE(reply.find("enj_wallet:"), std::string::npos);
    auto image = get(qr_path(reply));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200);
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");

    const std::string& file = image->body;
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    png_image decoded{};
    // libpng's simplified reader wants a zeroed struct with the version filled in before the first
    // call, and refuses the image otherwise.
    decoded.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&decoded, file.data(), file.size()));
    // Set after the header is read and before the buffer is sized, because PNG_IMAGE_SIZE depends
    // on the format: gray takes one byte a pixel, so 512 x 512 needs 262144 bytes.
    decoded.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(decoded));
    // A row stride of 0 means tightly packed rows, which matches the size of the buffer. Reading
    // the pixels to the end shows that the whole file decodes, not just its header.
    ASSERT_TRUE(png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(decoded.width, 512u);
    EXPECT_EQ(decoded.height, 512u);

    // Asked again (its reply lost), the request keeps its code and picture.
    EXPECT_EQ(value_of(request(account_), "qrCode"), value_of(reply, "qrCode"));
}

// The forms name the account by id and e-mail alone, which a stranger can learn: they speak for
// the account only from the address of its live web session, or with its session token.
TEST_F(VerificationScriptsTest, LinkFormsSpeakOnlyFromTheSessionsAddressOrWithItsToken) {
    constexpr const char* kElsewhere = "203.0.113.9";
    struct Case {
        const char* what;
        const char* session_from;  // nullptr: no session at all
        const char* token;         // "right", "wrong", or nullptr for a form without one
        double idle_after_login;   // seconds the clock moves after the login
        bool honoured;
    };
    const std::vector<Case> cases = {
        {"from the session's address", "127.0.0.1", nullptr, 0, true},
        {"from another address", kElsewhere, nullptr, 0, false},
        {"without any session", nullptr, nullptr, 0, false},
        {"from the address of an expired session", "127.0.0.1", nullptr, 86401, false},
        {"with the session's token, from anywhere", kElsewhere, "right", 0, true},
        {"with a wrong token, from the session's address", "127.0.0.1", "wrong", 0, false},
        {"with an empty token, from the session's address", "127.0.0.1", "", 0, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        // A fresh account for each case keeps sessions and link requests apart. The clock is
        // shared and is not turned back, but later cases open their sessions after the jump.
        TestAccount account = make_account("case" + std::to_string(round) + "@example.com",
                                           "Case" + std::to_string(round));
        ++round;
        if (c.session_from != nullptr) {
            open_web_session(account, c.session_from);
        }
        clock_->advance(c.idle_after_login);
        Fields form = owner(account);
        // The field is left out for nullptr and sent empty for "", since a missing token falls
        // back to the address and an empty one does not.
        if (c.token != nullptr) {
            const std::string token = std::string(c.token) == "right"   ? account.session
                                      : std::string(c.token) == "wrong" ? std::string(64, 'a')
                                                                        : std::string();
            form.emplace_back("session", token);
        }
        const std::string requested = post("zelto_request_verification.php", form);
        // Confirming right after the request gives "pending" when the form is honoured. A refused
        // form gets "failed" and not "no request", so the answer does not tell whether a request
        // exists.
        const std::string confirmed = post("zelto_confirm_verification.php", form);
        if (c.honoured) {
            EXPECT_EQ(value_of(requested, "response"), "success") << c.what << ": " << requested;
            EXPECT_EQ(confirmed, "response:pending|enj_wallet:") << c.what;
        } else {
            EXPECT_EQ(requested, "response:failed|qrCode:|enj_wallet:") << c.what;
            EXPECT_EQ(confirmed, "response:failed|enj_wallet:") << c.what;
            EXPECT_EQ(count_rows("SELECT COUNT(*) FROM wallet_link_requests WHERE account_id = ?",
                                 account.id),
                      0)
                << c.what << ": a refused form changes nothing";
        }
    }
}

TEST_F(VerificationScriptsTest, AStrangersLinkIsRefusedAndThePlayersOwnStillWorks) {
    // The player logged in from this test's client (127.0.0.1); a stranger who knows the id and
    // e-mail sends the link forms from 127.0.0.2 and links nothing.
    constexpr const char* kStranger = "127.0.0.2";
    login(account_);
    // With a delay of 1 second and the clock moved by 5, a stranger's request would be approved by
    // the time of the confirmation if it had been stored. The empty wallet below therefore shows
    // that it was not.
    set_setting(storage::setting::kWalletAutoApproveSeconds, "1");
    EXPECT_EQ(post_from(kStranger, "zelto_request_verification.php", owner(account_)),
              "response:failed|qrCode:|enj_wallet:");
    clock_->advance(5);
    EXPECT_EQ(post_from(kStranger, "zelto_confirm_verification.php", owner(account_)),
              "response:failed|enj_wallet:");
    EXPECT_EQ(linked_wallet_of(account_.id), "");

    // The player's own link goes through, never "exists".
    EXPECT_EQ(value_of(request(account_), "response"), "success");
    clock_->advance(5);
    const std::string linked = confirm(account_);
    EXPECT_EQ(value_of(linked, "response"), "success") << linked;
    EXPECT_EQ(linked_wallet_of(account_.id), value_of(linked, "enj_wallet"));
}

TEST_F(VerificationScriptsTest, AWebLoginMovesTheSessionToTheNewAddress) {
    constexpr const char* kNewAddress = "127.0.0.2";
    login(account_);
    // Refused first, so that the success further down can only come from the login in between.
    EXPECT_EQ(post_from(kNewAddress, "zelto_request_verification.php", owner(account_)),
              "response:failed|qrCode:|enj_wallet:");
    const std::string logged_in = post_from(kNewAddress, "zelto_login2.php",
                                            {{"email", account_.email},
                                             {"password", account_.password},
                                             {"version", "1.0.0"},
                                             {"platform", "Android"}});
    ASSERT_EQ(value_of(logged_in, "response"), "loginSuccessFul") << logged_in;
    EXPECT_EQ(value_of(post_from(kNewAddress, "zelto_request_verification.php", owner(account_)),
                       "response"),
              "success");
    EXPECT_EQ(request(account_), "response:failed|qrCode:|enj_wallet:")
        << "the old address speaks no more";
}

TEST_F(VerificationScriptsTest, UnknownCodesAndOtherPathsHaveNoPicture) {
    (void)request(account_);
    for (const std::string path :
         {"qr/00000000000000000000000000000000.png", "qr/../test.db", "qr/ABC.png", "qr/"}) {
        auto image = get(path);
        ASSERT_TRUE(image) << path;
        EXPECT_EQ(image->status, 404) << path;
        EXPECT_NE(image->get_header_value("Content-Type"), "image/png") << path;
    }
}

TEST_F(VerificationScriptsTest, ConfirmationWaitsForApprovalThenLinks) {
    // Confirming before any request has an answer of its own, distinct from "pending" and from
    // "failed".
    EXPECT_EQ(confirm(account_), "response:no request|enj_wallet:");
    ASSERT_EQ(value_of(request(account_), "response"), "success");
    EXPECT_EQ(confirm(account_), "response:pending|enj_wallet:");
    ASSERT_EQ(admin({"approve-wallet-link", account_.email, "0x00112233445566778899"}), 0);
    // After approval the request names the approving wallet.
    EXPECT_EQ(value_of(request(account_), "enj_wallet"), "0x00112233445566778899");
    EXPECT_EQ(confirm(account_), "response:success|enj_wallet:0x00112233445566778899");
    // Confirmed again: still linked. Requested again: already linked.
    EXPECT_EQ(confirm(account_), "response:success|enj_wallet:0x00112233445566778899");
    EXPECT_EQ(request(account_), "response:exists|qrCode:|enj_wallet:0x00112233445566778899");

    std::string login_reply = post("zelto_login2.php", {{"email", account_.email},
                                                        {"password", account_.password},
                                                        {"version", "1.0.0"},
                                                        {"platform", "Android"}});
    EXPECT_EQ(value_of(login_reply, "external_enj_wallet"), "0x00112233445566778899");
}

TEST_F(VerificationScriptsTest, AWalletLinksToOneAccountOnly) {
    TestAccount other = make_account("other@example.com", "Other");
    open_web_session(other);
    ASSERT_EQ(value_of(request(account_), "response"), "success");
    ASSERT_EQ(value_of(request(other), "response"), "success");
    // Both approvals of the same wallet are accepted; the clash is settled at confirmation, where
    // the first account to confirm gets the wallet and the other is turned down.
    ASSERT_EQ(admin({"approve-wallet-link", account_.email, "0xsharedwallet01"}), 0);
    ASSERT_EQ(admin({"approve-wallet-link", other.email, "0xsharedwallet01"}), 0);
    EXPECT_EQ(value_of(confirm(account_), "response"), "success");
    EXPECT_EQ(confirm(other), "response:wallet in use|enj_wallet:");
}

TEST_F(VerificationScriptsTest, AutoApprovalAfterTheConfiguredDelay) {
    set_setting(storage::setting::kWalletAutoApproveSeconds, "30");
    ASSERT_EQ(value_of(request(account_), "response"), "success");
    // The delay counts from the request and its end is included: at 29 seconds the link is
    // pending, at 29 + 1 = 30 it is approved.
    clock_->advance(29);
    EXPECT_EQ(value_of(confirm(account_), "response"), "pending");
    clock_->advance(1);
    const std::string reply = confirm(account_);
    EXPECT_EQ(value_of(reply, "response"), "success");
    EXPECT_EQ(value_of(reply, "enj_wallet").size(), 42u);
}

TEST_F(VerificationScriptsTest, AdminApprovalNeedsARequestAndAPlausibleWallet) {
    // The exit code tells the causes apart: 1 when there is no request or no such account, 2 when
    // the wallet text is not acceptable.
    EXPECT_EQ(admin({"approve-wallet-link", account_.email, "0x0011223344"}), 1);
    ASSERT_EQ(value_of(request(account_), "response"), "success");
    EXPECT_EQ(admin({"approve-wallet-link", account_.email, "short"}), 2);
    // "|" and ":" separate fields and values in the replies, so a wallet holding them could not be
    // read back from one.
    EXPECT_EQ(admin({"approve-wallet-link", account_.email, "0x00|11;22:33"}), 2);
    EXPECT_EQ(admin({"approve-wallet-link", "nobody@example.com"}), 1);
    // The wallet argument may be left out. The rejected attempts above did not use up the request,
    // so this approval still finds it.
    EXPECT_EQ(admin({"approve-wallet-link", account_.email}), 0);
    EXPECT_EQ(value_of(confirm(account_), "response"), "success");
}

}  // namespace
}  // namespace devserver::web::testing
