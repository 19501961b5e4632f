/*
 * Leads the player from a confirmation panel to a result panel. Confirming takes the password from
 * its field and starts a routine that posts it with the e-mail and session; a "success" body then
 * leads to the request to the game server. Refusals and failed requests are shown at once, while a
 * completed deletion is shown by hold_deleted_account, which is built for repeated calls. The
 * operations and the registered routine capture this object, so it must live as long as they can
 * be called.
 */
#include "game/screens/main/AccountDeletion.h"

#include <string>
#include <utility>

#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/screenkit/RememberedLogin.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screenkit/WebCalls.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"

namespace game {
namespace {

constexpr std::string_view kCheckRoutine = "deleteAccountCheckPassword";

}  // namespace

AccountDeletion::AccountDeletion(MainScreenHost& host) : host_(host) {
    // A re-run finds its routine by name, so this registration and the post in the routine must
    // use the same constant.
    host_.web().add_with_text(std::string(kCheckRoutine), [this](std::string password) {
        return deleteAccountCheckPassword(std::move(password));
    });
}

ScreenOperations AccountDeletion::operations() {
    return {
        {"delete_account", [this] { delete_account(); }},
        {"options_cancel_delete_account", [this] { options_cancel_delete_account(); }},
        {"options_confirm_delete_account", [this] { options_confirm_delete_account(); }},
        {"account_deleted_to_title", [this] { account_deleted_to_title(); }},
    };
}

void AccountDeletion::delete_account() {
    set_panel_shown(host_.behaviour().engine(), "Canvas_ConfirmDeleteAccount", true);
}

void AccountDeletion::options_cancel_delete_account() {
    set_panel_shown(host_.behaviour().engine(), "Canvas_ConfirmDeleteAccount", false);
}

void AccountDeletion::options_confirm_delete_account() {
    const platform::Engine& engine = host_.behaviour().engine();
    set_panel_shown(engine, "Canvas_ConfirmDeleteAccount", false);
    // The password is checked as login checks it (registration stores it stripped), and it does
    // not stay in the field once used.
    std::string password;
    // Without the field the password stays empty and the check is still sent, which leaves the
    // verdict to the web service.
    if (auto* field = find_input_field(engine, "delete_input_field")) {
        password = strip_spaces(field->text);
        field->text.clear();
    }
    host_.behaviour().start_routine(deleteAccountCheckPassword(std::move(password)));
}

void AccountDeletion::show_deletion_failure(std::string_view text) {
    const platform::Engine& engine = host_.behaviour().engine();
    set_text(engine, "Canvas_AccountDeleted_title", std::string(kAccountNotDeletedTitle));
    set_text(engine, "account_deletion_text", std::string(text));
    set_panel_shown(engine, "Canvas_AccountDeleted", true);
}

// The password is taken by value so that the coroutine owns it across the wait; a reference could
// dangle once the caller has returned.
platform::Routine AccountDeletion::deleteAccountCheckPassword(std::string password) {
    const Library* library = host_.library();
    if (library == nullptr) {
        co_return;
    }
    // The form gets a copy of the password, because the original is moved into rerun_with
    // afterwards for a possible repeat.
    platform::http::Form form{
        {"email", library->email()}, {"sessiontime", library->session}, {"password", password}};
    // A lost connection asks again with the same password, one second later.
    auto call = host_.web()
                    .post(std::string(kCheckRoutine), "passwordcheck.php", std::move(form),
                          Resend::WhenDisconnected)
                    .rerun_with(std::move(password));
    const WebResult result = co_await call;
    // Neither case opens the result panel: nothing has been decided about the account, and after a
    // lost connection the repeated call brings its own answer.
    if (result.status == WebResult::Status::NoClient || result.reply.connection_error()) {
        co_return;
    }
    const std::string& body = result.reply.body;
    // The whole body is compared, not a keyed field, so extra text around either word leads to the
    // failure branch.
    if (body == "sessionerror") {
        host_.leave_for_title_screen();
    } else if (body == "success") {
        NetworkingManager* manager = host_.network();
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

void AccountDeletion::hold_deleted_account() {
    platform::Engine& engine = host_.behaviour().engine();
    // The first call erases the login and replaces any earlier failure text on the shared panel.
    // Later calls skip that work but show the panel again, so it cannot stay hidden. The flag is
    // not reset, so one object settles one deletion.
    if (!deletion_settled_) {
        deletion_settled_ = true;
        forget_remembered_login(engine.services());
        set_text(engine, "Canvas_AccountDeleted_title", std::string(kAccountDeletedTitle));
        set_text(engine, "account_deletion_text", std::string(kAccountDeletedText));
    }
    set_panel_shown(engine, "Canvas_AccountDeleted", true);
}

void AccountDeletion::account_deleted_to_title() {
    if (Library* library = host_.library()) {
        library->account_delete = false;
    }
    host_.leave_for_title_screen();
}

}  // namespace game
