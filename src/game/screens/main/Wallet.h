#pragma once

// The token wallet: the settings panel, the deposit address and the deposit, and the ENJ and VYX
// withdrawals to the linked wallet. The rules (which press starts what, what each reply changes)
// are WalletRules; this controller owns the presses' guards, sends the requests and applies the
// answers to the screen.
//
// Money never moves twice from one press. Each deposit or withdrawal request carries an
// idempotency key made for that press, and the money guard stays set while a money request is in
// flight (the ten-second sweep releases it only when none is). A request whose outcome is unknown
// (no connection, a time-out, an empty reply) is never sent again by itself: the ENJ balance is
// asked for afresh and the panel says so.

#include <string>
#include <string_view>
#include <vector>

#include "game/screens/main/MainScreenHost.h"
#include "game/screens/main/WalletRules.h"
#include "platform/engine/Routine.h"

namespace game {

struct WebResult;

class Wallet {
  public:
    // Registers the address request in the screen's web-call table.
    explicit Wallet(MainScreenHost& host);
    Wallet(const Wallet&) = delete;
    Wallet& operator=(const Wallet&) = delete;

    // The operations the layout's buttons name.
    [[nodiscard]] ScreenOperations operations();

    void showOptions();  // the settings panel
    void show_deposit();
    void copy_wallet();
    void action_deposit();
    void hide_deposit();
    void hide_withdraw();
    void show_withdrawal();
    void action_withdraw();
    void action_Vyx_withdraw();
    void show_withdraw_panel();

    // The loop calls it once a fresh ENJ balance has arrived: opens the withdraw panel that was
    // asked for, or brings an open one up to date.
    void enj_balance_arrived();
    // The screen's ten-second sweep: the guards are released, the money guard only while no
    // money request is in flight (a second press must not send a second request).
    void sweep();

    // The deposit-address button's guard. The NFT link's buttons share it.
    [[nodiscard]] PressGuard& address_guard() { return address_guard_; }
    [[nodiscard]] bool money_guard_held() const { return money_guard_.held(); }
    [[nodiscard]] bool withdraw_guard_held() const { return withdraw_guard_.held(); }
    // Money requests now in flight; while there is one, the sweep keeps the money guard.
    [[nodiscard]] int money_requests_in_flight() const { return money_in_flight_; }

  private:
    // Counts a money routine from its start to its end (whatever ends it), and releases the
    // money guard when it ends.
    class MoneyInFlight {
      public:
        explicit MoneyInFlight(Wallet& wallet) : wallet_(wallet) { ++wallet_.money_in_flight_; }
        ~MoneyInFlight() {
            --wallet_.money_in_flight_;
            wallet_.money_guard_.release();
        }
        MoneyInFlight(const MoneyInFlight&) = delete;
        MoneyInFlight& operator=(const MoneyInFlight&) = delete;

      private:
        Wallet& wallet_;
    };

    // The texts, fields and button of the withdraw panel from the current ENJ balance.
    void fill_withdraw_panel();
    void apply_texts(const std::vector<TextChange>& texts);
    // A withdrawal press: the guard and, with 1 ENJ or more, the withdrawal of that token.
    enum class Token { Enj, Vyx };
    void withdraw_press(Token token);
    // A money request ended without an answer: say so in that panel's response text and ask for
    // the ENJ balance afresh.
    void money_outcome_unknown(std::string_view response_text);
    // The first record of a money request's reply; null when nothing was sent (no web client) or
    // nothing came back (the outcome unknown, said in the panel line `response_text`).
    const std::string* money_reply(const WebResult& result, std::string_view response_text);

    // The web routines. The money routines take the idempotency key of the press that started
    // them; they are never re-sent by themselves.
    platform::Routine make_wallet();
    platform::Routine make_deposit(std::string key);
    platform::Routine make_withdraw(std::string key);
    platform::Routine make_Vyx_withdraw(std::string key);

    MainScreenHost& host_;
    PressGuard address_guard_;   // the deposit-address button (and the NFT link's)
    PressGuard money_guard_;     // deposits and withdrawals
    PressGuard withdraw_guard_;  // the withdraw panel's balance request
    bool show_withdrawal_requested_ = false;
    int money_in_flight_ = 0;
};

}  // namespace game
