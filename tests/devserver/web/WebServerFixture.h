#pragma once

// An in-process web server on a free loopback port over a fresh database in a temporary folder,
// with a manual clock, and the client's way of reading keyed replies.

#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devserver/ServerConfig.h"
#include "devserver/storage/Database.h"
#include "devserver/web/WebServer.h"
#include "platform/time/Clock.h"
#include "support/TempDir.h"

namespace devserver::web::testing {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The value after the first occurrence of key + ":" anywhere in the first record, up to the next
// "|" — exactly how the client reads a keyed reply. "" when the key is absent.
[[nodiscard]] std::string value_of(const std::string& reply, const std::string& key);

struct TestAccount {
    std::int64_t id = 0;
    std::string email;
    std::string name;
    std::string password;
    std::string session;  // after login()
};

class WebServerFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The body of a form post (status must be 200).
    std::string post(const std::string& path, const Fields& fields);
    httplib::Result get(const std::string& path);
    // The body of a form post sent from another loopback address (such as 127.0.0.2), as a peer
    // elsewhere would send it; "<no reply>" when there was none.
    std::string post_from(const std::string& source_address, const std::string& path,
                          const Fields& fields);

    // Creates an account (and its game record) directly in storage.
    TestAccount make_account(const std::string& email, const std::string& name,
                             const std::string& password = "correct horse");
    // Logs in through the login script; fills session.
    void login(TestAccount& account);
    // Opens the account's web session directly in storage, as a login from peer_address would
    // (without hashing a password); fills session.
    void open_web_session(TestAccount& account, const std::string& peer_address = "127.0.0.1");

    // Runs an admin command; returns its exit code and fills out.
    int admin(std::vector<std::string> args, std::string* out = nullptr);

    void set_setting(std::string_view key, std::string_view value);
    // The manual clock's time in Unix seconds, as the scripts read it.
    [[nodiscard]] std::int64_t context_now() const {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   clock_->utc_now().time_since_epoch())
            .count();
    }
    double enj_balance(std::int64_t account_id);
    std::int64_t vyx_balance(std::int64_t account_id);
    void set_enj_balance(std::int64_t account_id, double balance);
    std::int64_t count_rows(const std::string& fixed_sql, std::int64_t account_id);

    platform::testing::TempDir folder_{"delvora-web-test"};
    std::shared_ptr<platform::ManualClock> clock_;
    ServerConfig config_;
    std::unique_ptr<storage::Database> db_;
    std::unique_ptr<WebServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

}  // namespace devserver::web::testing
