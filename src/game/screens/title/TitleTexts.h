#pragma once

// Every text the title screen shows, exactly as players know them.

#include <string_view>

namespace game::title_texts {

// The version panel ("update_text").
inline constexpr std::string_view kUpdateRequiredBeforePlay =
    "an update is required before you can play";
inline constexpr std::string_view kDeviceAlreadyUsed =
    "Device already used by another account.\n\nOnly one account per device is permitted in a "
    "season.\n\nThe next season starts at 1pm UTC on Friday.";
inline constexpr std::string_view kUpdateRequired =
    "update required\n please update to the latest "
    "version";
inline constexpr std::string_view kMaintenance =
    "maintenance\n servers will be back as soon as possible";

// The message panel ("registerResponseText").
inline constexpr std::string_view kAcceptTerms = "You must accept the Terms & Conditions";
inline constexpr std::string_view kIncorrectDetails = "Email or Password Incorrect";
inline constexpr std::string_view kComingSoon = "Game is not live yet.\nStay Tuned";
inline constexpr std::string_view kNotRegistered = "Email Not Registered";
inline constexpr std::string_view kServerError = "Server Error";
inline constexpr std::string_view kFillAllDetails = "please fill all details";
inline constexpr std::string_view kPasswordsDidNotMatch = "passwords did not match";
inline constexpr std::string_view kResetSent =
    "If your email is registered a password reset email will be with you shortly, please check "
    "spam folder just in case. ";

// The failed-to-connect panel ("failecConnectResponseText").
inline constexpr std::string_view kFailedToConnect =
    "Failed to Connect.\n\nPlease switch to WIFI or turn on your VPN";
inline constexpr std::string_view kUseVersionPrefix = "Please use version ";
inline constexpr std::string_view kUseVersionSuffix = " until the new season starts";

// Placeholders of the login and registration forms.
inline constexpr std::string_view kEmailLoginPlaceholder = "Email";
inline constexpr std::string_view kPasswordLoginPlaceholder = "password";
inline constexpr std::string_view kUsernamePlaceholder = "username";
inline constexpr std::string_view kEmailPlaceholder = "email";
inline constexpr std::string_view kPasswordPlaceholder = "password";
inline constexpr std::string_view kPasswordAgainPlaceholder = "confirm";

// The registration replies the service sends and what the player reads for each; any other reply
// reads kServerError.
struct RegistrationReply {
    std::string_view reply;
    std::string_view shown;
    bool hides_form;
};
inline constexpr RegistrationReply kRegistrationReplies[] = {
    {"Registration Successful, you can now login.", "Registration Successful \nyou can now login",
     true},
    {"Display Name Taken.", "Display Name Already Taken", false},
    {"Email already registered", "Email Already Registered", false},
    {"Please enter a valid email", "Please enter a valid email", false},
    {"Password cannot equal Username", "Password cannot equal Username", false},
    // The service refuses a name longer than 32 bytes or with a space at either end.
    {"Invalid Display Name",
     "Please choose another name: at most 32 bytes, no space at either end.", false},
};

}  // namespace game::title_texts
