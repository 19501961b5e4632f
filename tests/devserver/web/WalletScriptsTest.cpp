/*
 * Tests the scripts that show a deposit address, credit the tokens that arrived there, and
 * withdraw ENJ or VYX to the linked wallet. Tokens sent by the admin command wait at the deposit
 * address until a deposit form moves them to the account's balance; a withdrawal takes from that
 * balance and leaves an outgoing row in the ledger. Forms may carry an idempotency key, and a
 * repeated key must bring back the first answer without moving money again. The tests therefore
 * compare replies, balances and ledger rows together.
 */
#include "WebServerFixture.h"

#include <mutex>
#include <thread>

#include "devserver/web/Ledger.h"

namespace devserver::web::testing {
namespace {

constexpr const char* kLinked = "0xfeedfacefeedfacefeedfacefeedfacefeedface";

class WalletScriptsTest : public WebServerFixture {
  protected:
    void SetUp() override {
        WebServerFixture::SetUp();
        account_ = make_account("miner@example.com", "Miner");
        login(account_);
        // Taken after the login is done, so this thread sends no request while it holds the
        // database mutex.
        std::scoped_lock lock(db_->mutex());
        // Writes the link straight into the account, which spares these tests the request,
        // approval and confirmation of a real link.
        auto link = db_->prepare("UPDATE accounts SET external_enj_wallet = ? WHERE id = ?");
        link.bind(1, kLinked).bind(2, account_.id);
        link.execute();
    }

    Fields owner() const {
        return {{"id", std::to_string(account_.id)}, {"email", account_.email}};
    }

    // An empty session argument means the account's own token, so a test that wants a blank token
    // has to pass " ". An empty wallet is sent as it is.
    Fields withdrawal(const std::string& amount, const std::string& session = "",
                      const std::string& wallet = kLinked) const {
        Fields fields = owner();
        fields.emplace_back("session", session.empty() ? account_.session : session);
        fields.emplace_back("amount", amount);
        fields.emplace_back("wallet", wallet);
        return fields;
    }

    // Appends without looking for an earlier key, so applying it twice builds a form that carries
    // two keys.
    static Fields keyed(Fields fields, const std::string& key) {
        fields.emplace_back("idempotency_key", key);
        return fields;
    }

    // The wallet script gives the account its address when first asked and repeats it afterwards,
    // so tests may call this more than once and get the same text.
    std::string deposit_address() {
        const std::string reply = post("zelto_wallet.php", owner());
        EXPECT_EQ(value_of(reply, "response"), "success") << reply;
        return value_of(reply, "enj_wallet");
    }

    // Counts withdrawals by their ledger rows. This tells one transfer from two even where a
    // balance reset by the test would hide the difference.
    std::int64_t outgoing(const char* token) {
        std::scoped_lock lock(db_->mutex());
        auto statement = db_->prepare(
            "SELECT COUNT(*) FROM ledger_transfers WHERE account_id = ? AND direction = 'out'"
            " AND token = ?");
        statement.bind(1, account_.id).bind(2, token);
        EXPECT_TRUE(statement.step());
        return statement.column_int64(0);
    }

    TestAccount account_;
};

TEST_F(WalletScriptsTest, EachAccountHasOneDepositAddress) {
    const std::string address = deposit_address();
    EXPECT_EQ(address.size(), 42u);
    EXPECT_EQ(address.rfind("0x", 0), 0u);
    EXPECT_EQ(deposit_address(), address);

    TestAccount other = make_account("other@example.com", "Other");
    open_web_session(other);
    const std::string reply =
        post("zelto_wallet.php", {{"id", std::to_string(other.id)}, {"email", other.email}});
    EXPECT_NE(value_of(reply, "enj_wallet"), address);
    EXPECT_EQ(value_of(reply, "free_balance"), "0");
}

TEST_F(WalletScriptsTest, IdAndEmailMustNameOneAccount) {
    TestAccount other = make_account("other@example.com", "Other");
    // The logged-in account's session address is the one these forms come from, so what fails is
    // the pair itself: another account's e-mail, an unknown id, and no e-mail at all.
    const std::vector<Fields> strangers = {
        {{"id", std::to_string(account_.id)}, {"email", other.email}},
        {{"id", "999"}, {"email", account_.email}},
        {{"id", std::to_string(account_.id)}},
    };
    for (const auto& fields : strangers) {
        // No balance was read, so none is sent (an empty value, never a 0 to show).
        EXPECT_EQ(post("zelto_wallet.php", fields),
                  "response:wallet null|enj_wallet:|free_balance:");
        EXPECT_EQ(post("zelto_deposit.php", fields), "response:failed|enj_wallet:|free_balance:");
    }
}

// The address and deposit forms name the account by id and e-mail alone: from any address but
// the one of the account's live web session they are refused, every key present and empty, and
// make nothing (no deposit address, no credit).
TEST_F(WalletScriptsTest, AddressAndDepositSpeakOnlyFromTheSessionsAddress) {
    TestAccount other = make_account("other@example.com", "Other");
    const Fields others = {{"id", std::to_string(other.id)}, {"email", other.email}};
    const std::string refused = "response:failed|enj_wallet:|free_balance:";
    struct Case {
        const char* what;
        const char* session_from;  // nullptr: none
    };
    for (const Case& c : std::vector<Case>{{"without a session", nullptr},
                                           {"from another address", "192.0.2.33"}}) {
        if (c.session_from != nullptr) {
            open_web_session(other, c.session_from);
        }
        EXPECT_EQ(post("zelto_wallet.php", others), refused) << c.what;
        EXPECT_EQ(post("zelto_deposit.php", keyed(others, "deposit-9999-abcdef")), refused)
            << c.what;
        // Looks for the row itself, since a refusal that still made an address would not show in
        // the reply.
        EXPECT_EQ(
            count_rows("SELECT COUNT(*) FROM deposit_addresses WHERE account_id = ?", other.id), 0)
            << c.what;
    }
    // A web login from this client's address moves the session here.
    login(other);
    EXPECT_EQ(value_of(post("zelto_wallet.php", others), "response"), "success");
    // The key is the one sent with the refused deposits. "low balance" instead of a repeated
    // "failed" shows that the form was judged afresh; nothing has been sent to the new address
    // yet.
    EXPECT_EQ(value_of(post("zelto_deposit.php", keyed(others, "deposit-9999-abcdef")), "response"),
              "low balance")
        << "a refused request did not spend its key";
}

TEST_F(WalletScriptsTest, DepositCreditsWhatArrivedExactlyOnce) {
    const std::string address = deposit_address();
    EXPECT_EQ(value_of(post("zelto_deposit.php", owner()), "response"), "low balance");

    ASSERT_EQ(admin({"send-tokens", address, "0.75"}), 0);
    // free_balance here is what waits at the deposit address, not what the account holds, which is
    // still 0 below.
    EXPECT_EQ(value_of(post("zelto_wallet.php", owner()), "free_balance"), "0.75");
    // 0.75 is under the minimum of one token, so it is neither credited nor lost: it stays at the
    // address and counts towards the next deposit.
    EXPECT_EQ(value_of(post("zelto_deposit.php", owner()), "response"), "low balance");
    EXPECT_DOUBLE_EQ(enj_balance(account_.id), 0.0);

    ASSERT_EQ(admin({"send-tokens", address, "2"}), 0);
    const Fields request = keyed(owner(), "deposit-0001-abcdef");
    const std::string reply = post("zelto_deposit.php", request);
    EXPECT_EQ(reply, "response:success|enj_wallet:" + address + "|free_balance:0");
    // The 0.75 left waiting and the 2 sent later are credited together, 0.75 + 2 = 2.75, and the
    // address is emptied.
    EXPECT_DOUBLE_EQ(enj_balance(account_.id), 2.75);

    // The same request sent again (its key reused) gets the first answer; more ENJ that arrived
    // meanwhile waits for a new request.
    ASSERT_EQ(admin({"send-tokens", address, "4"}), 0);
    EXPECT_EQ(post("zelto_deposit.php", request), reply);
    EXPECT_DOUBLE_EQ(enj_balance(account_.id), 2.75);
    EXPECT_EQ(
        value_of(post("zelto_deposit.php", keyed(owner(), "deposit-0002-abcdef")), "response"),
        "success");
    // The 4 that arrived before the repeated request are credited by the new key: 2.75 + 4 = 6.75.
    EXPECT_DOUBLE_EQ(enj_balance(account_.id), 6.75);
    // A new request with nothing waiting is not a success.
    EXPECT_EQ(value_of(post("zelto_deposit.php", owner()), "response"), "low balance");
    EXPECT_DOUBLE_EQ(enj_balance(account_.id), 6.75);

    EXPECT_NE(admin({"send-tokens", "0xnotanaddress", "5"}), 0);
    EXPECT_NE(admin({"send-tokens", address, "-5"}), 0);
}

TEST_F(WalletScriptsTest, WithdrawalSendsTheBalanceToTheLinkedWalletOncePerKey) {
    set_enj_balance(account_.id, 12.5);
    const Fields request = keyed(withdrawal("12.5"), "withdraw-0001-abcdef");
    const std::string reply = post("zelto_withdraw.php", request);
    EXPECT_EQ(reply, std::string("response:success|enj_wallet:") + kLinked + "|free_balance:0");
    EXPECT_DOUBLE_EQ(enj_balance(account_.id), 0.0);
    EXPECT_EQ(outgoing("ENJ"), 1);

    // Re-sent after a lost reply: the first answer, nothing more moves, even if ENJ came in.
    set_enj_balance(account_.id, 12.5);
    EXPECT_EQ(post("zelto_withdraw.php", request), reply);
    EXPECT_DOUBLE_EQ(enj_balance(account_.id), 12.5);
    EXPECT_EQ(outgoing("ENJ"), 1);

    // A second genuine withdrawal of the same amount is a withdrawal, with or without a key.
    EXPECT_EQ(post("zelto_withdraw.php", keyed(withdrawal("12.5"), "withdraw-0002-abcdef")), reply);
    EXPECT_EQ(outgoing("ENJ"), 2);
    set_enj_balance(account_.id, 12.5);
    // Without a key there is nothing to match a repeat by, so each send counts as a withdrawal of
    // its own.
    EXPECT_EQ(post("zelto_withdraw.php", withdrawal("12.5")), reply);
    EXPECT_EQ(outgoing("ENJ"), 3);
    EXPECT_DOUBLE_EQ(enj_balance(account_.id), 0.0);
}

TEST_F(WalletScriptsTest, KeysThatCannotProtectARequestAreRefused) {
    set_enj_balance(account_.id, 5.0);
    const std::string used = "shared-key-0001-abc";
    // Even a deposit answered with "low balance" binds its key to that form, which is why the
    // first case below is refused.
    ASSERT_EQ(value_of(post("zelto_deposit.php", keyed(owner(), used)), "response"), "low balance");
    const std::vector<std::pair<const char*, Fields>> refused = {
        {"a key of the deposit reused for a withdrawal", keyed(withdrawal("5"), used)},
        {"too short", keyed(withdrawal("5"), "short")},
        {"a character outside the key alphabet", keyed(withdrawal("5"), "withdraw key 0001 ab")},
        {"given twice", keyed(keyed(withdrawal("5"), "withdraw-0003-abc"), "withdraw-0004-abc")},
    };
    for (const auto& [what, fields] : refused) {
        EXPECT_EQ(post("zelto_withdraw.php", fields), "response:failed|enj_wallet:|free_balance:")
            << what;
    }
    // A balance of 5 would cover each of these withdrawals, so the refusals come from the keys
    // alone.
    EXPECT_DOUBLE_EQ(enj_balance(account_.id), 5.0);
    EXPECT_EQ(outgoing("ENJ"), 0);

    // Keys belong to their account: another account may use the same text.
    TestAccount other = make_account("other@example.com", "Other");
    open_web_session(other);
    // Uses a key from the form that was refused for carrying two. That form did not spend it, and
    // its use by the other account does not either, so the first account can still withdraw with
    // it below.
    const std::string reply = post(
        "zelto_deposit.php",
        keyed({{"id", std::to_string(other.id)}, {"email", other.email}}, "withdraw-0003-abc"));
    EXPECT_EQ(value_of(reply, "response"), "low balance");
    EXPECT_EQ(value_of(post("zelto_withdraw.php", keyed(withdrawal("5"), "withdraw-0003-abc")),
                       "response"),
              "success");
}

TEST_F(WalletScriptsTest, RacingRequestsMoveMoneyOnce) {
    const std::string address = deposit_address();
    ASSERT_EQ(admin({"send-tokens", address, "3"}), 0);
    set_enj_balance(account_.id, 10.0);
    const int port = server_->port();
    // Sized before the threads start, and each thread writes only to its own index, so the vectors
    // need no lock and do not reallocate. They are read after the joins.
    std::vector<std::string> deposits(6);
    std::vector<std::string> withdrawals(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < deposits.size(); ++i) {
        // i is captured by value because the loop goes on changing it while the threads run; the
        // other captures outlive the threads, which are joined below.
        threads.emplace_back([&, i] {
            // Each thread has a client of its own, so the six sends travel on separate connections
            // and can overlap.
            httplib::Client client("127.0.0.1", port);
            httplib::Params form;
            for (const auto& [key, value] : owner()) {
                form.emplace(key, value);
            }
            // One request sent six times at once: every send carries its key.
            form.emplace("idempotency_key", "race-deposit-0001");
            if (auto reply = client.Post("/zelto_deposit.php", form)) {
                deposits[i] = reply->body;
            }
            // httplib::Params is a multimap: without the erase the form would carry both keys, and
            // a form with two keys is refused.
            form.erase("idempotency_key");
            form.emplace("idempotency_key", "race-withdraw-0001");
            form.emplace("session", account_.session);
            form.emplace("amount", "10");
            form.emplace("wallet", kLinked);
            // Sent after the same thread's deposit was answered, so the 3 are already credited
            // when a withdrawal is handled: 10 + 3 - 10 leaves 3.
            if (auto reply = client.Post("/zelto_withdraw.php", form)) {
                withdrawals[i] = reply->body;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < deposits.size(); ++i) {
        EXPECT_EQ(value_of(deposits[i], "response"), "success") << i;
        EXPECT_EQ(deposits[i], deposits[0]) << i;
        EXPECT_EQ(withdrawals[i], withdrawals[0]) << i;
    }
    // 10 + 3 credited once, 10 withdrawn once.
    EXPECT_DOUBLE_EQ(enj_balance(account_.id), 3.0);
    EXPECT_EQ(outgoing("ENJ"), 1);
}

TEST_F(WalletScriptsTest, WithdrawalOutcomes) {
    struct Case {
        const char* what;
        double balance;
        Fields fields;
        std::string response;
        std::string free_balance;
        double balance_after;
    };
    // Asking for 10 of 3 sends 3 and leaves 0; asking for 2 of 3 leaves 1. With a bad session no
    // balance is disclosed, so free_balance is empty, while a wrong wallet or amount under a good
    // session still reports the 3 held.
    const std::vector<Case> cases = {
        {"below one", 0.5, withdrawal("0.5"), "low balance", "0.5", 0.5},
        {"more than held is capped", 3.0, withdrawal("10"), "success", "0", 0.0},
        {"less than held leaves the rest", 3.0, withdrawal("2"), "success", "1", 1.0},
        {"stale session", 3.0, withdrawal("3", std::string(64, 'a')), "failed", "", 3.0},
        {"empty session", 3.0, withdrawal("3", " "), "failed", "", 3.0},
        {"other wallet", 3.0, withdrawal("3", "", "0x1111111111"), "failed", "3", 3.0},
        {"negative amount", 3.0, withdrawal("-3"), "failed", "3", 3.0},
        {"text amount", 3.0, withdrawal("all"), "failed", "3", 3.0},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so the outcome of one does not carry into the next. The forms
        // have no key, so none is answered as a repeat.
        set_enj_balance(account_.id, c.balance);
        const std::string reply = post("zelto_withdraw.php", c.fields);
        EXPECT_EQ(value_of(reply, "response"), c.response) << c.what;
        EXPECT_EQ(value_of(reply, "free_balance"), c.free_balance) << c.what;
        EXPECT_NE(reply.find("enj_wallet:"), std::string::npos) << c.what;
        EXPECT_DOUBLE_EQ(enj_balance(account_.id), c.balance_after) << c.what;
    }
}

TEST_F(WalletScriptsTest, WithdrawalNeedsALinkedWallet) {
    {
        // The block ends the lock before the withdrawal is posted.
        std::scoped_lock lock(db_->mutex());
        auto unlink = db_->prepare("UPDATE accounts SET external_enj_wallet = '' WHERE id = ?");
        unlink.bind(1, account_.id);
        unlink.execute();
    }
    set_enj_balance(account_.id, 4.0);
    // The form's empty wallet equals the account's empty one, so comparing the two is not enough:
    // a withdrawal with no wallet linked must fail and leave the 4 in place.
    EXPECT_EQ(post("zelto_withdraw.php", withdrawal("4", "", "")),
              "response:failed|enj_wallet:|free_balance:4");
    EXPECT_DOUBLE_EQ(enj_balance(account_.id), 4.0);
}

TEST_F(WalletScriptsTest, VyxWithdrawalMovesWholeTokensOnce) {
    ASSERT_EQ(admin({"grant-vyx", account_.email, "200"}), 0);
    const Fields request = keyed(withdrawal("200"), "vyx-withdraw-0001");
    EXPECT_EQ(post("zelto_vyx_withdraw.php", request),
              std::string("response:success|enj_wallet:") + kLinked + "|free_balance:0");
    EXPECT_EQ(vyx_balance(account_.id), 0);
    // Granted again so that the repeated key has 200 to take if it were treated as new. The
    // balance stays at 200 until the form without a key withdraws it.
    ASSERT_EQ(admin({"grant-vyx", account_.email, "200"}), 0);
    EXPECT_EQ(value_of(post("zelto_vyx_withdraw.php", request), "response"), "success");
    EXPECT_EQ(vyx_balance(account_.id), 200);
    EXPECT_EQ(outgoing("VYX"), 1);
    EXPECT_EQ(value_of(post("zelto_vyx_withdraw.php", withdrawal("200")), "response"), "success");
    EXPECT_EQ(outgoing("VYX"), 2);

    ASSERT_EQ(admin({"grant-vyx", account_.email, "7"}), 0);
    // A fraction is refused outright, not rounded or capped to the 7 held. Zero is a valid number
    // but below the least amount, so it gets "low balance" instead of "failed". A wrong token
    // again hides both wallet and balance.
    const std::vector<std::pair<Fields, std::string>> refused = {
        {withdrawal("7.5"),
         "response:failed|enj_wallet:" + std::string(kLinked) + "|free_balance:7"},
        {withdrawal("7", std::string(64, 'b')), "response:failed|enj_wallet:|free_balance:"},
        {withdrawal("0"),
         "response:low balance|enj_wallet:" + std::string(kLinked) + "|free_balance:7"},
    };
    for (const auto& [fields, expected] : refused) {
        EXPECT_EQ(post("zelto_vyx_withdraw.php", fields), expected);
    }
    EXPECT_EQ(vyx_balance(account_.id), 7);
    EXPECT_EQ(outgoing("VYX"), 2);
}

}  // namespace
}  // namespace devserver::web::testing
