#pragma once

// The password-reset pages a player opens on a phone, away from the game: the page the game's
// "Reset on the website" opens, which asks for the reset mail, and the page the mail links to.
// They hold a new password to the game's own rules and speak in the game's words: the
// registration form's messages for a password it refuses, the title screen's answer to a reset
// request, and one message for a link that can no longer be used.

#include <optional>
#include <string>
#include <string_view>

#include "devserver/web/Script.h"

namespace devserver::web {

namespace reset_page_texts {
// The game's messages for a password it refuses, as its registration form shows them.
inline constexpr std::string_view kFillAllDetails = "please fill all details";
inline constexpr std::string_view kPasswordsDidNotMatch = "passwords did not match";
inline constexpr std::string_view kPasswordIsName = "Password cannot equal Username";
inline constexpr std::string_view kServerError = "Server Error";
// The title screen's answer to a reset request (with its final space).
inline constexpr std::string_view kResetSent =
    "If your email is registered a password reset email will be with you shortly, please check "
    "spam folder just in case. ";

inline constexpr std::string_view kRequestTitle = "Reset your password";
inline constexpr std::string_view kRequestIntro =
    "Enter the e-mail address of your Delvora account and we will mail you a link to choose a new "
    "password.";
inline constexpr std::string_view kEmailLabel = "Email";
inline constexpr std::string_view kSend = "Send reset e-mail";
inline constexpr std::string_view kSentTitle = "Check your mail";
inline constexpr std::string_view kTooManyRequests =
    "Too many reset requests: please try again in an hour.";

inline constexpr std::string_view kFormTitle = "Choose a new password";
inline constexpr std::string_view kPasswordLabel = "New password";
inline constexpr std::string_view kAgainLabel = "Confirm new password";
inline constexpr std::string_view kSave = "Save new password";
inline constexpr std::string_view kDoneTitle = "Password changed";
inline constexpr std::string_view kDone =
    "Your new password is saved. Return to the game and log in with it.";
inline constexpr std::string_view kDeadLinkTitle = "Reset link expired or used";
inline constexpr std::string_view kDeadLink =
    "This reset link has expired or has already been used. Ask for a new one in the game: "
    "“Forgot password?” on the login screen.";
}  // namespace reset_page_texts

// Counts a request for a reset mail against the reset limits and, when it is allowed, mails the
// account of that e-mail (if there is one). False when the request is over the limits.
[[nodiscard]] bool request_reset_mail(WebContext& context, const ScriptRequest& request,
                                      std::string_view email);

// The password as the game sends it at login: spaces (U+0020 only) stripped from both ends.
[[nodiscard]] std::string_view password_as_sent(std::string_view typed);

// Why a new password typed twice on the page is refused, in the game's words, checked in the
// order the game checks them: both fields filled (spaces alone are no password), both exactly
// alike, and not the account's display name. nullopt when it may be stored.
[[nodiscard]] std::optional<std::string_view> new_password_problem(std::string_view password,
                                                                   std::string_view again,
                                                                   std::string_view display_name);

}  // namespace devserver::web
