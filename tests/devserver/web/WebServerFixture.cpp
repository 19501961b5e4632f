#include "WebServerFixture.h"

#include <mutex>
#include <sstream>

#include "devserver/admin/AdminCommands.h"
#include "devserver/storage/Accounts.h"
#include "devserver/storage/Passwords.h"
#include "devserver/storage/ServerSettings.h"

namespace devserver::web::testing {

std::string value_of(const std::string& reply, const std::string& key) {
    const std::string record = reply.substr(0, reply.find(';'));
    const auto at = record.find(key + ":");
    if (at == std::string::npos) {
        return {};
    }
    const std::string rest = record.substr(at + key.size() + 1);
    return rest.substr(0, rest.find('|'));
}

void WebServerFixture::SetUp() {
    ASSERT_TRUE(storage::ensure_sodium());

    // A Wednesday in the middle of a season.
    clock_ = std::make_shared<platform::ManualClock>(
        platform::UtcTime{std::chrono::seconds{1'767'787'200}});
    config_.clock = clock_;
    config_.database = folder_.path() / "test.db";

    auto migrations = storage::core_migrations();
    for (const auto& migration : web_migrations()) {
        migrations.push_back(migration);
    }
    db_ = storage::Database::open(config_.database, migrations);
    ASSERT_NE(db_, nullptr);
    server_ = std::make_unique<WebServer>(*db_, config_);
    ASSERT_TRUE(server_->start("127.0.0.1", 0));
    ASSERT_NE(server_->port(), 0);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
}

void WebServerFixture::TearDown() {
    client_.reset();
    if (server_) {
        server_->stop();
    }
    server_.reset();
    db_.reset();
}

std::string WebServerFixture::post(const std::string& path, const Fields& fields) {
    httplib::Params params;
    for (const auto& [key, value] : fields) {
        params.emplace(key, value);
    }
    auto result = client_->Post(("/" + path).c_str(), params);
    EXPECT_TRUE(result) << path;
    if (!result) {
        return "<no reply>";
    }
    EXPECT_EQ(result->status, 200) << path;
    return result->body;
}

httplib::Result WebServerFixture::get(const std::string& path) {
    return client_->Get(("/" + path).c_str());
}

TestAccount WebServerFixture::make_account(const std::string& email, const std::string& name,
                                           const std::string& password) {
    std::scoped_lock lock(db_->mutex());
    const auto result = storage::create_account(*db_, email, name, password, 1);
    EXPECT_EQ(result.status, storage::CreateAccountStatus::Created) << email;
    return TestAccount{result.id, email, name, password, ""};
}

void WebServerFixture::login(TestAccount& account) {
    const std::string reply = post("zelto_login2.php", {{"email", account.email},
                                                        {"password", account.password},
                                                        {"version", "1.0.0"},
                                                        {"platform", "Android"}});
    ASSERT_EQ(value_of(reply, "response"), "loginSuccessFul") << reply;
    account.session = value_of(reply, "session");
    ASSERT_EQ(account.session.size(), 64u);
}

int WebServerFixture::admin(std::vector<std::string> args, std::string* out) {
    std::ostringstream out_stream;
    std::ostringstream err_stream;
    admin::AdminContext context{*db_, *clock_, out_stream, err_stream};
    const int code = admin::run_admin_command(context, admin::web_admin_commands(), args);
    if (out != nullptr) {
        *out = out_stream.str();
    }
    return code;
}

void WebServerFixture::set_setting(std::string_view key, std::string_view value) {
    storage::ServerSettings(*db_).set(key, value);
}

double WebServerFixture::enj_balance(std::int64_t account_id) {
    std::scoped_lock lock(db_->mutex());
    auto statement = db_->prepare("SELECT enj_balance FROM players WHERE account_id = ?");
    statement.bind(1, account_id);
    EXPECT_TRUE(statement.step());
    return statement.column_double(0);
}

std::int64_t WebServerFixture::vyx_balance(std::int64_t account_id) {
    std::scoped_lock lock(db_->mutex());
    auto statement = db_->prepare("SELECT vyx FROM players WHERE account_id = ?");
    statement.bind(1, account_id);
    EXPECT_TRUE(statement.step());
    return statement.column_int64(0);
}

void WebServerFixture::set_enj_balance(std::int64_t account_id, double balance) {
    std::scoped_lock lock(db_->mutex());
    auto statement = db_->prepare("UPDATE players SET enj_balance = ? WHERE account_id = ?");
    statement.bind(1, balance).bind(2, account_id);
    statement.execute();
}

std::int64_t WebServerFixture::count_rows(const std::string& fixed_sql, std::int64_t account_id) {
    std::scoped_lock lock(db_->mutex());
    auto statement = db_->prepare(fixed_sql);
    statement.bind(1, account_id);
    EXPECT_TRUE(statement.step());
    return statement.column_int64(0);
}

}  // namespace devserver::web::testing
