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
        set_setting(storage::setting::kWalletAutoApproveSeconds, "0");
    }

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
        const std::string base = "http://127.0.0.1:" + std::to_string(server_->port()) + "/";
        EXPECT_EQ(address.rfind(base, 0), 0u) << address;
        return address.substr(base.size());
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
    decoded.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&decoded, file.data(), file.size()));
    decoded.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(decoded));
    ASSERT_TRUE(png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(decoded.width, 512u);
    EXPECT_EQ(decoded.height, 512u);

    // Asked again (its reply lost), the request keeps its code and picture.
    EXPECT_EQ(value_of(request(account_), "qrCode"), value_of(reply, "qrCode"));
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
    ASSERT_EQ(value_of(request(account_), "response"), "success");
    ASSERT_EQ(value_of(request(other), "response"), "success");
    ASSERT_EQ(admin({"approve-wallet-link", account_.email, "0xsharedwallet01"}), 0);
    ASSERT_EQ(admin({"approve-wallet-link", other.email, "0xsharedwallet01"}), 0);
    EXPECT_EQ(value_of(confirm(account_), "response"), "success");
    EXPECT_EQ(confirm(other), "response:wallet in use|enj_wallet:");
}

TEST_F(VerificationScriptsTest, AutoApprovalAfterTheConfiguredDelay) {
    set_setting(storage::setting::kWalletAutoApproveSeconds, "30");
    ASSERT_EQ(value_of(request(account_), "response"), "success");
    clock_->advance(29);
    EXPECT_EQ(value_of(confirm(account_), "response"), "pending");
    clock_->advance(1);
    const std::string reply = confirm(account_);
    EXPECT_EQ(value_of(reply, "response"), "success");
    EXPECT_EQ(value_of(reply, "enj_wallet").size(), 42u);
}

TEST_F(VerificationScriptsTest, AdminApprovalNeedsARequestAndAPlausibleWallet) {
    EXPECT_EQ(admin({"approve-wallet-link", account_.email, "0x0011223344"}), 1);
    ASSERT_EQ(value_of(request(account_), "response"), "success");
    EXPECT_EQ(admin({"approve-wallet-link", account_.email, "short"}), 2);
    EXPECT_EQ(admin({"approve-wallet-link", account_.email, "0x00|11;22:33"}), 2);
    EXPECT_EQ(admin({"approve-wallet-link", "nobody@example.com"}), 1);
    EXPECT_EQ(admin({"approve-wallet-link", account_.email}), 0);
    EXPECT_EQ(value_of(confirm(account_), "response"), "success");
}

}  // namespace
}  // namespace devserver::web::testing
