// The dev server's form reading: an arbitrary urlencoded body decoded as the web server decodes it,
// then every accessor asked for every field name the scripts use and for names from the input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "devserver/web/Form.h"
#include "devserver/web/HttpServer.h"

namespace {

constexpr std::string_view kNames[] = {"email",   "password", "username", "session",
                                       "id",      "amount",   "wallet",   "code",
                                       "version", "token",    "banner_id"};

// An accessor may return nothing for a missing or refused field; only a value it does return is
// held to its promise.
void ask(const devserver::web::Form& form, std::string_view name) {
    if (const auto text = form.text(name)) {
        if (text->size() > devserver::web::Form::kMaxFieldBytes ||
            !devserver::web::is_clean_text(*text)) {
            delvora::fuzz::fail("a field text the form should have refused");
        }
        (void)devserver::web::is_valid_email(*text);
    }
    if (const auto id = form.id(name); id && *id <= 0) {
        delvora::fuzz::fail("an id that is not positive");
    }
    // Written as a negated >= because every comparison with NaN is false: NaN fails here, while a
    // plain "< 0" test would let it through.
    if (const auto amount = form.amount(name); amount && !(*amount >= 0)) {
        delvora::fuzz::fail("an amount that is negative or not a number");
    }
    if (const auto whole = form.whole_amount(name); whole && *whole < 0) {
        delvora::fuzz::fail("a negative whole amount");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    delvora::fuzz::FuzzInput input(data, size);
    // Must be read before the body, since rest_text() takes everything that is left.
    const std::string extra_name = input.text(64);
    const std::string body = input.rest_text();

    devserver::web::Form::Fields params;
    devserver::web::parse_form_text(body, params);
    // Decoding can only shorten text, as "%41" turns three bytes into one, so neither part of a
    // field may exceed the whole body. The check comes before params is moved into the form.
    for (const auto& [name, value] : params) {
        if (name.size() > body.size() || value.size() > body.size()) {
            delvora::fuzz::fail("a decoded field longer than the form");
        }
    }
    (void)devserver::web::percent_decode(body, true);
    const devserver::web::Form form(std::move(params));
    for (const auto name : kNames) {
        ask(form, name);
    }
    // Tries a name outside the fixed list, which is the empty name when the input starts with a
    // zero length.
    ask(form, extra_name);
    (void)devserver::web::is_valid_email(body);
    (void)devserver::web::is_clean_text(body);
    return 0;
}
