#pragma once

// The settings panel's account deletion. Deletion is guarded by the password, which the web
// service checks with the login session before the game server is asked to delete the account.
// Once the game server has deleted it, the remembered login is erased, the screen sends nothing
// more, and "Canvas_AccountDeleted" stays up until the player takes its way back to the title
// screen.

#include <string>
#include <string_view>

#include "game/screens/main/MainScreenHost.h"
#include "platform/engine/Routine.h"

namespace game {

class AccountDeletion {
  public:
    // Shown after the game server has deleted the account, and when the request could not reach
    // it.
    static constexpr std::string_view kAccountDeletedText =
        "Your account has been deleted. Thank you for playing.";
    static constexpr std::string_view kAccountNotDeletedText =
        "Your account was not deleted: the game server cannot be reached. Please try again "
        "later.";
    // The result panel's title ("Canvas_AccountDeleted_title") says which of the two happened.
    static constexpr std::string_view kAccountDeletedTitle = "Account deleted";
    static constexpr std::string_view kAccountNotDeletedTitle = "Account not deleted";

    // Registers the password check (a routine that takes the password) in the screen's
    // web-call table.
    explicit AccountDeletion(MainScreenHost& host);
    AccountDeletion(const AccountDeletion&) = delete;
    AccountDeletion& operator=(const AccountDeletion&) = delete;

    // The operations the layout's buttons name.
    [[nodiscard]] ScreenOperations operations();

    void delete_account();
    void options_cancel_delete_account();
    void options_confirm_delete_account();
    // The way back from "Canvas_AccountDeleted": clears Library.account_delete, so that the
    // next login does not meet the panel, and loads the title screen.
    void account_deleted_to_title();
    // Every step once the game server has deleted the account: the result panel stays up, the
    // remembered login is erased (once), and nothing more is sent.
    void hold_deleted_account();

  private:
    // The password check, then the deletion request. "sessionerror" leads back to the title
    // screen; any other answer than "success" shows the failure on "Canvas_AccountDeleted".
    platform::Routine deleteAccountCheckPassword(std::string password);
    // A deletion that did not happen: the result panel with its reason.
    void show_deletion_failure(std::string_view text);

    MainScreenHost& host_;
    bool deletion_settled_ = false;
};

}  // namespace game
