/*
 * Wraps plain handler functions into table rows that check their word count first, and gives those
 * handlers their flag, clock and account lookups.
 */
#include "devserver/admin/AdminHelpers.h"

#include <ostream>
#include <utility>

#include "devserver/realtime/PlayerRecord.h"

namespace devserver::admin {

bool parse_flag(const std::string& text, bool& out) {
    // Text such as "true" or "01" fails and leaves out unchanged.
    if (text != "0" && text != "1") {
        return false;
    }
    out = text == "1";
    return true;
}

std::int64_t now_seconds(const AdminContext& c) {
    return realtime::unix_seconds(c.clock.utc_now());
}

std::optional<storage::Account> account_of(AdminContext& c, const std::string& email) {
    auto account = storage::find_account_by_email(c.db, email);
    if (!account) {
        c.err << "no account with e-mail " << email << "\n";
    }
    return account;
}

AdminCommand command(std::string name, std::string usage, Arity arity,
                     int (*handler)(AdminContext&, Args)) {
    // Captures copies, since name and usage are moved into the row below and the closure outlives
    // this call.
    auto checked = [name, usage, arity, handler](AdminContext& c, Args args) {
        // With arity {2, 3}, a handler may index args[1] but must check the size before args[2].
        if (args.size() < arity.min || args.size() > arity.max) {
            c.err << "usage: " << name << " " << usage << "\n";
            return 2;
        }
        return handler(c, args);
    };
    return AdminCommand{std::move(name), std::move(usage), std::move(checked)};
}

}  // namespace devserver::admin
