/*
 * Takes the title screen's login from the filled-in form to its outcome: a test sets the service's
 * reply, builds a world, submits the form and then reads the scene, panels, library, preferences
 * and secrets. The service and the directory belong to the fixture and outlive each world, so a
 * later world in the same test finds what an earlier one stored, and request counts add up across
 * worlds. A reply has to be set before the form is submitted. Static state in game::Data receives
 * the player's details, and checks that need game log lines run only where GameLog::routed()
 * holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "TitleWorld.h"
#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/screens/title/TitleTexts.h"
#include "support/LogCapture.h"

namespace {

using namespace delvora_test;
namespace texts = game::title_texts;

// The rows fix which reply field wins. After "loginSuccessFul" the version comes before
// maintenance: "wrong" with maintenance "1" still shows kUpdateRequired, and the vnumber is
// ignored, so "correct" with "0.9.0" reaches Main. After another response only the vnumber is
// compared: "0.9.0" replaces the response's own message with the use-old text, even with
// maintenance "1", while "wrong" with our vnumber still gives kNotRegistered.
TEST_F(TitleTest, LoginDecisionFollowsResponseVersionMaintenanceAndVnumber) {
    enum class Where { Main, VersionPanel, FailedToConnectPanel, MessagePanel };
    struct Case {
        std::string response, version, maintenance, vnumber;
        Where where;
        std::string shown;  // the panel's text
        // Expected for the two opening buttons and both forms' submit buttons alike: a plain
        // message leaves them usable, the version and failed-to-connect panels do not.
        bool buttons_usable;
        // True only for the literal "wrong". The "beta" row shows the same panel and text but
        // keeps this false, which later decides whether the store page opens.
        bool version_wrong;
    };
    const std::string ours = TitleWorld::kVersion;
    // The version named in this text is the reply's vnumber, not the one this client runs, so it
    // has to agree with the "0.9.0" rows below.
    const std::string use_old = "Please use version 0.9.0 until the new season starts";
    const std::vector<Case> cases{
        {"loginSuccessFul", "correct", "0", ours, Where::Main, "", true, false},
        {"loginSuccessFul", "correct", "0", "0.9.0", Where::Main, "", true, false},
        {"loginSuccessFul", "wrong", "1", ours, Where::VersionPanel,
         std::string(texts::kUpdateRequired), false, true},
        {"loginSuccessFul", "wrong", "0", "0.9.0", Where::VersionPanel,
         std::string(texts::kUpdateRequired), false, true},
        {"loginSuccessFul", "correct", "1", ours, Where::VersionPanel,
         std::string(texts::kMaintenance), false, false},
        {"loginSuccessFul", "beta", "0", ours, Where::VersionPanel,
         std::string(texts::kUpdateRequired), false, false},
        {"Username or Password Incorrect", "correct", "0", ours, Where::MessagePanel,
         std::string(texts::kIncorrectDetails), true, false},
        {"Username or Password Incorrect", "correct", "0", "0.9.0", Where::FailedToConnectPanel,
         use_old, false, false},
        {"Coming Soon", "correct", "0", ours, Where::MessagePanel, std::string(texts::kComingSoon),
         true, false},
        {"Coming Soon", "correct", "1", "0.9.0", Where::FailedToConnectPanel, use_old, false,
         false},
        {"No such user", "wrong", "0", ours, Where::MessagePanel,
         std::string(texts::kNotRegistered), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.response + " / " + c.version + " / " + c.maintenance + " / " + c.vnumber);
        service.set("zelto_login2.php",
                    {200, login_reply(c.response, c.version, c.maintenance, c.vnumber)});
        // Each row needs its own world, because a row can leave the scene, disable the buttons or
        // request a quit.
        auto world = ready_world();
        log_in(*world, "miner@example.com", "secret", false);
        // The response alone decides whether the e-mail is kept. The rows that succeed but end on
        // the version panel therefore still expect it in the library.
        const bool success = c.response == "loginSuccessFul";
        EXPECT_EQ(world->library().email(), success ? "miner@example.com" : "");
        // Loading Main destroys the title screen, so title() is null here and the panel checks
        // further down would have nothing to look at.
        if (c.where == Where::Main) {
            EXPECT_EQ(world->engine->scene_name(), "Main");
            EXPECT_EQ(world->title(), nullptr);
            EXPECT_NE(world->engine->find("Main Camera"), nullptr);
            continue;
        }
        EXPECT_EQ(world->engine->scene_name(), "Titlescreen");
        // An assertion rather than an expectation, since title() is dereferenced below. A failure
        // ends the whole test, not just this row.
        ASSERT_NE(world->title(), nullptr);
        EXPECT_FALSE(world->panel_shown("Canvas_loading"));
        EXPECT_FALSE(world->object("loading_pioneer").active_self());
        EXPECT_EQ(world->panel_shown("Canvas_Version"), c.where == Where::VersionPanel);
        EXPECT_EQ(world->panel_shown("Canvas_failed_to_connect"),
                  c.where == Where::FailedToConnectPanel);
        EXPECT_EQ(world->panel_shown("Canvas_registerResponse"), c.where == Where::MessagePanel);
        // Each panel has its own text object. The names are looked up in the scene, so their
        // spelling has to match it exactly.
        const char* text_object = c.where == Where::VersionPanel ? "update_text"
                                  : c.where == Where::FailedToConnectPanel
                                      ? "failecConnectResponseText"
                                      : "registerResponseText";
        EXPECT_EQ(world->text(text_object), c.shown);
        EXPECT_EQ(world->usable("LoginButton"), c.buttons_usable);
        EXPECT_EQ(world->usable("RegisterButton"), c.buttons_usable);
        // The forms' own submit buttons follow them.
        EXPECT_EQ(world->usable("Button_LoginSubmit"), c.buttons_usable);
        EXPECT_EQ(world->usable("Button_RegisterSubmit"), c.buttons_usable);
        EXPECT_EQ(world->title()->version_wrong, c.version_wrong);
        EXPECT_EQ(world->title()->version, c.version);
        EXPECT_EQ(world->title()->maintenance, c.maintenance);

        // The version panel is a dead end: closing it quits, by way of the store page only
        // when the service called the version wrong.
        if (c.where == Where::VersionPanel) {
            EXPECT_EQ(world->press("Button_CloseVersion"), platform::Engine::PressResult::Pressed);
            EXPECT_TRUE(world->engine->application().quit_requested());
            const auto& opened = world->engine->application().opened_urls();
            // The whole list is compared: one store page for "wrong", and no page at all for
            // maintenance or "beta".
            EXPECT_EQ(opened, c.version_wrong
                                  ? std::vector<std::string>{world->settings.pages.store}
                                  : std::vector<std::string>{});
        }
    }
}

// After a version refusal nothing sends a login or a registration any more: not the open login
// form's submit button, not the registration form's, not the Return key, not the operations.
TEST_F(TitleTest, AVersionRefusalClosesEveryWayToSendALoginOrARegistration) {
    struct Case {
        const char* label;
        std::string reply;
    };
    // The two refusals come from different branches: a failed login whose vnumber differs from
    // ours, and a successful one whose version is "wrong".
    const std::vector<Case> cases{
        {"please use version",
         login_reply("Username or Password Incorrect", "correct", "0", "0.9.0")},
        {"update required", login_reply("loginSuccessFul", "wrong", "0", TitleWorld::kVersion)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        service.set("zelto_login2.php", {200, c.reply});
        auto world = ready_world();
        // Both cases share the service and its counter, so the expected total is taken relative to
        // what is already there: 1 in the first case, 2 in the second.
        const std::size_t logins = service.count("zelto_login2.php") + 1;
        log_in(*world, "miner@example.com", "secret", false);
        // These assertions establish that the one login went out and was refused. Without them the
        // "nothing more is sent" checks below could hold for the wrong reason.
        ASSERT_EQ(service.count("zelto_login2.php"), logins);
        ASSERT_FALSE(world->usable("LoginButton"));
        ASSERT_TRUE(world->panel_shown("Canvas_Login")) << "the login form is still open";

        EXPECT_EQ(world->press("Button_LoginSubmit"),
                  platform::Engine::PressResult::NotInteractable);
        world->engine->input().press(platform::Key::Return);
        world->settle();
        // Calling the operation directly goes round the disabled button, so Login() itself has to
        // refuse.
        world->title()->Login();
        world->settle();
        EXPECT_EQ(service.count("zelto_login2.php"), logins);

        // The registration form is filled in completely, with equal passwords, so that a missing
        // or differing field cannot be the reason why nothing is sent.
        world->title()->RegisterToggle();
        world->type("RegisterField_username", "miner");
        world->type("RegisterField_email", "miner@example.com");
        world->type("RegisterField_password", "secret");
        world->type("RegisterField_passwordagain", "secret");
        EXPECT_EQ(world->press("Button_RegisterSubmit"),
                  platform::Engine::PressResult::NotInteractable);
        world->engine->input().press(platform::Key::Return);
        world->settle();
        world->title()->Register();
        world->settle();
        EXPECT_EQ(service.count("zelto_register.php"), 0u);
        EXPECT_FALSE(world->panel_shown("Canvas_registerResponse")) << "no form message either";
    }
}

TEST_F(TitleTest, SuccessfulLoginStoresTheReplyOnTheBlackboardAndInPlayerAndData) {
    service.set("zelto_login2.php",
                {200, login_reply("loginSuccessFul", "correct", "0", TitleWorld::kVersion)});
    auto world = ready_world();
    log_in(*world, "  miner@example.com ", " pass word ", false);

    const auto posts = service.posts("zelto_login2.php");
    // Has to hold before posts[0] is read.
    ASSERT_EQ(posts.size(), 1u);
    // Blanks around both values are trimmed, while the one inside the password stays: " pass word
    // " is sent as pass%20word, and the @ as %40. Comparing the whole body also fixes the order of
    // the fields.
    EXPECT_EQ(posts[0].body,
              "email=miner%40example.com&password=pass%20word&version=1.0.0&platform=Android");

    const auto& library = world->library();
    EXPECT_EQ(library.email(), "miner@example.com");
    // The id is kept twice, as the text "77" on the library and as the number 77 in Data::player.
    EXPECT_EQ(library.strings.at("id"), "77");
    EXPECT_EQ(library.session, "S-123");
    EXPECT_EQ(library.hash, "H-9");
    EXPECT_EQ(game::Data::player.Id, 77);
    EXPECT_EQ(game::Data::player.External_Wallet, "0xabcdef0123");
    EXPECT_EQ(game::Data::player.dragon_essence, 9);
    EXPECT_EQ(game::Data::vpn, 0);
    // Only proxy is 1 among the four flags, so storing it under one of its neighbours would show
    // up here.
    EXPECT_EQ(game::Data::proxy, 1);
    EXPECT_EQ(game::Data::tor, 0);
    EXPECT_EQ(game::Data::relay, 0);
    EXPECT_EQ(game::Data::max_audio, 25);
    EXPECT_EQ(game::Data::max_video, 15);
    EXPECT_EQ(world->engine->scene_name(), "Main");
    EXPECT_EQ(library.FailSafe, 0);
}

// The linked wallet of the login reply passes the same address rule as a link confirmation; one
// that fails it is logged (without the address) and links nothing.
TEST_F(TitleTest, TheLoginsLinkedWalletMustBeAWalletAddress) {
    struct Case {
        std::string sent;
        std::string linked;
        bool logged;
    };
    // The rows sit at the limits of the rule. Ten characters ("0xfeedface") and 100 pass, five and
    // 101 do not, and the 100 letters show that no 0x prefix is needed. The last three rows have
    // an acceptable length and fail because of their characters: markup, a space and two non-ASCII
    // bytes.
    const Case cases[] = {
        {"0xfeedface", "0xfeedface", false},
        {std::string(100, 'A'), std::string(100, 'A'), false},
        {"", "", false},  // no wallet linked yet
        {"0xabc", "", true},
        {std::string(101, 'a'), "", true},
        {"0xfeed<b>face</b>", "", true},
        {"0xfeed face", "", true},
        {"0xfeedfac\xc3\xa9", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        // An earlier address has to be replaced, not left standing, when the reply's address is
        // empty or refused.
        game::Data::player.External_Wallet = "0xprevious0";
        service.set("zelto_login2.php", {200, login_reply("loginSuccessFul", "correct", "0",
                                                          TitleWorld::kVersion, c.sent)});
        // Created before the world so that it covers the world's start as well as the login.
        platform::testing::LogCapture log;
        auto world = ready_world();
        log_in(*world, "miner@example.com", "pw", false);
        EXPECT_EQ(game::Data::player.External_Wallet, c.linked);
        EXPECT_EQ(world->engine->scene_name(), "Main") << "the login goes on";
        if (!game::GameLog::routed()) {
            continue;  // this build discards the game log
        }
        const std::vector<std::string> lines = log.lines();
        const auto refusals = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("linked wallet") != std::string::npos;
        });
        EXPECT_EQ(refusals, c.logged ? 1 : 0);
        // An empty string is found at position 0 of every line, so the row without a wallet would
        // fail this check on any log output.
        if (!c.sent.empty()) {
            for (const std::string& line : lines) {
                EXPECT_EQ(line.find(c.sent), std::string::npos) << line;
            }
        }
    }
}

// Goes through the form step by step instead of calling log_in, because the overlay has to be
// observed between the press and the reply.
TEST_F(TitleTest, LoginShowsTheLoadingOverlayUntilTheReplyArrives) {
    service.set("zelto_login2.php",
                {200, login_reply("Coming Soon", "correct", "0", TitleWorld::kVersion)});
    auto world = ready_world();
    world->press("LoginButton");
    world->type("LoginField_email", "a@b.c");
    world->type("LoginField_password", "pw");
    world->set_toggle("eulaconfirm", true);
    world->press("Button_LoginSubmit");
    EXPECT_TRUE(world->panel_shown("Canvas_loading"));
    EXPECT_TRUE(world->object("loading_pioneer").active_self());
    EXPECT_TRUE(world->get<platform::Animator>("loading_pioneer").get_bool("walking"));
    EXPECT_EQ(world->get<platform::Animator>("loading_pioneer").controller,
              "Art By Pellow/Characters/Controllers/HumanPioneer");
    EXPECT_EQ(service.count("zelto_login2.php"), 0u) << "the post waits one frame";
    // Runs the delayed post and its reply. The overlay must be gone afterwards even though this
    // login was turned down.
    world->settle();
    EXPECT_EQ(service.count("zelto_login2.php"), 1u);
    EXPECT_FALSE(world->panel_shown("Canvas_loading"));
    EXPECT_EQ(world->text("registerResponseText"), texts::kComingSoon);
}

// The body decides, not the status: a 500 that carries a reply is handled like a 200. FailSafe at
// 0 and a single request show that the retry path was not taken, unlike for the empty 503 in the
// retry tests.
TEST_F(TitleTest, HttpErrorStatusWithABodyIsReadAsTheReply) {
    service.set("zelto_login2.php",
                {500, login_reply("Coming Soon", "correct", "0", TitleWorld::kVersion)});
    auto world = ready_world();
    log_in(*world, "a@b.c", "pw", false);
    EXPECT_EQ(world->text("registerResponseText"), texts::kComingSoon);
    EXPECT_EQ(world->library().FailSafe, 0);
    EXPECT_EQ(service.count("zelto_login2.php"), 1u);
}

TEST_F(TitleTest, ReplyWithANumberThatDoesNotParseEndsTheLoginAndHidesTheOverlay) {
    std::string reply = login_reply("loginSuccessFul", "correct", "0", TitleWorld::kVersion);
    // The 12 is the length of "max_audio:25". Should login_reply stop producing that text, find
    // returns npos and replace throws, so the test cannot go on with an unbroken reply.
    reply.replace(reply.find("max_audio:25"), 12, "max_audio:lots");
    service.set("zelto_login2.php", {200, reply});
    auto world = ready_world();
    log_in(*world, "a@b.c", "pw", false);
    EXPECT_EQ(world->engine->scene_name(), "Titlescreen");
    EXPECT_FALSE(world->panel_shown("Canvas_loading"));
    EXPECT_EQ(world->library().email(), "");
    // The reply's id of 77 is intact, yet it must not reach the player: one bad number rejects the
    // whole reply.
    EXPECT_EQ(game::Data::player.Id, 0) << "nothing of a broken reply is kept";
}

// Remember-me is on in each case, so stored details would show if the empty-field check came after
// the storing. It has to come first, and it gives no message either.
TEST_F(TitleTest, LoginWithAnEmptyFieldDoesNothingAtAll) {
    for (const auto& [email, password] :
         std::vector<std::pair<std::string, std::string>>{{"", "pw"}, {"a@b.c", ""}, {"", ""}}) {
        SCOPED_TRACE(email + "/" + password);
        auto world = ready_world();
        log_in(*world, email, password, true);
        EXPECT_EQ(service.count("zelto_login2.php"), 0u);
        EXPECT_FALSE(world->preferences.has_key("userDataSaved"));
        EXPECT_FALSE(world->preferences.has_key("savedEmail"));
        // The read itself succeeds and finds no entry, which is different from finding an empty
        // password.
        EXPECT_EQ(world->secrets.get("savedPassword").value(), std::nullopt);
        EXPECT_FALSE(world->panel_shown("Canvas_registerResponse"));
        EXPECT_FALSE(world->panel_shown("Canvas_loading"));
    }
}

// Shows the order of steps in a login: the remember-me choice is stored first, then the terms are
// checked, and only an accepted login stores eulaconfirm.
TEST_F(TitleTest, TermsNotAcceptedTurnsTheToggleYellowAndSendsNothing) {
    auto world = ready_world();
    log_in(*world, "a@b.c", "pw", false, /*accept_terms=*/false);
    EXPECT_EQ(service.count("zelto_login2.php"), 0u);
    EXPECT_TRUE(world->panel_shown("Canvas_registerResponse"));
    EXPECT_EQ(world->text("registerResponseText"), texts::kAcceptTerms);
    const auto yellow = world->get<platform::Toggle>("eulaconfirm").normal_color;
    EXPECT_EQ(yellow, (platform::Color{255, 255, 0, 255}));
    // The default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(world->preferences.get_int("userDataSaved", -1), 0) << "the details are stored";
    EXPECT_FALSE(world->preferences.has_key("eulaconfirm"));
}

// Returns the file's whole content, or an empty string if it cannot be opened. A caller that
// checks for the absence of some text should therefore also check for text that must be there.
std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(TitleTest, RememberMeKeepsTheEmailAsTypedAndThePasswordOnlyInProtectedStorage) {
    // The service refuses this login on purpose: the details are remembered on the attempt, not on
    // success.
    service.set("zelto_login2.php", {200, login_reply("Username or Password Incorrect", "correct",
                                                      "0", TitleWorld::kVersion)});
    {
        auto world = ready_world();
        log_in(*world, "  miner@example.com ", "hunter2 x", true);
        // The request carries the trimmed e-mail, while the preference below keeps the blanks as
        // typed.
        EXPECT_EQ(service.posts("zelto_login2.php").at(0).field("email"), "miner@example.com");
        EXPECT_EQ(service.posts("zelto_login2.php").at(0).field("password"), "hunter2 x");
        EXPECT_EQ(world->preferences.get_string("savedEmail"), "  miner@example.com ");
        EXPECT_EQ(world->preferences.get_int("userDataSaved"), 1);
        EXPECT_EQ(world->preferences.get_int("eulaconfirm"), 1);
        EXPECT_EQ(world->secrets.get("savedPassword").value(), "hunter2 x");
        EXPECT_FALSE(world->preferences.has_key("savedPassword"));
    }
    const std::string stored = file_text(dir.path() / "prefs.json");
    // Also proves that the file was read, without which the search for the password on the next
    // line would pass on an empty string.
    EXPECT_NE(stored.find("miner@example.com"), std::string::npos) << "saved to disk";
    EXPECT_EQ(stored.find("hunter2"), std::string::npos);

    // The next start restores the form.
    {
        auto world = make_world();
        // One frame is enough for the start to restore the form.
        world->frame();
        EXPECT_TRUE(world->get<platform::Toggle>("RememberToggle").is_on);
        EXPECT_TRUE(world->get<platform::Toggle>("eulaconfirm").is_on);
        EXPECT_EQ(world->get<platform::InputField>("LoginField_email").text,
                  "  miner@example.com ");
        EXPECT_EQ(world->get<platform::InputField>("LoginField_password").text, "hunter2 x");
        // The placeholders are emptied too when remembered text fills the fields.
        EXPECT_EQ(world->get<platform::InputField>("LoginField_email").placeholder()->text, "");
        EXPECT_EQ(world->get<platform::InputField>("LoginField_password").placeholder()->text, "");
        // Lets the start finish before the form is used again.
        world->settle();
        // Remember-me off forgets both.
        log_in(*world, "miner@example.com", "hunter2 x", false);
        // The e-mail is overwritten with an empty string rather than removed, hence the "unset"
        // default, whereas the password's entry is really gone.
        EXPECT_EQ(world->preferences.get_string("savedEmail", "unset"), "");
        EXPECT_EQ(world->preferences.get_int("userDataSaved", -1), 0);
        EXPECT_EQ(world->secrets.get("savedPassword").value(), std::nullopt);
    }
    {
        auto world = make_world();
        // Set before the first frame, so the start itself has to switch remember-me off because
        // userDataSaved is now 0.
        world->set_toggle("RememberToggle", true);
        world->set_toggle("eulaconfirm", false);
        world->frame();
        EXPECT_FALSE(world->get<platform::Toggle>("RememberToggle").is_on);
        EXPECT_FALSE(world->get<platform::Toggle>("eulaconfirm").is_on)
            << "the terms are restored only with the remembered login";
        EXPECT_EQ(world->get<platform::InputField>("LoginField_email").text, "");
        EXPECT_EQ(world->get<platform::InputField>("LoginField_password").text, "");
    }
}

// Protected storage that can be neither read nor written (a folder where its file should be): the
// login goes on, the e-mail is still remembered, and the game log says why the password is not,
// without the password.
TEST_F(TitleTest, BrokenProtectedStorageIsLoggedAndTheLoginGoesOn) {
    std::filesystem::create_directory(dir.path() / "secrets.json");
    service.set("zelto_login2.php", {200, login_reply("Username or Password Incorrect", "correct",
                                                      "0", TitleWorld::kVersion)});
    // Spans both worlds: the first fails to store the password, the second fails to read it.
    platform::testing::LogCapture log;
    {
        auto world = ready_world();
        log_in(*world, "miner@example.com", "hunter2 x", true);
        EXPECT_EQ(service.count("zelto_login2.php"), 1u);
        EXPECT_EQ(world->preferences.get_int("userDataSaved"), 1);
        EXPECT_EQ(world->preferences.get_string("savedEmail"), "miner@example.com");
    }
    {
        auto world = make_world();
        world->frame();
        EXPECT_EQ(world->get<platform::InputField>("LoginField_email").text, "miner@example.com");
        EXPECT_EQ(world->get<platform::InputField>("LoginField_password").text, "");
    }
    const std::vector<std::string> lines = log.lines();
    // Stands before the routed() check so that the password is looked for in whatever was
    // captured, on every build.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    }
    if (!game::GameLog::routed()) {
        return;  // this build discards the game log
    }
    // Each failure is expected once. The first world starts with no remembered login and so has no
    // reason to read the password, and the line must name the file concerned.
    for (const char* failure : {"the remembered password could not be stored: ",
                                "the remembered password could not be read: "}) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [failure](const std::string& line) {
                                    return line.starts_with(failure) &&
                                           line.find("secrets.json") != std::string::npos;
                                }),
                  1)
            << failure;
    }
}

// A missing userDataSaved differs from a stored 0: with 0 the start turns remember-me off, with no
// key it leaves the toggle alone.
TEST_F(TitleTest, NothingIsRestoredBeforeTheFirstLoginAttempt) {
    auto world = make_world();
    world->set_toggle("RememberToggle", true);
    world->frame();
    EXPECT_TRUE(world->get<platform::Toggle>("RememberToggle").is_on)
        << "left as the layout has it";
    EXPECT_EQ(world->get<platform::InputField>("LoginField_email").text, "");
}

}  // namespace
