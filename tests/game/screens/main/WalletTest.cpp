// The token wallet on the main screen against a scripted web service: the presses and their
// guards, the deposit address and the deposit, the two withdrawals, and money that never moves
// twice from one press.

#include <set>
#include <string>

#include "WalletWorld.h"
#include "game/screens/main/Wallet.h"
#include "platform/engine/Components.h"

namespace game::testing {
namespace {

// 0x and forty hex digits, the form of an Ethereum address.
constexpr const char* kLinked = "0xfeedfacefeedfacefeedfacefeedfacefeedface";

// The balance is passed as text, so a test can choose the exact digits the service sends, such as
// 12.5 or 0.
std::string wallet_reply(const std::string& response, const std::string& balance,
                         const std::string& wallet = kLinked) {
    return "response:" + response + "|enj_wallet:" + wallet + "|free_balance:" + balance;
}

// Each test starts with the first snapshot in and a wallet linked. The usual path is a press, then
// settle() to let the requests finish, then a look at the sent forms, the texts and the guard.
// guard() reads the one money guard that the deposit and both withdrawals share; the address
// button has its own.
class MainWallet : public WalletScreenTest {
  protected:
    void SetUp() override {
        WalletScreenTest::SetUp();
        first_snapshot();
        Data::player.External_Wallet = kLinked;
    }
    [[nodiscard]] bool guard() const { return wallet().money_guard_held(); }
};

TEST_F(MainWallet, TheSettingsPanelShowsTheWithdrawControlsOnlyWithALinkedWallet) {
    for (const char* linked : {kLinked, ""}) {
        SCOPED_TRACE(linked);
        Data::player.External_Wallet = linked;
        Data::player.enj_balance = 2.5;
        // Counted from here because the requests of the first pass still stand in link_ during the
        // second.
        const int asked = link_->count(Tag::ENJ_UPDATE);
        wallet().showOptions();
        EXPECT_EQ(text("zyr_balance"), "You have <color=#FFB800>2.500</color> ENJ");
        EXPECT_EQ(link_->count(Tag::ENJ_UPDATE), asked + 1);
        EXPECT_TRUE(shown("Canvas_Settings"));
        // An empty address means no linked wallet; the withdraw controls are then hidden, and a
        // press on their button must not get through either.
        EXPECT_EQ(shown("Canvas_transfer"), *linked != '\0');
        EXPECT_EQ(press("Button_Withdraw") == platform::Engine::PressResult::Pressed,
                  *linked != '\0');
    }
}

TEST_F(MainWallet, TheAddressShowsTheRoundedBalanceAndCopiesToTheClipboard) {
    service_.set("zelto_wallet.php", wallet_reply("success", "2.7", "0xdeposit0001"));
    wallet().showOptions();
    ASSERT_EQ(press("Button_Deposit"), platform::Engine::PressResult::Pressed);
    settle();
    ASSERT_EQ(service_.count("zelto_wallet.php"), 1u);
    const SentForm form = service_.forms("zelto_wallet.php").front();
    EXPECT_EQ(form.field("id"), "77");
    EXPECT_EQ(form.field("email"), "miner@example.com");
    EXPECT_TRUE(shown("Canvas_Deposit"));
    EXPECT_EQ(text("enj_wallet_address"), "0xdeposit0001");
    EXPECT_EQ(text("enj_wallet_address_balance"), "Deposit Balance <color=#FFB800>3</color> ENJ");
    // The unrounded balance is stored, and the later deposit is checked against it: 2.7 passes the
    // 1 ENJ limit.
    EXPECT_DOUBLE_EQ(Data::player.deposit_balance, 2.7);
    // The guard of the address button is the sweep's to release.
    EXPECT_TRUE(wallet().address_guard().held());
    // The held address guard swallows this press, so the count below stays at one.
    press("Button_Deposit");
    settle();
    EXPECT_EQ(service_.count("zelto_wallet.php"), 1u);

    ASSERT_EQ(press("Button_CopyWallet"), platform::Engine::PressResult::Pressed);
    EXPECT_EQ(clipboard_.text(), "0xdeposit0001");

    service_.set("zelto_deposit.php", wallet_reply("success", "0", "0xdeposit0001"));
    ASSERT_EQ(press("Button_ActionDeposit"), platform::Engine::PressResult::Pressed);
    // The guard is taken inside the press, before the answer comes, so a second press straight
    // after would find it held.
    EXPECT_TRUE(guard());
    settle();
    EXPECT_EQ(text("enj_wallet_address_balance"), "Deposit Balance <color=#FFB800>0</color> ENJ");
    EXPECT_EQ(text("enj_response_text"),
              "Deposit has been logged and will be credited to your account soon.");
    EXPECT_FALSE(guard());
}

TEST_F(MainWallet, OtherAddressAnswersShowNothing) {
    service_.set("zelto_wallet.php", "response:wallet null|enj_wallet:|free_balance:");
    wallet().show_deposit();
    settle();
    EXPECT_FALSE(shown("Canvas_Deposit"));
}

TEST_F(MainWallet, PressesBelowOneEnjStartNothing) {
    Data::player.deposit_balance = 0.99;
    wallet().action_deposit();
    EXPECT_FALSE(guard()) << "a deposit below 1 ENJ leaves the guard clear";

    // Both withdrawals are gated by the ENJ balance, so 200 VYX does not help while ENJ is at 0.5.
    // The refused VYX press still takes the guard, which the ENJ press after it then finds held.
    Data::player.enj_balance = 0.5;
    Data::player.vyx = 200;
    wallet().action_Vyx_withdraw();
    EXPECT_TRUE(guard()) << "the withdrawal's guard stays until a sweep";
    wallet().action_withdraw();
    settle();
    EXPECT_EQ(service_.count("zelto_deposit.php"), 0u);
    EXPECT_EQ(service_.count("zelto_vyx_withdraw.php"), 0u);
    EXPECT_EQ(service_.count("zelto_withdraw.php"), 0u);
    run_for(10.5);  // the sweep, with nothing in flight, releases it
    EXPECT_FALSE(guard());
}

TEST_F(MainWallet, TheWithdrawPanelOpensOnceForItsRequest) {
    Data::player.enj_balance = 3.456;
    // The call asks the server for a fresh balance. The panel is expected once a frame sees
    // enj_balance_received, which the test sets in place of the server's answer.
    wallet().show_withdrawal();
    EXPECT_EQ(link_->count(Tag::ENJ_UPDATE), 1);
    library_->enj_balance_received = true;
    frame();
    EXPECT_TRUE(shown("Canvas_Withdraw"));
    // 3.456 is rounded to two places, and the amount field below must agree with this text.
    EXPECT_EQ(text("enj_withdraw_available_text"), "Withdrawable <color=#FFB800>3.46</color> ENJ");
    const auto* address =
        engine_.find("InputField_wallet_address")->get_component<platform::InputField>();
    const auto* amount =
        engine_.find("InputField_withdraw_amount")->get_component<platform::InputField>();
    EXPECT_EQ(address->text, kLinked);
    EXPECT_EQ(amount->text, "3.46");
    EXPECT_FALSE(address->interactable) << "display only";
    EXPECT_FALSE(amount->interactable) << "display only";
    EXPECT_TRUE(find_button(engine_, "withdraw_button")->interactable);

    wallet().hide_withdraw();
    // showOptions() asks for the balance too, so its answer raises the same flag. The panel may
    // open for a request of show_withdrawal() alone; otherwise it would appear while the player is
    // in the settings.
    wallet().showOptions();
    library_->enj_balance_received = true;
    frame();
    EXPECT_FALSE(shown("Canvas_Withdraw")) << "the settings panel's balance does not reopen it";

    // Lets a sweep pass before the panel is asked for again.
    run_for(10.5);
    Data::player.enj_balance = 0.5;
    wallet().show_withdrawal();
    library_->enj_balance_received = true;
    frame();
    EXPECT_FALSE(find_button(engine_, "withdraw_button")->interactable);
}

TEST_F(MainWallet, EnjWithdrawalAnswersAndItsForm) {
    Data::player.enj_balance = 12.5;
    service_.set("zelto_withdraw.php", wallet_reply("failed", "12.5"));
    wallet().action_withdraw();
    settle();
    ASSERT_EQ(service_.count("zelto_withdraw.php"), 1u);
    const SentForm form = service_.forms("zelto_withdraw.php").front();
    EXPECT_EQ(form.field("id"), "77");
    EXPECT_EQ(form.field("email"), "miner@example.com");
    EXPECT_EQ(form.field("session"), "S-1");
    // The form carries the whole balance as 12.5, not in the panel's two-place form 12.50.
    EXPECT_EQ(form.field("amount"), "12.5");
    EXPECT_EQ(form.field("wallet"), kLinked);
    // An idempotency key lets a service recognise one request that arrives twice; here its length
    // is checked, and a later test checks that two presses get different keys.
    EXPECT_EQ(form.field("idempotency_key").size(), 32u);
    EXPECT_DOUBLE_EQ(Data::player.enj_balance, 12.5);
    EXPECT_EQ(text("enj_response_text2"), "Something went wrong please try again.");
    EXPECT_FALSE(guard());

    service_.set("zelto_withdraw.php", wallet_reply("success", "0"));
    // The answer to the first press has already freed the guard, so this one starts without
    // waiting for a sweep.
    wallet().action_withdraw();
    settle();
    EXPECT_DOUBLE_EQ(Data::player.enj_balance, 0.0);
    EXPECT_EQ(text("zyr_balance"), "You have <color=#FFB800>0.00</color> ENJ");
    EXPECT_EQ(text("enj_response_text2"),
              "Withdrawal has been submitted and ENJ will arrive in  your wallet soon.");
}

TEST_F(MainWallet, VyxWithdrawalSendsTheWholeBalance) {
    // 1.0 ENJ is the least that lets a VYX withdrawal start; the amount sent comes from the VYX
    // balance.
    Data::player.enj_balance = 1.0;
    Data::player.vyx = 200;
    service_.set("zelto_vyx_withdraw.php", wallet_reply("success", "0"));
    wallet().action_Vyx_withdraw();
    settle();
    ASSERT_EQ(service_.count("zelto_vyx_withdraw.php"), 1u);
    EXPECT_EQ(service_.forms("zelto_vyx_withdraw.php").front().field("amount"), "200");
    EXPECT_EQ(Data::player.vyx, 0);
    EXPECT_EQ(text("vyx_balance"), "You have <color=#FFB800>0.000</color> VYX");
    EXPECT_EQ(text("vyx_response_text2"),
              "Withdrawal has been submitted and VYX will arrive in your wallet soon.");
}

TEST_F(MainWallet, ADoublePressStartsOneWithdrawalAndALaterPressAnother) {
    Data::player.enj_balance = 5.0;
    // The reply leaves 5 ENJ, so the later press still passes the 1 ENJ check and its outcome
    // depends on the guard.
    service_.set("zelto_withdraw.php", wallet_reply("success", "5"));
    wallet().action_withdraw();
    // Comes before the answer, so it meets the guard of the first press and sends nothing.
    wallet().action_withdraw();
    settle();
    EXPECT_EQ(service_.count("zelto_withdraw.php"), 1u);
    wallet().action_withdraw();
    settle();
    ASSERT_EQ(service_.count("zelto_withdraw.php"), 2u);
    const auto forms = service_.forms("zelto_withdraw.php");
    EXPECT_NE(forms[0].field("idempotency_key"), forms[1].field("idempotency_key"))
        << "each press is a request of its own";
}

TEST_F(MainWallet, ASlowServiceKeepsTheGuardPastTheSweep) {
    Data::player.enj_balance = 5.0;
    service_.set("zelto_withdraw.php", wallet_reply("success", "0"));
    service_.hold();
    wallet().action_withdraw();
    // Twelve seconds with the answer outstanding: the ten-second sweep has passed.
    run_for(12);
    // A request still in flight keeps the money guard through the sweep. If the sweep freed it
    // regardless, the ENJ press below could send the same balance a second time while the first
    // withdrawal might still succeed.
    EXPECT_EQ(wallet().money_requests_in_flight(), 1);
    EXPECT_TRUE(guard());
    EXPECT_FALSE(wallet().withdraw_guard_held()) << "the sweep's other effects stay";
    wallet().action_withdraw();
    wallet().action_Vyx_withdraw();
    service_.release();
    settle();
    EXPECT_EQ(service_.count("zelto_withdraw.php"), 1u);
    EXPECT_EQ(service_.count("zelto_vyx_withdraw.php"), 0u);
    EXPECT_EQ(wallet().money_requests_in_flight(), 0);
    EXPECT_FALSE(guard());
}

TEST_F(MainWallet, AnUnknownOutcomeIsNeverSentAgainAndTheBalanceIsAskedFor) {
    // The presses are plain functions rather than member pointers: g++ 12's
    // UndefinedBehaviorSanitizer checks a member-pointer call made in this loop against the wrong
    // object and reports it.
    struct Case {
        const char* script;
        void (*press)(Wallet&);
        const char* response_text;
    };
    // Each press is paired with its script and the text object that reports on it, as the deposit
    // and both withdrawals must end alike after an empty reply.
    const Case cases[] = {
        {"zelto_withdraw.php", [](Wallet& m) { m.action_withdraw(); }, "enj_response_text2"},
        {"zelto_vyx_withdraw.php", [](Wallet& m) { m.action_Vyx_withdraw(); },
         "vyx_response_text2"},
        {"zelto_deposit.php", [](Wallet& m) { m.action_deposit(); }, "enj_response_text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Set again on each pass, with both ENJ balances above 1 so that the press under test does
        // start.
        Data::player.enj_balance = 5.0;
        Data::player.vyx = 10;
        Data::player.deposit_balance = 2.0;
        service_.set(c.script, "");  // an empty reply: the money may or may not have moved
        const int asked = link_->count(Tag::ENJ_UPDATE);
        c.press(wallet());
        settle();
        // Gives a repeated request time to show itself before the count is checked.
        run_for(3);
        EXPECT_EQ(service_.count(c.script), 1u) << "never re-sent by itself";
        EXPECT_EQ(link_->count(Tag::ENJ_UPDATE), asked + 1);
        EXPECT_EQ(text(c.response_text), std::string(kUnknownOutcomeText));
        // The balance stays as it was until the server answers the ENJ_UPDATE, since an empty
        // reply says nothing about the money.
        EXPECT_DOUBLE_EQ(Data::player.enj_balance, 5.0);
        // An unknown outcome still ends the request, so the guard is freed and the player can
        // press again.
        EXPECT_FALSE(guard());
    }
}

// The withdraw panel stays open while a withdrawal's answer never comes; the balance asked for
// afresh then brings the open panel up to date, its button refused below 1 ENJ as on opening.
// A balance that arrives while the panel is closed does not open it.
TEST_F(MainWallet, AnOpenWithdrawPanelFollowsTheRefreshedBalance) {
    // Looks the button up at each call, so each check reads its state at that moment.
    const auto withdraw_button = [&] { return find_button(engine_, "withdraw_button"); };
    Data::player.enj_balance = 8.0;
    wallet().show_withdrawal();
    library_->enj_balance_received = true;
    frame();
    ASSERT_TRUE(shown("Canvas_Withdraw"));
    ASSERT_TRUE(withdraw_button()->interactable);

    service_.set("zelto_withdraw.php", "");  // no answer: the money may have moved
    wallet().action_withdraw();
    settle();
    // One request came from show_withdrawal(), the second from the withdrawal that got no answer.
    EXPECT_EQ(link_->count(Tag::ENJ_UPDATE), 2);
    // The balance drops from 8 to 0 and the flag is raised by hand, as if the server had answered.
    // The open panel must then rewrite its text and its amount field and refuse the button.
    Data::player.enj_balance = 0.0;  // the server's answer to that request: it had moved
    library_->enj_balance_received = true;
    frame();
    EXPECT_TRUE(shown("Canvas_Withdraw"));
    EXPECT_EQ(text("enj_withdraw_available_text"), "Withdrawable <color=#FFB800>0.00</color> ENJ");
    EXPECT_EQ(
        engine_.find("InputField_withdraw_amount")->get_component<platform::InputField>()->text,
        "0.00");
    EXPECT_FALSE(withdraw_button()->interactable);

    // Money that arrives later makes the button usable again.
    Data::player.enj_balance = 2.25;
    // Raised again for each balance that arrives, as the panel is refreshed on this flag.
    library_->enj_balance_received = true;
    frame();
    EXPECT_EQ(text("enj_withdraw_available_text"), "Withdrawable <color=#FFB800>2.25</color> ENJ");
    EXPECT_TRUE(withdraw_button()->interactable);

    wallet().hide_withdraw();
    // 4.0 arrives after the panel is closed, so its text keeps the 2.25 of the last refresh.
    Data::player.enj_balance = 4.0;
    library_->enj_balance_received = true;
    frame();
    EXPECT_FALSE(shown("Canvas_Withdraw"));
    EXPECT_EQ(text("enj_withdraw_available_text"), "Withdrawable <color=#FFB800>2.25</color> ENJ")
        << "a closed panel is filled when it next opens";
}

}  // namespace
}  // namespace game::testing
