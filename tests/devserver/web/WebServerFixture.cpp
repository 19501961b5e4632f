/*
 * Starts and stops the web server around each test and gives the test three ways in: HTTP posts,
 * admin commands run in process, and direct reads and writes of storage. SetUp has to succeed
 * before a helper is used, since the helpers rely on the database, server and client it creates.
 * The server shares the database object with the helpers, so the account, session, balance and
 * row-count helpers hold its mutex while they work.
 */
#include "WebServerFixture.h"
#include "devserver/PostgresServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <sstream>

#include "devserver/admin/AdminCommands.h"
#include "devserver/storage/Accounts.h"
#include "devserver/storage/Passwords.h"
#include "devserver/storage/ServerSettings.h"

namespace devserver::web::testing {

// For "response:ok|vpn:1;x:2", key "vpn" gives "1" and key "x" gives "", because the text is cut
// at the first ";" before the search. The match is on plain text, so in "paid:3|id:7" the key "id"
// finds the end of "paid" and gives "3". With no ";" or "|" the rest of the text is taken, as find
// then returns npos.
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
    // libsodium must be initialised before its other functions are used, so this comes ahead of
    // any password hashing.
    ASSERT_TRUE(storage::ensure_sodium());

    // A Wednesday in the middle of a season.
    clock_ = std::make_shared<platform::ManualClock>(
        platform::UtcTime{std::chrono::seconds{1'767'787'200}});
    // The configuration gets the same clock that context_now reads, so moving clock_ in a test
    // moves both.
    config_.clock = clock_;
    config_.database = ::devserver::testing::test_database(folder_.path(), "test.db");

    auto migrations = storage::core_migrations();
    for (const auto& migration : web_migrations()) {
        migrations.push_back(migration);
    }
    db_ = storage::Database::open(config_.database, migrations);
    ASSERT_NE(db_, nullptr);
    server_ = std::make_unique<WebServer>(*db_, config_);
    // Port 0 lets the system pick a free port, so test processes running side by side do not
    // collide. The client can be built only afterwards, from the port actually bound.
    ASSERT_TRUE(server_->start("127.0.0.1", 0));
    ASSERT_NE(server_->port(), 0);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
}

void WebServerFixture::TearDown() {
    client_.reset();
    // TearDown also runs after a fatal failure in SetUp, when the server may not have been
    // created.
    if (server_) {
        server_->stop();
    }
    server_.reset();
    // The database goes last because the server was built on a reference to it.
    db_.reset();
}

std::string WebServerFixture::post(const std::string& path, const Fields& fields) {
    httplib::Params params;
    for (const auto& [key, value] : fields) {
        params.emplace(key, value);
    }
    auto result = client_->Post(("/" + path).c_str(), params);
    EXPECT_TRUE(result) << path;
    // A failed request has no response to read, so a marker text is returned and the caller's own
    // comparisons can fail normally.
    if (!result) {
        return "<no reply>";
    }
    EXPECT_EQ(result->status, 200) << path;
    return result->body;
}

// Writes the request by hand on a raw socket, so that the socket can be bound to the chosen source
// address before it connects.
std::string WebServerFixture::post_from(const std::string& source_address, const std::string& path,
                                        const Fields& fields) {
    std::string body;
    for (const auto& [key, value] : fields) {
        // Both parts are encoded, so separators inside a value stay data: {"a", "1&2"} and {"b",
        // "3"} become "a=1%262&b=3".
        body += (body.empty() ? "" : "&") + httplib::detail::encode_query_param(key) + "=" +
                httplib::detail::encode_query_param(value);
    }
    const std::string request = "POST /" + path +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    // The source port stays 0, which leaves its choice to the system.
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, source_address.c_str(), &source.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(server_->port());
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    std::string answer;
    // If a step fails or the send is short, the answer stays empty and "<no reply>" is returned.
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal that
    // would end the test process.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        // Read until the body that Content-Length announces is whole (or the server closes).
        for (ssize_t n = 0; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, static_cast<std::size_t>(n));
            const auto end = answer.find("\r\n\r\n");
            const auto length = answer.find("Content-Length: ");
            // The length is read only once the blank line has arrived, so its digits cannot be cut
            // off halfway. With the blank line at offset 100 and a length of 20, reading stops at
            // 100 + 4 + 20 = 124 bytes. The 16 skips "Content-Length: ".
            if (end != std::string::npos && length != std::string::npos && length < end &&
                answer.size() >= end + 4 + std::stoul(answer.substr(length + 16))) {
                break;
            }
        }
    }
    ::close(fd);
    const auto head_end = answer.find("\r\n\r\n");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << path << " from " << source_address;
    return head_end == std::string::npos ? "<no reply>" : answer.substr(head_end + 4);
}

httplib::Result WebServerFixture::get(const std::string& path) {
    return client_->Get(("/" + path).c_str());
}

TestAccount WebServerFixture::make_account(const std::string& email, const std::string& name,
                                           const std::string& password) {
    std::scoped_lock lock(db_->mutex());
    const auto result = storage::create_account(*db_, email, name, password, 1);
    EXPECT_EQ(result.status, storage::CreateAccountStatus::Created) << email;
    // The password is kept as given so that login can send it; the session stays empty until one
    // is opened.
    return TestAccount{result.id, email, name, password, ""};
}

void WebServerFixture::login(TestAccount& account) {
    const std::string reply = post("zelto_login2.php", {{"email", account.email},
                                                        {"password", account.password},
                                                        {"version", "1.0.0"},
                                                        {"platform", "Android"}});
    // A failed ASSERT leaves only this method, so the calling test goes on with the session
    // unchanged.
    ASSERT_EQ(value_of(reply, "response"), "loginSuccessFul") << reply;
    account.session = value_of(reply, "session");
    ASSERT_EQ(account.session.size(), 64u);
}

void WebServerFixture::open_web_session(TestAccount& account, const std::string& peer_address) {
    std::scoped_lock lock(db_->mutex());
    account.session = storage::start_session(*db_, account.id, context_now(), peer_address);
}

int WebServerFixture::admin(std::vector<std::string> args, std::string* out) {
    std::ostringstream out_stream;
    std::ostringstream err_stream;
    admin::AdminContext context{*db_, *clock_, out_stream, err_stream};
    const int code = admin::run_admin_command(context, admin::web_admin_commands(), args);
    // The output is handed over whatever the exit code; the error stream's text is not passed on.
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
    // The column can be read only when step has found a row, so a missing account fails here.
    // Parameters count from 1, columns from 0.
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

// An account_id without a row matches nothing and no check here reports it, so create the account
// first.
void WebServerFixture::set_enj_balance(std::int64_t account_id, double balance) {
    std::scoped_lock lock(db_->mutex());
    auto statement = db_->prepare("UPDATE players SET enj_balance = ? WHERE account_id = ?");
    statement.bind(1, balance).bind(2, account_id);
    statement.execute();
}

// The query needs one placeholder, for the account, and its number in the first column. A COUNT(*)
// gives a row holding 0 when nothing matches, while a plain SELECT would give no row and fail the
// check.
std::int64_t WebServerFixture::count_rows(const std::string& fixed_sql, std::int64_t account_id) {
    std::scoped_lock lock(db_->mutex());
    auto statement = db_->prepare(fixed_sql);
    statement.bind(1, account_id);
    EXPECT_TRUE(statement.step());
    return statement.column_int64(0);
}

}  // namespace devserver::web::testing
