// The reset pages' scripts: the request form the game opens and the form the mailed link opens,
// each with its plain form post (the pages need no script of their own). A token is checked for
// its shape before it is written into a page, and looked up before a new password is hashed.

#include "devserver/web/ResetPage.h"

#include <mutex>
#include <variant>

#include "devserver/storage/Passwords.h"
#include "devserver/web/PasswordReset.h"
#include "devserver/web/Script.h"
#include "devserver/web/WebPage.h"

namespace devserver::web {
namespace {

namespace texts = reset_page_texts;

constexpr std::string_view kHtml = "text/html; charset=utf-8";

Reply page_reply(std::string_view title, std::string_view body_html, int status) {
    return {html_page(title, body_html), std::string(kHtml), status};
}

std::string paragraph(std::string_view text) {
    return "<p>" + html_escaped(text) + "</p>\n";
}

// Why the last try was refused, shown above a form ("" when nothing was).
std::string refusal(std::optional<std::string_view> message) {
    if (!message) {
        return {};
    }
    return "<p class=\"message\" id=\"message\" role=\"alert\">" + html_escaped(*message) +
           "</p>\n";
}

// A field with its label above it, the label naming the field, so that tapping the label puts
// the caret in the field; the field's name is its id.
std::string labelled_field(std::string_view id, std::string_view label, std::string_view type,
                           std::string_view autocomplete) {
    std::string html = "<label for=\"";
    html.append(id).append("\">").append(html_escaped(label)).append("</label>\n<input id=\"");
    html.append(id).append("\" name=\"").append(id).append("\" type=\"").append(type);
    html.append("\" autocomplete=\"").append(autocomplete).append("\">\n");
    return html;
}

std::string submit_button(std::string_view text) {
    return "<button type=\"submit\">" + html_escaped(text) + "</button>\n";
}

// The form, with the reason the last try was refused above it. The fields are never filled in
// again: a password does not travel back in a page.
Reply form_page(std::string_view token, const OpenReset& reset,
                std::optional<std::string_view> message) {
    std::string body =
        "<p>For the account <strong>" + html_escaped(reset.display_name) + "</strong>.</p>\n";
    body += refusal(message);
    body.append("<form method=\"post\" action=\"").append(kResetPagePath).append("\">\n");
    body.append("<input type=\"hidden\" name=\"token\" value=\"").append(token).append("\">\n");
    body += labelled_field("password", texts::kPasswordLabel, "password", "new-password");
    body += labelled_field("password_again", texts::kAgainLabel, "password", "new-password");
    body += submit_button(texts::kSave);
    body += "</form>\n";
    return page_reply(texts::kFormTitle, body, 200);
}

// A malformed token is a link that never worked (404); a well-formed one that names no open reset
// was used, replaced by a newer mail or has expired (410).
Reply dead_link_page(int status) {
    return page_reply(texts::kDeadLinkTitle, paragraph(texts::kDeadLink), status);
}

// The page behind the game's "Reset on the website": an e-mail field that asks for the mail.
constexpr std::string_view kRequestPagePath = "pages/password_reset.html";

Reply request_form_page(std::optional<std::string_view> message) {
    std::string body = paragraph(texts::kRequestIntro);
    body += refusal(message);
    // novalidate: the server judges the address, as it does for the game.
    body += "<form method=\"post\" action=\"password_reset.html\" novalidate>\n";
    body += labelled_field("email", texts::kEmailLabel, "email", "email");
    body += submit_button(texts::kSend);
    body += "</form>\n";
    return page_reply(texts::kRequestTitle, body, 200);
}

Reply request_form(WebContext&, const ScriptRequest&) {
    return request_form_page(std::nullopt);
}

// Answered as the game's own request is: the same words whether or not the address is registered.
Reply request_submit(WebContext& context, const ScriptRequest& request) {
    const std::string_view email = request.form.text("email").value_or("");
    if (email.empty()) {
        return request_form_page(texts::kFillAllDetails);
    }
    if (!request_reset_mail(context, request, email)) {
        return request_form_page(texts::kTooManyRequests);
    }
    return page_reply(texts::kSentTitle, paragraph(texts::kResetSent), 200);
}

Reply server_error_page(const Form&) {
    return page_reply(texts::kServerError, paragraph("Please try again in a moment."), 503);
}

// The open reset that a link's (or its form's) token names.
struct LinkedReset {
    std::string_view token;
    OpenReset reset;
};

// The reset, or the page that says the link is dead.
std::variant<LinkedReset, Reply> linked_reset(WebContext& context, const ScriptRequest& request) {
    const auto token = request.form.text("token");
    if (!token || !is_reset_token(*token)) {
        return dead_link_page(404);
    }
    std::scoped_lock lock(context.db.mutex());
    auto reset = find_open_password_reset(context.db, *token, context.now_unix());
    if (!reset) {
        return dead_link_page(410);
    }
    return LinkedReset{*token, std::move(*reset)};
}

Reply reset_form(WebContext& context, const ScriptRequest& request) {
    auto linked = linked_reset(context, request);
    if (auto* dead = std::get_if<Reply>(&linked)) {
        return std::move(*dead);
    }
    const auto& [token, reset] = std::get<LinkedReset>(linked);
    return form_page(token, reset, std::nullopt);
}

Reply reset_submit(WebContext& context, const ScriptRequest& request) {
    auto linked = linked_reset(context, request);
    if (auto* dead = std::get_if<Reply>(&linked)) {
        return std::move(*dead);
    }
    const auto& [token, reset] = std::get<LinkedReset>(linked);
    const std::string_view password = request.form.text("password").value_or("");
    const std::string_view again = request.form.text("password_again").value_or("");
    if (const auto problem = new_password_problem(password, again, reset.display_name)) {
        return form_page(token, reset, problem);
    }
    // Argon2id takes its time and memory: hash without holding the database, in one of the few
    // places the gate keeps for hashing.
    const auto hash = context.attempts.hashes.run(
        [&] { return storage::hash_password(password_as_sent(password)); });
    if (!hash || hash->empty()) {
        return form_page(token, reset, texts::kServerError);
    }
    std::scoped_lock lock(context.db.mutex());
    if (!complete_password_reset(context.db, token, *hash, context.now_unix())) {
        // Used by a second press that was hashed at the same time.
        return dead_link_page(410);
    }
    return page_reply(texts::kDoneTitle, paragraph(texts::kDone), 200);
}

}  // namespace

std::string_view password_as_sent(std::string_view typed) {
    const std::size_t first = typed.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return typed.substr(first, typed.find_last_not_of(' ') - first + 1);
}

std::optional<std::string_view> new_password_problem(std::string_view password,
                                                     std::string_view again,
                                                     std::string_view display_name) {
    if (password_as_sent(password).empty() || password_as_sent(again).empty()) {
        return texts::kFillAllDetails;
    }
    if (password != again) {
        return texts::kPasswordsDidNotMatch;
    }
    if (password_as_sent(password) == display_name) {
        return texts::kPasswordIsName;
    }
    return std::nullopt;
}

std::vector<Script> reset_page_scripts() {
    return {
        {kRequestPagePath, Method::Get, request_form, server_error_page},
        {kRequestPagePath, Method::Post, request_submit, server_error_page},
        {kResetPagePath, Method::Get, reset_form, server_error_page},
        {kResetPagePath, Method::Post, reset_submit, server_error_page},
    };
}

}  // namespace devserver::web
