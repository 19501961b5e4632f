/*
 * Drives the title scene's registration, password reset, news, outward pages and keyboard focus
 * through the buttons and fields of its layout. A test sets the replies its scripts need, opens a
 * world, types and presses, then settles it so that requests have been answered and the title has
 * acted on them. It then compares what the service received with the panels and texts now shown.
 * The service belongs to the test while worlds come and go, so its record of posts grows across
 * the worlds of one test, and loops over cases compare counts with the one taken before the
 * submit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TitleWorld.h"
#include "game/models/Data.h"
#include "game/screens/title/TitleTexts.h"

namespace {

using namespace delvora_test;
namespace texts = game::title_texts;

// The cases fill this by position, so the member order matters: the e-mail comes last here,
// although it is the second field in the form's Tab order.
struct RegistrationForm {
    std::string username, password, passwordagain, email;
};

// Opens the form only when it is hidden, so a test can call it repeatedly on one world. All four
// fields are overwritten, so nothing from an earlier case stays behind, and submitting is left to
// the caller.
void fill(TitleWorld& world, const RegistrationForm& form) {
    if (!world.panel_shown("Canvas_Register")) {
        EXPECT_EQ(world.press("RegisterButton"), platform::Engine::PressResult::Pressed);
    }
    world.type("RegisterField_username", form.username);
    world.type("RegisterField_password", form.password);
    world.type("RegisterField_passwordagain", form.passwordagain);
    world.type("RegisterField_email", form.email);
}

// The first four cases each leave one different field empty. All five run in one world, so each
// case must close its response panel before the next begins.
TEST_F(TitleTest, RegistrationChecksTheFormBeforeSendingAnything) {
    struct Case {
        RegistrationForm form;
        std::string_view shown;
    };
    // The last row's passwords differ only in the case of one letter, which pins the comparison as
    // case-sensitive.
    const std::vector<Case> cases{
        {{"", "pw", "pw", "a@b.c"}, texts::kFillAllDetails},
        {{"miner", "", "pw", "a@b.c"}, texts::kFillAllDetails},
        {{"miner", "pw", "", "a@b.c"}, texts::kFillAllDetails},
        {{"miner", "pw", "pw", ""}, texts::kFillAllDetails},
        {{"miner", "Secret", "secret", "a@b.c"}, texts::kPasswordsDidNotMatch},
    };
    auto world = ready_world();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shown));
        fill(*world, c.form);
        EXPECT_EQ(world->press("Button_RegisterSubmit"), platform::Engine::PressResult::Pressed);
        world->settle();
        EXPECT_TRUE(world->panel_shown("Canvas_registerResponse"));
        EXPECT_EQ(world->text("registerResponseText"), c.shown);
        // Without this close, the next case would find the panel already shown and could not tell
        // whether its own submit had opened it.
        world->press("Button_CloseRegisterResponse");
        EXPECT_FALSE(world->panel_shown("Canvas_registerResponse"));
    }
    // Checked once after all five submits have settled, so a request sent late by any of them
    // would be counted too.
    EXPECT_EQ(service.count("zelto_register.php"), 0u);
}

// A reply is recognised only as a whole, with its capitals and final full stop; one that differs
// in a single character falls through to "Server Error".
TEST_F(TitleTest, RegistrationRepliesMatchExactly) {
    struct Case {
        std::string reply;
        std::string shown;
        bool form_hidden;
    };
    // The full stop belongs to some replies and not to others: "Display Name Taken." needs it,
    // "Invalid Display Name" must not have it. The last two rows are the success reply without its
    // full stop and with a small first letter, and neither may hide the form.
    const std::vector<Case> cases{
        {"Registration Successful, you can now login.",
         "Registration Successful \nyou can now login", true},
        {"Display Name Taken.", "Display Name Already Taken", false},
        {"Email already registered", "Email Already Registered", false},
        {"Please enter a valid email", "Please enter a valid email", false},
        {"Password cannot equal Username", "Password cannot equal Username", false},
        {"Invalid Display Name",
         "Please choose another name: at most 32 bytes, no space at either end.", false},
        {"Invalid Display Name.", "Server Error", false},
        {"Registration Successful, you can now login", "Server Error", false},
        {"registration successful, you can now login.", "Server Error", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        service.set("zelto_register.php", {200, c.reply});
        auto world = ready_world();
        // The service keeps the posts of earlier cases, so this is 0 for the first case and 8 for
        // the ninth.
        const std::size_t before = service.count("zelto_register.php");
        fill(*world, {" miner ", "pw 1", "pw 1", " a@b.c"});
        world->press("Button_RegisterSubmit");
        world->settle();
        const auto posts = service.posts("zelto_register.php");
        ASSERT_EQ(posts.size(), before + 1);
        // The raw body pins the field order and the escaping: a space goes as %20, not as a plus
        // sign, and @ as %40. The repeated password is not sent, and the outer spaces of the name
        // and e-mail are kept.
        EXPECT_EQ(posts.back().body, "username=%20miner%20&password=pw%201&email=%20a%40b.c");
        EXPECT_EQ(world->title()->url, server.base_url() + "zelto_register.php");
        EXPECT_EQ(world->title()->data, std::vector<std::string>{c.reply});
        EXPECT_EQ(world->text("registerResponseText"), c.shown);
        EXPECT_TRUE(world->panel_shown("Canvas_registerResponse"));
        EXPECT_EQ(world->panel_shown("Canvas_Register"), !c.form_hidden);
        // The typed name stays in its field after a refusal and also after a success, when the
        // form itself is hidden.
        EXPECT_EQ(world->get<platform::InputField>("RegisterField_username").text, " miner ");
    }
}

// A second submit while the first registration is on its way sends nothing, so the success the
// first one earns is not covered by "Email Already Registered"; once answered, submits go again.
TEST_F(TitleTest, ARegistrationInFlightRefusesAnotherSubmit) {
    service.set("zelto_register.php", {200, "Registration Successful, you can now login."});
    auto world = ready_world();
    fill(*world, {"miner", "pw", "pw", "a@b.c"});
    EXPECT_EQ(world->press("Button_RegisterSubmit"), platform::Engine::PressResult::Pressed);
    world->title()->Register();  // the Return key's way in
    // The press still counts as Pressed, so the button stays usable and the refusal comes from the
    // operation behind it. No frame runs between the three submits, so the title has had no chance
    // to handle the first answer.
    EXPECT_EQ(world->press("Button_RegisterSubmit"), platform::Engine::PressResult::Pressed);
    world->settle();
    EXPECT_EQ(service.count("zelto_register.php"), 1u);
    EXPECT_EQ(world->text("registerResponseText"), "Registration Successful \nyou can now login");

    // A different reply from the first makes the text at the end proof that the second submit was
    // answered, not a leftover of the first.
    service.set("zelto_register.php", {200, "Email already registered"});
    world->press("Button_CloseRegisterResponse");
    world->press("RegisterButton");
    fill(*world, {"miner", "pw", "pw", "a@b.c"});
    world->press("Button_RegisterSubmit");
    world->settle();
    EXPECT_EQ(service.count("zelto_register.php"), 2u);
    EXPECT_EQ(world->text("registerResponseText"), "Email Already Registered");
}

// Registration sends the password as login does, with the spaces at its ends stripped, so that
// an account registered with such a space can log in; the name and e-mail go as typed.
TEST_F(TitleTest, RegistrationStripsThePasswordAsLoginDoes) {
    service.set("zelto_register.php", {200, "Registration Successful, you can now login."});
    service.set("zelto_login2.php",
                {200, login_reply("Coming Soon", "correct", "0", TitleWorld::kVersion)});
    auto world = ready_world();
    fill(*world, {" miner ", " pass word ", " pass word ", "a@b.c"});
    world->press("Button_RegisterSubmit");
    world->settle();
    const auto registered = service.posts("zelto_register.php");
    ASSERT_EQ(registered.size(), 1u);
    // Only the ends are stripped: " pass word " keeps its inner space.
    EXPECT_EQ(registered.back().field("password"), "pass word");
    EXPECT_EQ(registered.back().field("username"), " miner ");

    world->press("Button_CloseRegisterResponse");
    log_in(*world, "a@b.c", " pass word ", false);
    const auto logins = service.posts("zelto_login2.php");
    ASSERT_EQ(logins.size(), 1u);
    // Compares the two posts with each other, because what matters is that both ways in send the
    // same password.
    EXPECT_EQ(logins.back().field("password"), registered.back().field("password"));
}

// With both forms filled and open, Return must go to the registration alone; the login gets the
// key only once the registration form is closed.
TEST_F(TitleTest, ReturnSubmitsTheRegistrationEvenWithTheLoginFormShown) {
    service.set("zelto_register.php", {200, "Display Name Taken."});
    service.set("zelto_login2.php",
                {200, login_reply("Coming Soon", "correct", "0", TitleWorld::kVersion)});
    auto world = ready_world();
    world->press("LoginButton");
    world->type("LoginField_email", "a@b.c");
    world->type("LoginField_password", "pw");
    world->set_toggle("eulaconfirm", true);
    fill(*world, {"miner", "pw", "pw", "a@b.c"});
    // The key is taken up by a frame, and settle() runs at least three, so the submit has started
    // before the wait for quiet can end.
    world->engine->input().press(platform::Key::Return);
    world->settle();
    EXPECT_EQ(service.count("zelto_register.php"), 1u);
    EXPECT_EQ(service.count("zelto_login2.php"), 0u);

    // The login form was never closed and still holds its details, so the same key now submits it.
    world->press("Button_CloseRegister");
    world->engine->input().press(platform::Key::Return);
    world->settle();
    EXPECT_EQ(service.count("zelto_login2.php"), 1u);
    EXPECT_EQ(world->text("registerResponseText"), texts::kComingSoon);
}

// Only the exact reply "sent" counts, and a trailing space already makes it a failure. Success
// swaps the reset and registration panels for the response text; a failure leaves both open and
// shows no response.
TEST_F(TitleTest, PasswordResetSentAndAnythingElse) {
    struct Case {
        std::string reply;
        bool sent;
    };
    for (const Case& c : {Case{"sent", true}, Case{"not found", false}, Case{"sent ", false}}) {
        SCOPED_TRACE(c.reply);
        service.set("zelpi_reset_password.php", {200, c.reply});
        auto world = ready_world();
        // The registration form is opened first just so that the check on Canvas_Register below
        // can see a success hide it.
        world->press("RegisterButton");
        world->press("LoginButton");
        world->press("Button_ShowPasswordReset");
        ASSERT_TRUE(world->panel_shown("Canvas_ResetPassword"));
        const std::size_t before = service.count("zelpi_reset_password.php");
        world->type("ResetField_email", " a@b.c");
        world->press("Button_ResetSubmit");
        world->settle();
        ASSERT_EQ(service.count("zelpi_reset_password.php"), before + 1);
        EXPECT_EQ(service.posts("zelpi_reset_password.php").back().body, "email=%20a%40b.c");
        EXPECT_EQ(world->title()->url, server.base_url() + "zelpi_reset_password.php");
        EXPECT_EQ(world->title()->data, std::vector<std::string>{c.reply});
        EXPECT_EQ(world->panel_shown("Canvas_ResetPassword"), !c.sent);
        EXPECT_EQ(world->panel_shown("Canvas_registerResponse"), c.sent);
        EXPECT_EQ(world->panel_shown("Canvas_Register"), !c.sent);
        if (c.sent) {
            EXPECT_EQ(world->text("registerResponseText"),
                      "If your email is registered a password reset email will be with you "
                      "shortly, please check spam folder just in case. ");
        }
    }
}

// The press is made with nothing typed; the panel must still close by its own button afterwards.
TEST_F(TitleTest, PasswordResetWithAnEmptyFieldSendsNothing) {
    auto world = ready_world();
    world->press("LoginButton");
    world->press("Button_ShowPasswordReset");
    world->press("Button_ResetSubmit");
    world->settle();
    EXPECT_EQ(service.count("zelpi_reset_password.php"), 0u);
    world->press("Button_CloseReset");
    EXPECT_FALSE(world->panel_shown("Canvas_ResetPassword"));
}

// Uses make_world(), which runs no frame, so the state before the news arrives can be checked
// first.
TEST_F(TitleTest, NewsFillsDataAndOnlyThenMakesTheButtonsUsable) {
    // Two records separated by a semicolon: the text and the numbers come from the first, and the
    // second only adds to the size of `data`. Keys 1 to 4 end up as 7, 0, -1 and 12, so zero and
    // negative values must come through unchanged.
    service.set("zelto_news.php", {200, "response:Season 4 is live!|1:7|2:0|3:-1|4:12;response:x"});
    auto world = make_world();
    EXPECT_FALSE(world->usable("LoginButton"));
    EXPECT_FALSE(world->usable("RegisterButton"));
    EXPECT_EQ(world->press("LoginButton"), platform::Engine::PressResult::NotInteractable);
    // The value before the reply is 1, so the 7 found later can only have come from the news.
    EXPECT_EQ(game::Data::rectaudio, 1);
    world->settle();
    const auto posts = service.posts("zelto_news.php");
    ASSERT_EQ(posts.size(), 1u);
    // The field is sent even when its value is empty.
    EXPECT_EQ(posts[0].body, "referral_string=");
    EXPECT_TRUE(world->panel_shown("Canvas_news"));
    EXPECT_EQ(world->text("newsText"), "Season 4 is live!");
    EXPECT_EQ(game::Data::rectaudio, 7);
    EXPECT_EQ(game::Data::iconaudio, 0);
    EXPECT_EQ(game::Data::sceneaudio, -1);
    EXPECT_EQ(game::Data::network4, 12);
    EXPECT_TRUE(world->usable("LoginButton"));
    EXPECT_TRUE(world->usable("RegisterButton"));
    EXPECT_EQ(world->title()->url, server.base_url() + "zelto_news.php");
    EXPECT_EQ(world->title()->data.size(), 2u);
    world->press("Button_CloseNews");
    EXPECT_FALSE(world->panel_shown("Canvas_news"));
}

// No frame is run here, so all of this must already hold when the scene has loaded, before any
// reply.
TEST_F(TitleTest, CreationSetsTheProcessUpAndHidesTheForms) {
    auto world = make_world();
    const auto& app = world->engine->application();
    EXPECT_TRUE(app.never_sleep);
    EXPECT_TRUE(app.run_in_background);
    EXPECT_EQ(app.vsync_count, 0);
    EXPECT_EQ(app.target_frame_rate, 60);
    EXPECT_EQ(app.culture, "en-GB");
    EXPECT_EQ(world->text("versionNumber"), "v 1.0.0");
    for (const char* panel : {"Canvas_Version", "Canvas_Register", "Canvas_Login"}) {
        EXPECT_FALSE(world->panel_shown(panel)) << panel;
    }
    // Every button of the layout reaches an operation of the screen.
    for (const char* button :
         {"LoginButton", "RegisterButton", "Button_LoginSubmit", "Button_RegisterSubmit",
          "Button_EULA", "Button_ShowPasswordReset", "Button_ResetSubmit", "Button_ResetWeb",
          "Button_CloseReset", "Button_CloseNews", "Button_CloseRegisterResponse",
          "Button_CloseFailedToConnect", "Button_CloseVersion", "Button_CloseLogin",
          "Button_CloseRegister"}) {
        // The layout names behaviour and operation as strings, so a misspelt one would only show
        // up when pressed; this checks each name against the operations the screen has.
        const auto& binding = world->get<platform::Button>(button).on_click;
        EXPECT_EQ(binding.behaviour, "Titlescreen") << button;
        EXPECT_TRUE(world->title()->has_operation(binding.operation)) << button;
    }
}

TEST_F(TitleTest, OutwardPagesOpenTheirSettings) {
    auto world = ready_world();
    world->press("LoginButton");
    world->press("Button_EULA");
    world->press("Button_ShowPasswordReset");
    world->press("Button_ResetWeb");
    // The list is compared whole, so the order of the presses counts and a page opened twice would
    // fail.
    EXPECT_EQ(world->engine->application().opened_urls(),
              (std::vector<std::string>{world->settings.pages.terms,
                                        world->settings.pages.password_reset}));
    EXPECT_FALSE(world->engine->application().quit_requested());
    for (const char* quit : {"closeBadConnection", "closeVPN"}) {
        // Each operation gets a world of its own, since a quit already requested by the first
        // would hide a second that does nothing.
        auto other = ready_world();
        EXPECT_TRUE(other->title()->invoke(quit));
        EXPECT_TRUE(other->engine->application().quit_requested()) << quit;
    }
}

// The flag is set on the Library as another screen would leave it; within one frame the title must
// show the matching text and clear the flag, so that the reason is not reported again.
TEST_F(TitleTest, BlackboardReasonsShowTheirVersionPanelTexts) {
    struct Case {
        bool game::Library::*flag;
        std::string_view shown;
    };
    for (const Case& c :
         {Case{&game::Library::versionMissmatchMain, texts::kUpdateRequiredBeforePlay},
          Case{&game::Library::device_error_main, texts::kDeviceAlreadyUsed}}) {
        auto world = ready_world();
        world->library().*c.flag = true;
        world->frame();
        EXPECT_FALSE(world->library().*c.flag);
        EXPECT_TRUE(world->panel_shown("Canvas_Version"));
        EXPECT_EQ(world->text("update_text"), c.shown);
    }
}

// The flag is raised before the title is loaded again, so it has to outlive the scene change on
// the Library, and the new title clears it as it reports it.
TEST_F(TitleTest, FailedRealtimeConnectionIsReportedOnceWhenTheTitleComesBack) {
    auto world = ready_world();
    world->library().failed_to_connect_to_server = true;
    world->engine->load_scene("Titlescreen");
    world->settle();
    EXPECT_FALSE(world->library().failed_to_connect_to_server);
    EXPECT_TRUE(world->panel_shown("Canvas_failed_to_connect"));
    EXPECT_EQ(world->text("failecConnectResponseText"), texts::kFailedToConnect);
    world->press("Button_CloseFailedToConnect");
    EXPECT_FALSE(world->panel_shown("Canvas_failed_to_connect"));
}

// A focused field shows no placeholder, and an empty one gets its own back when the focus leaves.
TEST_F(TitleTest, PlaceholdersAndTabFollowTheFocus) {
    auto world = ready_world();
    auto placeholder = [&](const char* field) {
        return world->get<platform::InputField>(field).placeholder()->text;
    };
    auto focused = [&](const char* field) {
        return world->get<platform::InputField>(field).is_focused();
    };
    // Login form: from the e-mail to the password and back.
    world->press("LoginButton");
    world->engine->focus(&world->get<platform::InputField>("LoginField_email"));
    world->frame();
    EXPECT_EQ(placeholder("LoginField_email"), "");
    EXPECT_EQ(placeholder("LoginField_password"), "password");
    world->engine->input().press(platform::Key::Tab);
    world->frame();
    EXPECT_TRUE(focused("LoginField_password"));
    EXPECT_EQ(placeholder("LoginField_password"), "");
    EXPECT_EQ(placeholder("LoginField_email"), "Email");
    world->type("LoginField_email", "typed");
    world->engine->input().press(platform::Key::Tab);
    world->frame();
    EXPECT_TRUE(focused("LoginField_email"));
    world->press("Button_CloseLogin");

    // Registration form: user name, e-mail, password, repetition, and round again.
    world->press("RegisterButton");
    // Text in the e-mail field makes it the one whose placeholder must stay empty without the
    // focus.
    world->type("RegisterField_email", "a@b.c");
    world->engine->focus(&world->get<platform::InputField>("RegisterField_username"));
    // The focus starts on the user name, so the first Tab leads to the e-mail and the fourth wraps
    // round to the user name.
    const std::vector<const char*> order{"RegisterField_email", "RegisterField_password",
                                         "RegisterField_passwordagain", "RegisterField_username"};
    // What each field shows while it is not focused. On the second Tab, for example, the password
    // is blank for its focus, the e-mail is blank because it holds text, and the other two show
    // "username" and "confirm".
    const std::map<std::string, std::string> shown{{"RegisterField_username", "username"},
                                                   {"RegisterField_email", ""},
                                                   {"RegisterField_password", "password"},
                                                   {"RegisterField_passwordagain", "confirm"}};
    for (const char* next : order) {
        SCOPED_TRACE(next);
        world->engine->input().press(platform::Key::Tab);
        world->frame();
        EXPECT_TRUE(focused(next));
        for (const auto& [field, text] : shown) {
            const bool is_next = field == next;
            EXPECT_EQ(placeholder(field.c_str()), is_next ? "" : text) << field;
        }
    }
}

}  // namespace
