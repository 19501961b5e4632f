// The settings panel's account deletion and its outward links.
//
// Deletion is guarded by the password, which the web service checks with the login session
// before the game server is asked to delete the account. Once the game server has deleted it,
// the remembered login is erased, the screen sends nothing more, and "Canvas_AccountDeleted"
// stays up until the player takes its way back to the title screen.

#include <array>
#include <string>
#include <utility>

#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/screens/RememberedLogin.h"
#include "game/screens/SceneObjects.h"
#include "game/screens/WebCalls.h"
#include "game/screens/WebReply.h"
#include "game/screens/main/MainMenu.h"
#include "platform/Services.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/http/WebClient.h"
#include "platform/settings/Settings.h"

namespace game {
namespace {

using platform::settings::PageSettings;

// Each outward link opens one page, a setting.
constexpr std::array<std::pair<const char*, std::string PageSettings::*>, 11> kOutwardLinks{{
    {"guide", &PageSettings::guide},
    {"telegram", &PageSettings::telegram},
    {"discord", &PageSettings::discord},
    {"twitter", &PageSettings::twitter},
    {"leave_a_review", &PageSettings::store},
    {"more_games", &PageSettings::maker_website},
    {"deposit_withdraw", &PageSettings::web_wallet},
    {"nftio", &PageSettings::nft_collection},
    {"click_delvora_collection", &PageSettings::nft_collection_short},
    {"brenlow_guide", &PageSettings::brenlow_guide},
    {"brenlow_website", &PageSettings::brenlow_website},
}};

}  // namespace

void MainMenu::register_account_operations() {
    const std::pair<const char*, void (MainMenu::*)()> operations[] = {
        {"delete_account", &MainMenu::delete_account},
        {"options_cancel_delete_account", &MainMenu::options_cancel_delete_account},
        {"options_confirm_delete_account", &MainMenu::options_confirm_delete_account},
        {"account_deleted_to_title", &MainMenu::account_deleted_to_title},
        {"show_brenlow", &MainMenu::show_brenlow},
        {"brenlow_close", &MainMenu::brenlow_close},
    };
    add_operations(operations);
    for (const auto& [name, page] : kOutwardLinks) {
        add_operation(name, [this, page = page] { open_page(page); });
    }
    web_.add_with_text("deleteAccountCheckPassword", [this](std::string password) {
        return deleteAccountCheckPassword(std::move(password));
    });
}

void MainMenu::open_page(std::string platform::settings::PageSettings::*page) {
    if (engine().services().settings == nullptr) {
        GameLog::LogWarning("no settings: the page cannot be opened");
        return;
    }
    const std::string& address = engine().services().settings->pages.*page;
    if (!engine().application().open_url(address)) {
        GameLog::LogWarning("the page address is not one the browser may open: " + address);
    }
}

void MainMenu::show_brenlow() {
    set_panel_shown(engine(), "Canvas_Brenlow", true);
}

void MainMenu::brenlow_close() {
    set_panel_shown(engine(), "Canvas_Brenlow", false);
}

// --- deletion --------------------------------------------------------------------------------

void MainMenu::delete_account() {
    set_panel_shown(engine(), "Canvas_ConfirmDeleteAccount", true);
}

void MainMenu::options_cancel_delete_account() {
    set_panel_shown(engine(), "Canvas_ConfirmDeleteAccount", false);
}

void MainMenu::options_confirm_delete_account() {
    set_panel_shown(engine(), "Canvas_ConfirmDeleteAccount", false);
    // The password is checked as login checks it (registration stores it stripped), and it does
    // not stay in the field once used.
    std::string password;
    if (auto* field = find_input_field(engine(), "delete_input_field")) {
        password = strip_spaces(field->text);
        field->text.clear();
    }
    start_routine(deleteAccountCheckPassword(std::move(password)));
}

void MainMenu::show_deletion_failure(std::string_view text) {
    set_text(engine(), "Canvas_AccountDeleted_title", std::string(kAccountNotDeletedTitle));
    set_text(engine(), "account_deletion_text", std::string(text));
    set_panel_shown(engine(), "Canvas_AccountDeleted", true);
}

platform::Routine MainMenu::deleteAccountCheckPassword(std::string password) {
    auto* client = web_.client();
    if (client == nullptr || library == nullptr) {
        co_return;
    }
    url = web_.script_url("passwordcheck.php");
    platform::http::Form form{
        {"email", library->email()}, {"sessiontime", library->session}, {"password", password}};
    const auto reply = co_await client->post(url, std::move(form));
    if (reply.connection_error()) {
        retry2("deleteAccountCheckPassword", password);
        co_return;
    }
    GameLog::LogMessage(reply.body);
    data = split_records(reply.body);
    if (reply.body == "sessionerror") {
        leave_for_title_screen();
    } else if (reply.body == "success") {
        NetworkingManager* manager = network();
        if (manager == nullptr || !manager->DeleteAccount()) {
            show_deletion_failure(kAccountNotDeletedText);
        }
        // Otherwise the game server's answer raises account_delete, and the loop holds the
        // result panel up from then on.
    } else {
        show_deletion_failure(
            "Account delete failed, incorrect password, this session has been terminated");
    }
}

void MainMenu::hold_deleted_account() {
    if (!deletion_settled_) {
        deletion_settled_ = true;
        forget_remembered_login(engine().services());
        set_text(engine(), "Canvas_AccountDeleted_title", std::string(kAccountDeletedTitle));
        set_text(engine(), "account_deletion_text", std::string(kAccountDeletedText));
    }
    set_panel_shown(engine(), "Canvas_AccountDeleted", true);
}

void MainMenu::account_deleted_to_title() {
    if (library != nullptr) {
        library->account_delete = false;
    }
    leave_for_title_screen();
}

}  // namespace game
