#pragma once

// The controller of the title scene: process-wide settings, the remembered login, the news, login,
// registration and password reset against the web service, and the messages the main screen
// sends the player back with. One component, found by layouts as "Titlescreen".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/screenkit/LoadingOverlay.h"
#include "game/screenkit/WebCalls.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Components.h"
#include "platform/engine/Routine.h"
#include "platform/http/WebResponse.h"

namespace platform {
class GameObject;
}

namespace game {

class Library;

class Titlescreen final : public platform::Behaviour {
  public:
    // A retry past this many re-runs in one process reloads the title scene instead.
    static constexpr std::int32_t kMaxReruns = 50;
    // Real seconds between a failed web call and its re-run, so that no network does not spin.
    static constexpr double kRerunDelaySeconds = WebCalls::kRerunDelaySeconds;

    Titlescreen();

    [[nodiscard]] std::string_view kind() const override { return "Titlescreen"; }
    // Layout fields: "loading_pioneer" names the animated character object.
    void configure(const nlohmann::json& fields) override;

    void awake() override;
    void start() override;
    void update() override;

    // --- button operations (also bound by name: "Titlescreen.Login", ...)
    void Login();
    void LoginToggle();
    void RegisterToggle();
    void Register();
    void ShowPasswordReset();
    void ClosePasswordReset();
    void ResetPassword();
    void closeVersionPanel();
    void closeBadConnection();
    void closeVPN();
    void closeFailedToConnectResponse();
    void closeRegisterResponse();
    void closeNews();
    void openEULA();
    void forgotPassword();

    // --- display operations
    void showLoading();
    void hideLoading();
    void incorrectDetails();
    void comingSoon();
    void notRegistered();
    void serverError();
    void failedToConnect();
    void wrongVersion(const std::string& vnumber);

    // --- the web-service call pattern (WebCalls.h; replies are read with GetDataValue of
    // WebReply.h, the one reader of every screen)
    //
    // Re-runs the routine called `name` after kRerunDelaySeconds of real time, counting the re-run
    // in the blackboard's FailSafe; once FailSafe has passed kMaxReruns the title scene is loaded
    // afresh instead, after the same wait. The wait keeps a device without network from spinning
    // in failing requests. Unknown names start nothing.
    void retry(const std::string& name);
    // Starts the routine called `name` now; false when there is no such routine.
    bool start_routine_by_name(const std::string& name);

    // The routines, by the names that retry() knows.
    platform::Routine fetchUpdate();
    platform::Routine LoginProcess();
    platform::Routine RegisterProcess();
    platform::Routine ResetPasswordProcess();

    // --- state the game and its tests look at
    std::string url;
    std::vector<std::string> data;
    std::string maintenance;
    std::string version;
    std::string referral_string;
    bool version_wrong = false;

  private:
    struct Field {
        platform::InputField* input = nullptr;
        platform::Text* placeholder = nullptr;
    };

    // Makes the login and register buttons and the submit buttons of both forms usable or not.
    void set_buttons_usable(bool usable) const;
    // Whether logins (LoginButton) or registrations (RegisterButton) may be sent: the one state
    // that the buttons, the submit buttons and the Return key all obey.
    [[nodiscard]] bool entry_open(std::string_view button) const;
    void show_message(std::string_view text);
    void show_version_panel(std::string_view text);
    void LoadUserDetailsStandalone();

    void update_login_placeholders();
    void update_register_placeholders();
    void tab_register_form();
    void tab_login_form();
    [[nodiscard]] bool shown(platform::Canvas* canvas) const;
    static std::string field_text(const Field& field);

    Library* library = nullptr;
    platform::Canvas* updateCanvas = nullptr;
    platform::Canvas* registerCanvas = nullptr;
    platform::Canvas* loginCanvas = nullptr;
    Field username;
    Field password;
    Field passwordagain;
    Field email;
    Field emailLogin;
    Field passwordLogin;
    platform::GameObject* loading_pioneer = nullptr;
    std::string loading_pioneer_name = "loading_pioneer";

    // A registration is on its way to the service: another submit is refused until it answers.
    bool registering_ = false;

    LoadingOverlay loading_;
    WebCalls web_{*this};
};

}  // namespace game
