#pragma once

// What the admin commands of both halves share: reading numbers and flags from their words, the
// time a command runs at, the account an e-mail names, and the table row that checks the
// argument count before the handler runs (so handlers index their words freely).

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "devserver/admin/AdminCommands.h"
#include "devserver/storage/Accounts.h"

namespace devserver::admin {

using Args = std::span<const std::string>;

// The whole of text as a number of type T; false for empty text or anything left over.
template <class T>
[[nodiscard]] bool parse(const std::string& text, T& out) {
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, out);
    return !text.empty() && error == std::errc{} && ptr == end;
}

// "0" or "1".
[[nodiscard]] bool parse_flag(const std::string& text, bool& out);

// The command's clock, in whole seconds since 1970 (as the tables store instants).
[[nodiscard]] std::int64_t now_seconds(const AdminContext& c);

// The account with this e-mail, or nothing after telling c.err that there is none.
[[nodiscard]] std::optional<storage::Account> account_of(AdminContext& c, const std::string& email);

// How many words a command takes.
struct Arity {
    std::size_t min;
    std::size_t max;
};

// One row of a command table: prints the usage and returns 2 when the word count is outside
// arity, else runs handler.
[[nodiscard]] AdminCommand command(std::string name, std::string usage, Arity arity,
                                   int (*handler)(AdminContext&, Args));

}  // namespace devserver::admin
