/*
 * Address, deposit and withdrawal presses each pass a guard and start a coroutine, which posts a
 * form, waits, and hands the reply to the decide functions of WalletRules. Their results go into
 * Data::player and then onto the screen as texts. Data::player is the shared state: the press
 * checks, the forms and the panels read their balances from it. The withdraw panel opens in two
 * steps, since show_withdrawal() only asks for the balance and enj_balance_arrived() does the
 * opening once it is there. Guards are released by sweep(), and the money guard also by the end of
 * a money routine.
 */
#include "game/screens/main/Wallet.h"

#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screenkit/WebCalls.h"
#include "platform/Services.h"
#include "platform/device/Clipboard.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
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
            // The lowest four bits go first, so the word 0x1234ABCD is written "dcba4321"; the
            // order does not matter for a random key.
            key += kHex[bits & 0xFU];
        }
    }
    return key;
}

// A withdrawal of `amount` from the player's balance to the linked wallet.
Form withdrawal_form(const Library& library, std::string amount, std::string key) {
    // The destination is the linked wallet as Data::player holds it when the form is built, not
    // the text of the panel's address field.
    return Form{{"id", platform::text::format_int(Data::player.Id)},
                {"email", library.email()},
                {"session", library.session},
                {"amount", std::move(amount)},
                {"wallet", Data::player.External_Wallet},
                {"idempotency_key", std::move(key)}};
}

}  // namespace

Wallet::Wallet(MainScreenHost& host) : host_(host) {
    // Only the address request is started again by name. The money routines are never re-sent
    // by themselves, so they are not in the table.
    host_.web().add("make_wallet", [this] { return make_wallet(); });
}

ScreenOperations Wallet::operations() {
    return {
        {"showOptions", [this] { showOptions(); }},
        {"show_deposit", [this] { show_deposit(); }},
        {"copy_wallet", [this] { copy_wallet(); }},
        {"action_deposit", [this] { action_deposit(); }},
        {"hide_deposit", [this] { hide_deposit(); }},
        {"hide_withdraw", [this] { hide_withdraw(); }},
        {"show_withdrawal", [this] { show_withdrawal(); }},
        {"action_withdraw", [this] { action_withdraw(); }},
        {"action_Vyx_withdraw", [this] { action_Vyx_withdraw(); }},
        {"show_withdraw_panel", [this] { show_withdraw_panel(); }},
    };
}

// --- the settings panel and its buttons ------------------------------------------------------

void Wallet::showOptions() {
    const platform::Engine& engine = host_.behaviour().engine();
    // The balance already held is shown at once, so the panel has a figure before the fetch below
    // is answered.
    set_text(engine, "zyr_balance", enj_balance_text(Data::player.enj_balance, 3));
    // Hiding comes before the two panels are set, otherwise it would close the settings panel just
    // opened.
    host_.hideAll();
    if (NetworkingManager* manager = host_.network()) {
        manager->fetch_enj_balance();
    }
    // Without a linked wallet there is nowhere to transfer to, so this panel stays hidden.
    set_panel_shown(engine, "Canvas_transfer", !Data::player.External_Wallet.empty());
    set_panel_shown(engine, "Canvas_Settings", true);
}

void Wallet::show_deposit() {
    // make_wallet() does not release this guard when it ends; further presses are ignored until
    // sweep() or another user of address_guard() frees it.
    if (!address_guard_.take()) {
        return;
    }
    host_.behaviour().start_routine(make_wallet());
}

void Wallet::copy_wallet() {
    const platform::Engine& engine = host_.behaviour().engine();
    if (engine.services().clipboard != nullptr) {
        engine.services().clipboard->set_text(Data::player.deposit_wallet);
    } else {
        GameLog::LogWarning("no clipboard to copy the deposit address to");
    }
}

void Wallet::action_deposit() {
    // The guard is only looked at here, so a press with too small a deposit balance leaves it free
    // and the next press is judged anew.
    if (!deposit_press_starts(money_guard_.held(), Data::player.deposit_balance)) {
        return;
    }
    // Set before the routine starts, because the routine's end releases it. If it ended at once,
    // for want of a library, a guard set afterwards would stay held until the next sweep.
    money_guard_.set();
    host_.behaviour().start_routine(make_deposit(new_idempotency_key()));
}

void Wallet::hide_deposit() {
    set_panel_shown(host_.behaviour().engine(), "Canvas_Deposit", false);
}

void Wallet::hide_withdraw() {
    set_panel_shown(host_.behaviour().engine(), "Canvas_Withdraw", false);
}

void Wallet::show_withdrawal() {
    if (!withdraw_guard_.take()) {
        return;
    }
    // The request is remembered apart from the guard: sweep() frees the guard but leaves this
    // flag, so a balance that comes late still opens the panel.
    show_withdrawal_requested_ = true;
    if (NetworkingManager* manager = host_.network()) {
        manager->fetch_enj_balance();
    }
}

void Wallet::withdraw_press(Token token) {
    // The ENJ balance decides for both tokens.
    const WithdrawPress press =
        decide_withdraw_press(money_guard_.held(), Data::player.enj_balance);
    if (!press.set_guard) {
        return;
    }
    // The guard is set even when the balance is too small to start anything. No routine exists to
    // release it then, so it stays until the next sweep.
    money_guard_.set();
    GameLog::LogMessage("Data.player.enj_balance: " +
                        platform::text::format_general(Data::player.enj_balance));
    if (press.start) {
        std::string key = new_idempotency_key();
        host_.behaviour().start_routine(token == Token::Enj ? make_withdraw(std::move(key))
                                                            : make_Vyx_withdraw(std::move(key)));
    }
}

void Wallet::action_withdraw() {
    withdraw_press(Token::Enj);
}

void Wallet::action_Vyx_withdraw() {
    withdraw_press(Token::Vyx);
}

void Wallet::show_withdraw_panel() {
    // Cleared so that later balances only refresh an open panel; left set, each one would open the
    // panel again after the player closed it.
    show_withdrawal_requested_ = false;
    fill_withdraw_panel();
    set_panel_shown(host_.behaviour().engine(), "Canvas_Withdraw", true);
}

void Wallet::fill_withdraw_panel() {
    const platform::Engine& engine = host_.behaviour().engine();
    const double balance = Data::player.enj_balance;
    set_text(engine, "enj_withdraw_available_text", withdrawable_text(balance));
    if (auto* field = find_input_field(engine, "InputField_wallet_address")) {
        field->text = Data::player.External_Wallet;
    }
    if (auto* field = find_input_field(engine, "InputField_withdraw_amount")) {
        field->text = platform::text::format_fixed(balance, 2);
    }
    // The same minimum as in decide_withdraw_press(), so the button is usable just when a press
    // could start a withdrawal.
    set_button_usable(engine, "withdraw_button", balance >= kMinimumEnj);
}

void Wallet::enj_balance_arrived() {
    if (show_withdrawal_requested_) {
        show_withdraw_panel();
    } else if (panel_shown(host_.behaviour().engine(), "Canvas_Withdraw")) {
        // A withdraw panel left open (say after a withdrawal whose answer never came, which asks
        // for the balance afresh) shows the balance as it now is, and its button follows it.
        fill_withdraw_panel();
    }
}

void Wallet::sweep() {
    address_guard_.release();
    // A request that outlasts a sweep keeps its guard, and its MoneyInFlight releases it at the
    // end. With a count of zero, this frees the guard left by a press that started nothing.
    if (money_in_flight_ == 0) {
        money_guard_.release();
    }
    withdraw_guard_.release();
}

// --- the web routines ------------------------------------------------------------------------

void Wallet::apply_texts(const std::vector<TextChange>& texts) {
    // An empty list leaves the screen as it is, which is how an unrecognised response shows
    // nothing.
    for (const TextChange& change : texts) {
        set_text(host_.behaviour().engine(), change.name, change.text);
    }
}

void Wallet::money_outcome_unknown(std::string_view response_text) {
    GameLog::LogWarning("a money request ended without an answer; asking for the balance");
    // The text is written before the fetch; the fresh balance then reaches an open withdraw panel
    // through enj_balance_arrived().
    set_text(host_.behaviour().engine(), response_text, std::string(kUnknownOutcomeText));
    if (NetworkingManager* manager = host_.network()) {
        manager->fetch_enj_balance();
    }
}

const std::string* Wallet::money_reply(const WebResult& result, std::string_view response_text) {
    // Nothing was sent, so no money can have moved: neither the unknown-outcome text nor a new
    // balance is needed.
    if (result.status == WebResult::Status::NoClient) {
        return nullptr;
    }
    if (!result) {
        money_outcome_unknown(response_text);
        return nullptr;
    }
    // The pointer leads into `result`, so the caller must keep that object alive while it reads
    // the record. The routines hold it in a local.
    return &result.records.front();
}

platform::Routine Wallet::make_wallet() {
    GameLog::LogMessage("make_wallet");
    const Library* library = host_.library();
    if (library == nullptr) {
        co_return;
    }
    Form form{{"id", platform::text::format_int(Data::player.Id)}, {"email", library->email()}};
    // This request only asks for an address, so sending it again after a lost connection moves no
    // money. The name must match the one registered in the constructor.
    auto call = host_.web().post("make_wallet", "zelto_wallet.php", std::move(form),
                                 Resend::WhenDisconnected);
    const WebResult result = co_await call;
    if (!result) {
        co_return;
    }
    const WalletPanel panel = decide_wallet_reply(read_wallet_reply(result.records.front()));
    if (!panel.show) {
        co_return;
    }
    // This stored balance is what action_deposit() compares with the minimum.
    Data::player.deposit_balance = panel.deposit_balance;
    Data::player.deposit_wallet = panel.deposit_wallet;
    apply_texts(panel.texts);
    set_panel_shown(host_.behaviour().engine(), "Canvas_Deposit", true);
}

platform::Routine Wallet::make_deposit(std::string key) {
    GameLog::LogMessage("make_deposit");
    // Created before the first exit, so that every co_return below also lowers the count and frees
    // the guard.
    const MoneyInFlight in_flight(*this);
    const Library* library = host_.library();
    if (library == nullptr) {
        co_return;
    }
    Form form{{"id", platform::text::format_int(Data::player.Id)},
              {"email", library->email()},
              {"idempotency_key", std::move(key)}};
    auto call =
        host_.web().post("make_deposit", "zelto_deposit.php", std::move(form), Resend::Never);
    const WebResult result = co_await call;
    if (const std::string* record = money_reply(result, "enj_response_text")) {
        apply_texts(decide_deposit_reply(read_wallet_reply(*record)));
    }
}

platform::Routine Wallet::make_withdraw(std::string key) {
    GameLog::LogMessage("make_withdraw");
    const MoneyInFlight in_flight(*this);
    const Library* library = host_.library();
    if (library == nullptr) {
        co_return;
    }
    // The amount is the whole ENJ balance, taken from Data::player when the form is built.
    auto call = host_.web().post(
        "make_withdraw", "zelto_withdraw.php",
        withdrawal_form(*library, platform::text::format_general(Data::player.enj_balance),
                        std::move(key)),
        Resend::Never);
    const WebResult result = co_await call;
    const std::string* record = money_reply(result, "enj_response_text2");
    if (record == nullptr) {
        co_return;
    }
    // The balance is read again after the wait, so a reply without a readable one keeps the value
    // held now, not the one that was sent.
    const EnjWithdrawal outcome =
        decide_withdraw_reply(read_wallet_reply(*record), Data::player.enj_balance);
    Data::player.enj_balance = outcome.enj_balance;
    apply_texts(outcome.texts);
}

platform::Routine Wallet::make_Vyx_withdraw(std::string key) {
    GameLog::LogMessage("make_Vyx_withdraw");
    const MoneyInFlight in_flight(*this);
    const Library* library = host_.library();
    if (library == nullptr) {
        co_return;
    }
    // The same course as make_withdraw(), with the whole-number VYX balance as the amount and a
    // response line of its own.
    auto call = host_.web().post(
        "make_Vyx_withdraw", "zelto_vyx_withdraw.php",
        withdrawal_form(*library, platform::text::format_int(Data::player.vyx), std::move(key)),
        Resend::Never);
    const WebResult result = co_await call;
    const std::string* record = money_reply(result, "vyx_response_text2");
    if (record == nullptr) {
        co_return;
    }
    const VyxWithdrawal outcome =
        decide_vyx_withdraw_reply(read_wallet_reply(*record), Data::player.vyx);
    // Stored even when the response is a failure; decide_vyx_withdraw_reply() hands back the old
    // amount if the reply had none.
    Data::player.vyx = outcome.vyx;
    apply_texts(outcome.texts);
}

}  // namespace game
