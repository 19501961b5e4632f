/*
 * Reads the login reply into typed fields and decides from them, without touching the scene, what
 * the title screen should do next. read_login_reply() comes first and gives nothing if a number is
 * malformed; decide_login() and linked_wallet_of() then work on its result alone.
 */
#include "game/screens/title/LoginReply.h"

#include "game/screenkit/WebReply.h"
#include "game/screens/title/TitleTexts.h"

namespace game {

std::optional<LoginReply> read_login_reply(std::string_view record, std::string* bad_key) {
    LoginReply r;
    bool numbers_ok = true;
    // Keeps reading after a failure but names only the first bad key. A failed value leaves its
    // field as it was, and the flag makes the whole reply fail at the end.
    auto number = [&](std::string_view key, std::int32_t& into) {
        const auto value = parse_int32(GetDataValue(record, key));
        if (!value) {
            if (numbers_ok && bad_key != nullptr) {
                *bad_key = std::string(key);
            }
            numbers_ok = false;
            return;
        }
        into = *value;
    };
    r.response = GetDataValue(record, "response:");
    r.session = GetDataValue(record, "session:");
    r.hash = GetDataValue(record, "hash:");
    r.id_text = GetDataValue(record, "id:");
    r.maintenance = GetDataValue(record, "maintenance:");
    r.version = GetDataValue(record, "version:");
    r.external_enj_wallet = GetDataValue(record, "external_enj_wallet:");
    number("id:", r.id);
    r.vnumber = GetDataValue(record, "vnumber:");
    number("vpn:", r.vpn);
    number("proxy:", r.proxy);
    number("tor:", r.tor);
    number("relay:", r.relay);
    number("max_audio:", r.max_audio);
    number("max_video:", r.max_video);
    number("dragon_essence:", r.dragon_essence);
    if (!numbers_ok) {
        return std::nullopt;
    }
    return r;
}

LinkedWallet linked_wallet_of(const LoginReply& reply) {
    if (reply.external_enj_wallet.empty()) {
        return {};
    }
    if (!is_valid_wallet_address(reply.external_enj_wallet)) {
        return {"", true};
    }
    return {reply.external_enj_wallet, false};
}

LoginDecision decide_login(const LoginReply& reply, std::string_view client_version) {
    LoginDecision d;
    if (reply.response == "loginSuccessFul") {
        d.keep_email = true;
        // The order sets which message wins: with version "wrong" and maintenance "1" the player
        // is told to update, and closing the panel may open the store page.
        if (reply.version == "wrong") {
            d.step = LoginStep::VersionPanel;
            d.panel_text = title_texts::kUpdateRequired;
            d.disable_buttons = true;
            d.version_wrong = true;
        } else if (reply.maintenance == "1") {
            d.step = LoginStep::VersionPanel;
            d.panel_text = title_texts::kMaintenance;
            d.disable_buttons = true;
        } else if (reply.version == "correct") {
            // The loading overlay stays up here because the main scene is about to replace this
            // one.
            d.step = LoginStep::EnterMain;
            d.hide_loading = false;
        } else {
            // An unknown version word also blocks entry, but version_wrong stays false, so closing
            // the panel opens no store page.
            d.step = LoginStep::VersionPanel;
            d.panel_text = title_texts::kUpdateRequired;
            d.disable_buttons = true;
        }
        return d;
    }
    // For a refused login the version numbers are compared before the reason is read. A client
    // "1.2" against a vnumber "1.3" gets WrongVersion even when the password was the problem.
    if (client_version != reply.vnumber) {
        d.step = LoginStep::WrongVersion;
        d.disable_buttons = true;
    } else if (reply.response == "Username or Password Incorrect") {
        d.step = LoginStep::IncorrectDetails;
    } else if (reply.response == "Coming Soon") {
        d.step = LoginStep::ComingSoon;
    } else {
        d.step = LoginStep::NotRegistered;
    }
    return d;
}

}  // namespace game
