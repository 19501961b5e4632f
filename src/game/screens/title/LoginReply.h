#pragma once

// The login reply of "zelto_login2.php" and what the title screen does with it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game {

// Every key of the login reply, read in the order the service defines, before anything is decided.
struct LoginReply {
    std::string response;
    std::string session;
    std::string hash;
    std::string id_text;  // the blackboard's copy of the id, as sent
    std::string maintenance;
    std::string version;
    std::string external_enj_wallet;
    std::int32_t id = 0;
    std::string vnumber;
    std::int32_t vpn = 0;
    std::int32_t proxy = 0;
    std::int32_t tor = 0;
    std::int32_t relay = 0;
    std::int32_t max_audio = 0;
    std::int32_t max_video = 0;
    std::int32_t dragon_essence = 0;
};

// Reads every key from the first record; nullopt (naming the key in `bad_key`) when a value that
// must be a whole number is not one.
[[nodiscard]] std::optional<LoginReply> read_login_reply(std::string_view record,
                                                         std::string* bad_key = nullptr);

// The linked wallet a login reply names: its external_enj_wallet when that passes the address
// rule of a link confirmation (8 to 100 ASCII letters and digits); none (empty) when the reply
// names none, or one that fails the rule (`refused`: the caller logs it).
struct LinkedWallet {
    std::string address;
    bool refused = false;
};
[[nodiscard]] LinkedWallet linked_wallet_of(const LoginReply& reply);

enum class LoginStep {
    EnterMain,         // load "Main"; the loading overlay stays until the scene goes
    VersionPanel,      // the version panel with `panel_text`; a dead end that only quits
    WrongVersion,      // "Please use version <vnumber> ..." in the failed-to-connect panel
    IncorrectDetails,  // the message panel texts of the other outcomes
    ComingSoon,
    NotRegistered,
};

struct LoginDecision {
    LoginStep step = LoginStep::NotRegistered;
    std::string_view panel_text;   // VersionPanel only
    bool keep_email = false;       // the stripped e-mail goes to the blackboard's strings
    bool disable_buttons = false;  // "LoginButton" and "RegisterButton" become unusable
    bool version_wrong = false;    // closing the version panel opens the store page
    bool hide_loading = true;
};

[[nodiscard]] LoginDecision decide_login(const LoginReply& reply, std::string_view client_version);

}  // namespace game
