/*
 * Runs the title screen: it finds the forms and fields, restores remembered login details, handles
 * the keyboard, and checks input before it starts a web routine. awake() must find the canvases
 * and fields before start() fills them in, and update() then keeps placeholders, Tab and Return
 * working on whichever form is shown. Buttons reach the methods by the names registered in the
 * constructor, and Return calls the same Login() and Register() as the buttons do. Problems found
 * by other screens arrive as flags on the shared Library object, which are cleared as they are
 * handled.
 */
#include "game/screens/title/Titlescreen.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

#include "game/models/Data.h"
#include "game/models/Library.h"
#include "game/screenkit/RememberedLogin.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screens/title/TitleTexts.h"
#include "platform/Services.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"
#include "platform/storage/Preferences.h"

namespace game {

namespace texts = title_texts;
using platform::Canvas;
using platform::GameObject;
using platform::InputField;
using platform::Text;
using platform::Toggle;

namespace {

constexpr int kFramesPerSecond = 60;

// Stored preference keys; the remembered password lives in protected storage under its own key.
constexpr std::string_view kEulaConfirm = "eulaconfirm";

}  // namespace

// Binds the names the scene uses to member functions through two tables, one for button operations
// and one for web routines. The names are looked up as text, so renaming one means changing it
// wherever it is used as well.
Titlescreen::Titlescreen() {
    using Operation = void (Titlescreen::*)();
    // The array size is written out: an extra entry does not compile, but a missing one leaves an
    // empty name with a null member pointer, so change the count together with the list.
    static constexpr std::array<std::pair<std::string_view, Operation>, 15> kOperations{{
        {"Login", &Titlescreen::Login},
        {"LoginToggle", &Titlescreen::LoginToggle},
        {"RegisterToggle", &Titlescreen::RegisterToggle},
        {"Register", &Titlescreen::Register},
        {"ShowPasswordReset", &Titlescreen::ShowPasswordReset},
        {"ClosePasswordReset", &Titlescreen::ClosePasswordReset},
        {"ResetPassword", &Titlescreen::ResetPassword},
        {"closeVersionPanel", &Titlescreen::closeVersionPanel},
        {"closeBadConnection", &Titlescreen::closeBadConnection},
        {"closeVPN", &Titlescreen::closeVPN},
        {"closeFailedToConnectResponse", &Titlescreen::closeFailedToConnectResponse},
        {"closeRegisterResponse", &Titlescreen::closeRegisterResponse},
        {"closeNews", &Titlescreen::closeNews},
        {"openEULA", &Titlescreen::openEULA},
        {"forgotPassword", &Titlescreen::forgotPassword},
    }};
    for (const auto& [name, operation] : kOperations) {
        // The member pointer is copied into the lambda, so the stored operation does not depend on
        // the loop variable.
        add_operation(std::string(name), [this, op = operation] { (this->*op)(); });
    }
    using Process = platform::Routine (Titlescreen::*)();
    static constexpr std::array<std::pair<std::string_view, Process>, 4> kRoutines{{
        {"fetchUpdate", &Titlescreen::fetchUpdate},
        {"LoginProcess", &Titlescreen::LoginProcess},
        {"RegisterProcess", &Titlescreen::RegisterProcess},
        {"ResetPasswordProcess", &Titlescreen::ResetPasswordProcess},
    }};
    for (const auto& [name, routine] : kRoutines) {
        web_.add(std::string(name), [this, start = routine] { return (this->*start)(); });
    }
    // A rerun gives only the routine's name, which retry() has to match to one of the names
    // registered above.
    web_.set_rerun([this](const std::string& name) { retry(name); });
    web_.keep_address_in(url);
}

void Titlescreen::configure(const nlohmann::json& fields) {
    // A missing or non-string value keeps the name already set, so a bad scene field does not
    // throw here.
    if (auto it = fields.find("loading_pioneer"); it != fields.end() && it->is_string()) {
        loading_pioneer_name = it->get<std::string>();
    }
}

// --- lifecycle -----------------------------------------------------------------------------------

void Titlescreen::awake() {
    apply_screen_settings(engine(), kFramesPerSecond);
    // The ring reaches the screen's buttons, toggles and fields; in a field the form keeps its
    // own keys, Tab to the next field and Return to send it.
    engine().keyboard().set_enabled(true);
    engine().keyboard().set_fields_keep_form_keys(true);
    loading_.attach(engine(), loading_pioneer_name);
    loading_pioneer = loading_.figure();

    set_text(engine(), "versionNumber", "v " + engine().application().version);

    updateCanvas = find_canvas(engine(), "Canvas_Version");
    registerCanvas = find_canvas(engine(), "Canvas_Register");
    loginCanvas = find_canvas(engine(), "Canvas_Login");
    // All three start hidden. The toggle operations flip `enabled`, so their first press opens the
    // form only because of this.
    for (Canvas* canvas : {updateCanvas, registerCanvas, loginCanvas}) {
        if (canvas != nullptr) {
            canvas->enabled = false;
        }
    }
    const std::array<std::pair<Field*, std::string_view>, 6> fields{{
        {&username, "RegisterField_username"},
        {&password, "RegisterField_password"},
        {&passwordagain, "RegisterField_passwordagain"},
        {&email, "RegisterField_email"},
        {&emailLogin, "LoginField_email"},
        {&passwordLogin, "LoginField_password"},
    }};
    // Either pointer may stay null when the scene lacks the object, so later code checks before it
    // uses one.
    for (const auto& [field, name] : fields) {
        field->input = find_input_field(engine(), name);
        field->placeholder = field->input != nullptr ? field->input->placeholder() : nullptr;
    }
}

void Titlescreen::start() {
    GameObject* library_object = find_object(engine(), "Library");
    library = library_object != nullptr ? library_object->get_component<Library>() : nullptr;
    if (library == nullptr) {
        // The screen goes on without the library; each later use of it is guarded by a null check.
        report_missing("blackboard", "Library");
    } else if (library->failed_to_connect_to_server) {
        failedToConnect();
        // Cleared once shown, so the same failure is not announced again by a later title screen
        // that reads this library.
        library->failed_to_connect_to_server = false;
    }
    LoadUserDetailsStandalone();
    // Started last, once the saved details are in the fields.
    start_routine(fetchUpdate());
}

// Restores the form from the preferences in three cases. With no saved flag the scene's own toggle
// state is left alone; with a flag other than 1 the toggle is switched off; with 1 it is switched
// on and the e-mail, password and terms consent are filled in.
void Titlescreen::LoadUserDetailsStandalone() {
    if (engine().services().preferences == nullptr) {
        return;
    }
    auto& services = engine().services();
    auto& preferences = *services.preferences;
    if (!preferences.has_key(kUserDataSaved)) {
        return;
    }
    Toggle* remember = find_toggle(engine(), "RememberToggle");
    if (preferences.get_int(kUserDataSaved) != 1) {
        if (remember != nullptr) {
            engine().set_toggle(*remember, false);
        }
        return;
    }
    if (remember != nullptr) {
        engine().set_toggle(*remember, true);
    }
    if (emailLogin.input != nullptr) {
        emailLogin.input->text = preferences.get_string(kSavedEmail);
    }
    if (passwordLogin.input != nullptr) {
        passwordLogin.input->text = remembered_password(services);
    }
    // The text was set without focusing a field, and update_login_placeholders() changes nothing
    // until one has focus. Without this the placeholders would stay set behind the restored text.
    for (Field* field : {&emailLogin, &passwordLogin}) {
        if (field->placeholder != nullptr) {
            field->placeholder->text.clear();
        }
    }
    // Consent is restored only along with remembered details, since the earlier returns skip this
    // step.
    if (preferences.get_int(kEulaConfirm) == 1) {
        if (Toggle* eula = find_toggle(engine(), "eulaconfirm")) {
            engine().set_toggle(*eula, true);
        }
    }
}

void Titlescreen::update() {
    // Library flags are polled each frame and cleared before the panel opens, so each one opens it
    // once. If both are set in one frame, the device text is written second and is the one that
    // remains.
    if (library != nullptr && library->versionMissmatchMain) {
        library->versionMissmatchMain = false;
        show_version_panel(texts::kUpdateRequiredBeforePlay);
    }
    if (library != nullptr && library->device_error_main) {
        library->device_error_main = false;
        show_version_panel(texts::kDeviceAlreadyUsed);
    }
    update_login_placeholders();
    update_register_placeholders();

    auto& input = engine().input();
    if (input.key_down(platform::Key::Tab)) {
        // If both forms are shown, the registration form gets the key; the Return branch below
        // uses the same order, so both keys act on the same form.
        if (shown(registerCanvas)) {
            tab_register_form();
        } else if (shown(loginCanvas)) {
            tab_login_form();
        }
    }
    if (input.key_down(platform::Key::Return)) {
        if (shown(registerCanvas)) {
            // A key press does not go through the button, so Register() and Login() check for
            // themselves whether the button is usable.
            Register();
        } else if (shown(loginCanvas)) {
            Login();
        }
    }
}

// --- placeholders and keyboard -----------------------------------------------------------------

namespace {

// Restores the hint only when the field is empty, so it does not appear together with typed text.
void show_placeholder_if_empty(const InputField* input, Text* placeholder, std::string_view text) {
    if (input != nullptr && placeholder != nullptr && input->text.empty()) {
        placeholder->text = std::string(text);
    }
}

void clear_placeholder(Text* placeholder) {
    if (placeholder != nullptr) {
        placeholder->text.clear();
    }
}

}  // namespace

// Clears the hint of the focused field and restores the other's if that one is empty. With neither
// focused nothing changes, unlike the registration form, where unfocused empty fields get their
// hints back.
void Titlescreen::update_login_placeholders() {
    if (!shown(loginCanvas) || emailLogin.input == nullptr || passwordLogin.input == nullptr) {
        return;
    }
    if (emailLogin.input->is_focused()) {
        clear_placeholder(emailLogin.placeholder);
        show_placeholder_if_empty(passwordLogin.input, passwordLogin.placeholder,
                                  texts::kPasswordLoginPlaceholder);
    } else if (passwordLogin.input->is_focused()) {
        clear_placeholder(passwordLogin.placeholder);
        show_placeholder_if_empty(emailLogin.input, emailLogin.placeholder,
                                  texts::kEmailLoginPlaceholder);
    }
}

void Titlescreen::update_register_placeholders() {
    if (!shown(registerCanvas)) {
        return;
    }
    // Built on each call from the members' addresses; the table pairs each field with its own hint
    // so that one loop serves all four.
    const std::array<std::pair<const Field*, std::string_view>, 4> fields{{
        {&username, texts::kUsernamePlaceholder},
        {&email, texts::kEmailPlaceholder},
        {&password, texts::kPasswordPlaceholder},
        {&passwordagain, texts::kPasswordAgainPlaceholder},
    }};
    for (const auto& [field, placeholder] : fields) {
        if (field->input != nullptr && field->input->is_focused()) {
            clear_placeholder(field->placeholder);
        } else {
            show_placeholder_if_empty(field->input, field->placeholder, placeholder);
        }
    }
}

void Titlescreen::tab_register_form() {
    // user name -> e-mail -> password -> repetition -> user name; from no field, the first
    const std::array<Field*, 4> order{&username, &email, &password, &passwordagain};
    // Stays 0 when no field has focus, which picks the user name. From the password (i = 2) next
    // is 3, and from the repetition (i = 3) it is 4 % 4 = 0, back to the start.
    std::size_t next = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i]->input != nullptr && order[i]->input->is_focused()) {
            next = (i + 1) % order.size();
        }
    }
    // If the next field is missing from the scene, Tab does nothing; it does not skip ahead to the
    // one after.
    if (order[next]->input == nullptr) {
        return;
    }
    engine().focus(order[next]->input);
    // update() refreshed the hints before it handled Tab, so they are refreshed again here instead
    // of one frame later.
    update_register_placeholders();
}

void Titlescreen::tab_login_form() {
    if (emailLogin.input == nullptr || passwordLogin.input == nullptr) {
        return;
    }
    // Only the e-mail field leads to the password; from the password, or from no field, focus goes
    // to the e-mail.
    engine().focus(emailLogin.input->is_focused() ? passwordLogin.input : emailLogin.input);
    update_login_placeholders();
}

// --- buttons -------------------------------------------------------------------------------------

void Titlescreen::Login() {
    // Return calls this directly, so the state of the button that opens the form is checked here.
    // After set_buttons_usable(false) neither a press nor the key sends a login.
    if (!entry_open("LoginButton")) {
        return;
    }
    const std::string typed_email = field_text(emailLogin);
    const std::string typed_password = field_text(passwordLogin);
    // An incomplete form is ignored without a message, unlike in Register(), and the saved details
    // stay unchanged.
    if (typed_email.empty() || typed_password.empty()) {
        return;
    }
    if (engine().services().preferences != nullptr) {
        auto& services = engine().services();
        auto& preferences = *services.preferences;
        const Toggle* remember = find_toggle(engine(), "RememberToggle");
        const bool remembered = remember != nullptr && remember->is_on;
        // With the toggle off, or missing, the stored e-mail is overwritten with an empty text and
        // the flag becomes 0, so the next start restores nothing. This happens before the terms
        // are checked, so the choice is kept even when no login is sent.
        preferences.set_string(kSavedEmail, remembered ? typed_email : "");
        preferences.set_int(kUserDataSaved, remembered ? 1 : 0);
        // The password is kept only in protected storage; forgetting it removes it there.
        update_remembered_password(services, remembered, typed_password);
        (void)preferences.save();
    }
    Toggle* eula = find_toggle(engine(), "eulaconfirm");
    if (eula != nullptr && eula->is_on) {
        if (engine().services().preferences != nullptr) {
            // Consent is stored only when the toggle is on at a login attempt, and this method
            // does not reset it; LoadUserDetailsStandalone() reads it back.
            engine().services().preferences->set_int(kEulaConfirm, 1);
            (void)engine().services().preferences->save();
        }
        start_routine(LoginProcess());
        return;
    }
    if (eula != nullptr && library != nullptr) {
        // at() throws for a missing key, so the colour is looked up first; without it the toggle
        // keeps its look and only the message appears.
        if (library->colors.contains("yellow")) {
            eula->normal_color = library->colors.at("yellow");
        }
    }
    show_message(texts::kAcceptTerms);
}

void Titlescreen::LoginToggle() {
    // Pressing the opening button again closes the form. The other form is left as it is, so both
    // can be open at once.
    if (loginCanvas != nullptr) {
        loginCanvas->enabled = !loginCanvas->enabled;
    }
}

void Titlescreen::RegisterToggle() {
    if (registerCanvas != nullptr) {
        registerCanvas->enabled = !registerCanvas->enabled;
    }
}

void Titlescreen::Register() {
    // registering_ is set before the routine starts, so a second press or a Return while it is set
    // cannot send another registration.
    if (!entry_open("RegisterButton") || registering_) {
        return;
    }
    const std::string name = field_text(username);
    const std::string pass = field_text(password);
    const std::string again = field_text(passwordagain);
    const std::string mail = field_text(email);
    // The empty check comes before the comparison, so a missing repetition reads as an incomplete
    // form and not as a mismatch.
    if (name.empty() || pass.empty() || again.empty() || mail.empty()) {
        show_message(texts::kFillAllDetails);
        return;
    }
    if (pass != again) {
        show_message(texts::kPasswordsDidNotMatch);
        return;
    }
    registering_ = true;
    start_routine(RegisterProcess());
}

void Titlescreen::ShowPasswordReset() {
    set_panel_shown(engine(), "Canvas_ResetPassword", true);
}

void Titlescreen::ClosePasswordReset() {
    set_panel_shown(engine(), "Canvas_ResetPassword", false);
}

void Titlescreen::ResetPassword() {
    // The address is only tested for being present; an empty one starts no request and shows no
    // message.
    if (!input_text(engine(), "ResetField_email").empty()) {
        start_routine(ResetPasswordProcess());
    }
}

void Titlescreen::closeVersionPanel() {
    if (updateCanvas != nullptr) {
        updateCanvas->enabled = false;
    }
    // The store page is opened before quitting, and only when version_wrong is set and settings
    // exist. The maintenance and used-device texts share this panel, and closing it quits the game
    // in those cases too.
    if (version_wrong && engine().services().settings != nullptr) {
        engine().application().open_url(engine().services().settings->pages.store);
    }
    engine().application().quit();
}

void Titlescreen::closeBadConnection() {
    engine().application().quit();
}

void Titlescreen::closeVPN() {
    engine().application().quit();
}

void Titlescreen::closeFailedToConnectResponse() {
    set_panel_shown(engine(), "Canvas_failed_to_connect", false);
}

void Titlescreen::closeRegisterResponse() {
    set_panel_shown(engine(), "Canvas_registerResponse", false);
}

void Titlescreen::closeNews() {
    set_panel_shown(engine(), "Canvas_news", false);
}

void Titlescreen::openEULA() {
    // The address comes from the settings, so without them the button does nothing.
    if (engine().services().settings != nullptr) {
        engine().application().open_url(engine().services().settings->pages.terms);
    }
}

void Titlescreen::forgotPassword() {
    if (engine().services().settings != nullptr) {
        engine().application().open_url(engine().services().settings->pages.password_reset);
    }
}

// --- display -------------------------------------------------------------------------------------

void Titlescreen::showLoading() {
    loading_.show();
}

void Titlescreen::hideLoading() {
    loading_.hide();
}

void Titlescreen::incorrectDetails() {
    show_message(texts::kIncorrectDetails);
}

void Titlescreen::comingSoon() {
    show_message(texts::kComingSoon);
}

void Titlescreen::notRegistered() {
    show_message(texts::kNotRegistered);
}

void Titlescreen::serverError() {
    show_message(texts::kServerError);
}

void Titlescreen::failedToConnect() {
    // The text is written before the panel is shown. wrongVersion() uses the same panel and text
    // object, so whichever ran last decides what the player reads.
    set_text(engine(), "failecConnectResponseText", std::string(texts::kFailedToConnect));
    set_panel_shown(engine(), "Canvas_failed_to_connect", true);
}

void Titlescreen::wrongVersion(const std::string& vnumber) {
    // For vnumber "1.4" the player reads "Please use version 1.4 until the new season starts"; the
    // spaces around the number belong to the two constants.
    set_text(
        engine(), "failecConnectResponseText",
        std::string(texts::kUseVersionPrefix) + vnumber + std::string(texts::kUseVersionSuffix));
    set_panel_shown(engine(), "Canvas_failed_to_connect", true);
}

void Titlescreen::show_message(std::string_view text) {
    // Every short message goes through this one text and panel, so a new message replaces the one
    // before.
    set_text(engine(), "registerResponseText", std::string(text));
    set_panel_shown(engine(), "Canvas_registerResponse", true);
}

void Titlescreen::show_version_panel(std::string_view text) {
    // The text is set even when the canvas was not found; in that case just the showing is
    // skipped.
    set_text(engine(), "update_text", std::string(text));
    if (updateCanvas != nullptr) {
        updateCanvas->enabled = true;
    }
}

// --- lookups -------------------------------------------------------------------------------------

void Titlescreen::set_buttons_usable(bool usable) const {
    // The forms' own submit buttons follow the buttons that open them, so no way of sending a
    // login or a registration is left open after a refusal.
    for (std::string_view name :
         {"LoginButton", "RegisterButton", "Button_LoginSubmit", "Button_RegisterSubmit"}) {
        (void)set_button_usable(engine(), name, usable);
    }
}

bool Titlescreen::entry_open(std::string_view button) const {
    // A button that is missing from the scene counts as closed, so Login() and Register() then do
    // nothing.
    const platform::Button* opener = find_button(engine(), button);
    return opener != nullptr && opener->interactable;
}

bool Titlescreen::shown(Canvas* canvas) const {
    // An enabled canvas is not enough: the engine must also report its object as shown, or keys
    // would act on a form the player cannot see.
    return canvas != nullptr && canvas->enabled && engine().is_shown(canvas->game_object());
}

std::string Titlescreen::field_text(const Field& field) {
    // A missing field reads as empty, so the callers' empty checks also cover an incomplete scene.
    return field.input != nullptr ? field.input->text : std::string{};
}

}  // namespace game
