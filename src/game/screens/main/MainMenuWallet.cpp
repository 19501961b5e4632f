// The token wallet: the settings panel, the deposit address and the deposit, and the ENJ and VYX
// withdrawals to the linked wallet. The rules (which press starts what, what each reply changes)
// are WalletRules; this file sends the requests and applies the answers to the screen.
//
// Money never moves twice from one press. Each deposit or withdrawal request carries an
// idempotency key made for that press, and `button_action_deposit` stays set while a money
// request is in flight (the ten-second sweep releases it only when none is). A request whose
// outcome is unknown (no connection, a time-out, an empty reply) is never sent again by itself:
// the ENJ balance is asked for afresh and the panel says so.

#include <array>
#include <random>
#include <string>
#include <utility>

#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/screens/SceneObjects.h"
#include "game/screens/WebCalls.h"
#include "game/screens/WebReply.h"
#include "game/screens/main/MainMenu.h"
#include "game/screens/main/WalletRules.h"
#include "platform/Services.h"
#include "platform/device/Clipboard.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/http/WebClient.h"
#include "platform/text/NumberFormat.h"

namespace game {
namespace {

using platform::http::Form;

// 128 random bits as 32 hex digits: the key of one money request.
std::string new_idempotency_key() {
    std::random_device random;
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string key;
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = random();
        for (int digit = 0; digit < 8; ++digit, bits >>= 4U) {
            key += kHex[bits & 0xFU];
        }
    }
    return key;
}

// A withdrawal of `amount` from the player's balance to the linked wallet.
Form withdrawal_form(const Library& library, std::string amount, std::string key) {
    return Form{{"id", platform::text::format_int(Data::player.Id)},
                {"email", library.email()},
                {"session", library.session},
                {"amount", std::move(amount)},
                {"wallet", Data::player.External_Wallet},
                {"idempotency_key", std::move(key)}};
}

}  // namespace

void MainMenu::register_wallet_operations() {
    const std::pair<const char*, void (MainMenu::*)()> operations[] = {
        {"showOptions", &MainMenu::showOptions},
        {"show_deposit", &MainMenu::show_deposit},
        {"copy_wallet", &MainMenu::copy_wallet},
        {"action_deposit", &MainMenu::action_deposit},
        {"hide_deposit", &MainMenu::hide_deposit},
        {"hide_withdraw", &MainMenu::hide_withdraw},
        {"show_withdrawal", &MainMenu::show_withdrawal},
        {"action_withdraw", &MainMenu::action_withdraw},
        {"action_Vyx_withdraw", &MainMenu::action_Vyx_withdraw},
        {"show_withdraw_panel", &MainMenu::show_withdraw_panel},
    };
    add_operations(operations);
    // Only the address request is started again by name. The money routines are never re-sent
    // by themselves, so they are not in the table.
    web_.add("make_wallet", [this] { return make_wallet(); });
}

// --- the settings panel and its buttons ------------------------------------------------------

void MainMenu::showOptions() {
    set_text(engine(), "zyr_balance", enj_balance_text(Data::player.enj_balance, 3));
    hideAll();
    if (NetworkingManager* manager = network()) {
        manager->fetch_enj_balance();
    }
    set_panel_shown(engine(), "Canvas_transfer", !Data::player.External_Wallet.empty());
    set_panel_shown(engine(), "Canvas_Settings", true);
}

void MainMenu::show_deposit() {
    if (button_deposit) {
        return;
    }
    button_deposit = true;
    start_routine(make_wallet());
}

void MainMenu::copy_wallet() {
    if (engine().services().clipboard != nullptr) {
        engine().services().clipboard->set_text(Data::player.deposit_wallet);
    } else {
        GameLog::LogWarning("no clipboard to copy the deposit address to");
    }
}

void MainMenu::action_deposit() {
    if (!deposit_press_starts(button_action_deposit, Data::player.deposit_balance)) {
        return;
    }
    button_action_deposit = true;
    start_routine(make_deposit(new_idempotency_key()));
}

void MainMenu::hide_deposit() {
    set_panel_shown(engine(), "Canvas_Deposit", false);
}

void MainMenu::hide_withdraw() {
    set_panel_shown(engine(), "Canvas_Withdraw", false);
}

void MainMenu::show_withdrawal() {
    if (button_withdraw) {
        return;
    }
    button_withdraw = true;
    show_withdrawal_requested = true;
    if (NetworkingManager* manager = network()) {
        manager->fetch_enj_balance();
    }
}

void MainMenu::action_withdraw() {
    const WithdrawPress press =
        decide_withdraw_press(button_action_deposit, Data::player.enj_balance);
    if (!press.set_guard) {
        return;
    }
    button_action_deposit = true;
    GameLog::LogMessage("Data.player.enj_balance: " +
                        platform::text::format_general(Data::player.enj_balance));
    if (press.start) {
        start_routine(make_withdraw(new_idempotency_key()));
    }
}

void MainMenu::action_Vyx_withdraw() {
    const WithdrawPress press =
        decide_withdraw_press(button_action_deposit, Data::player.enj_balance);
    if (!press.set_guard) {
        return;
    }
    button_action_deposit = true;
    GameLog::LogMessage("Data.player.enj_balance: " +
                        platform::text::format_general(Data::player.enj_balance));
    if (press.start) {
        start_routine(make_Vyx_withdraw(new_idempotency_key()));
    }
}

void MainMenu::show_withdraw_panel() {
    show_withdrawal_requested = false;
    fill_withdraw_panel();
    set_panel_shown(engine(), "Canvas_Withdraw", true);
}

void MainMenu::fill_withdraw_panel() {
    const double balance = Data::player.enj_balance;
    set_text(engine(), "enj_withdraw_available_text", withdrawable_text(balance));
    if (auto* field = find_input_field(engine(), "InputField_wallet_address")) {
        field->text = Data::player.External_Wallet;
    }
    if (auto* field = find_input_field(engine(), "InputField_withdraw_amount")) {
        field->text = platform::text::format_fixed(balance, 2);
    }
    set_button_usable(engine(), "withdraw_button", balance >= kMinimumEnj);
}

void MainMenu::enj_balance_arrived() {
    if (show_withdrawal_requested) {
        show_withdraw_panel();
    } else if (panel_shown(engine(), "Canvas_Withdraw")) {
        // A withdraw panel left open (say after a withdrawal whose answer never came, which asks
        // for the balance afresh) shows the balance as it now is, and its button follows it.
        fill_withdraw_panel();
    }
}

// --- the web routines ------------------------------------------------------------------------

void MainMenu::apply_texts(const std::vector<TextChange>& texts) {
    for (const TextChange& change : texts) {
        set_text(engine(), change.name, change.text);
    }
}

void MainMenu::money_outcome_unknown(std::string_view response_text) {
    GameLog::LogWarning("a money request ended without an answer; asking for the balance");
    set_text(engine(), response_text, std::string(kUnknownOutcomeText));
    if (NetworkingManager* manager = network()) {
        manager->fetch_enj_balance();
    }
}

bool MainMenu::money_reply_arrived(WebResult& result, std::string_view response_text) {
    if (result.status == WebResult::Status::NoClient) {
        return false;
    }
    if (!result) {
        money_outcome_unknown(response_text);
        return false;
    }
    data = std::move(result.records);
    return true;
}

platform::Routine MainMenu::make_wallet() {
    GameLog::LogMessage("make_wallet");
    if (library == nullptr) {
        co_return;
    }
    Form form{{"id", platform::text::format_int(Data::player.Id)}, {"email", library->email()}};
    auto call =
        web_.post("make_wallet", "zelto_wallet.php", std::move(form), Resend::WhenDisconnected);
    WebResult result = co_await call;
    if (!result) {
        co_return;
    }
    data = std::move(result.records);
    const WalletPanel panel = decide_wallet_reply(read_wallet_reply(data.front()));
    if (!panel.show) {
        co_return;
    }
    Data::player.deposit_balance = panel.deposit_balance;
    Data::player.deposit_wallet = panel.deposit_wallet;
    apply_texts(panel.texts);
    set_panel_shown(engine(), "Canvas_Deposit", true);
}

platform::Routine MainMenu::make_deposit(std::string key) {
    GameLog::LogMessage("make_deposit");
    const MoneyInFlight in_flight(*this);
    if (library == nullptr) {
        co_return;
    }
    Form form{{"id", platform::text::format_int(Data::player.Id)},
              {"email", library->email()},
              {"idempotency_key", std::move(key)}};
    auto call = web_.post("make_deposit", "zelto_deposit.php", std::move(form), Resend::Never);
    WebResult result = co_await call;
    if (!money_reply_arrived(result, "enj_response_text")) {
        co_return;
    }
    apply_texts(decide_deposit_reply(read_wallet_reply(data.front())));
}

platform::Routine MainMenu::make_withdraw(std::string key) {
    GameLog::LogMessage("make_withdraw");
    const MoneyInFlight in_flight(*this);
    if (library == nullptr) {
        co_return;
    }
    auto call = web_.post(
        "make_withdraw", "zelto_withdraw.php",
        withdrawal_form(*library, platform::text::format_general(Data::player.enj_balance),
                        std::move(key)),
        Resend::Never);
    WebResult result = co_await call;
    if (!money_reply_arrived(result, "enj_response_text2")) {
        co_return;
    }
    const EnjWithdrawal outcome =
        decide_withdraw_reply(read_wallet_reply(data.front()), Data::player.enj_balance);
    Data::player.enj_balance = outcome.enj_balance;
    apply_texts(outcome.texts);
}

platform::Routine MainMenu::make_Vyx_withdraw(std::string key) {
    GameLog::LogMessage("make_Vyx_withdraw");
    const MoneyInFlight in_flight(*this);
    if (library == nullptr) {
        co_return;
    }
    auto call = web_.post(
        "make_Vyx_withdraw", "zelto_vyx_withdraw.php",
        withdrawal_form(*library, platform::text::format_int(Data::player.vyx), std::move(key)),
        Resend::Never);
    WebResult result = co_await call;
    if (!money_reply_arrived(result, "vyx_response_text2")) {
        co_return;
    }
    const VyxWithdrawal outcome =
        decide_vyx_withdraw_reply(read_wallet_reply(data.front()), Data::player.vyx);
    Data::player.vyx = outcome.vyx;
    apply_texts(outcome.texts);
}

}  // namespace game
