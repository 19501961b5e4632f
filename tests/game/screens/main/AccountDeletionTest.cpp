// Account deletion and the outward links of the settings panel, against a scripted web service.

#include <filesystem>
#include <string>
#include <vector>

#include "WalletWorld.h"
#include "game/models/GameLog.h"
#include "game/screenkit/RememberedLogin.h"
#include "game/screens/main/AccountDeletion.h"
#include "game/screens/main/Wallet.h"
#include "platform/engine/Components.h"
#include "support/LogCapture.h"

namespace game::testing {
namespace {

// Spelled out here, unlike the other panel texts, which are read from AccountDeletion, so a change
// of this wording fails the tests. It belongs to a refused password check; a game server out of
// reach shows kAccountNotDeletedText instead.
constexpr const char* kFailure =
    "Account delete failed, incorrect password, this session has been terminated";

class MainAccount : public WalletScreenTest {
  protected:
    void SetUp() override {
        WalletScreenTest::SetUp();
        first_snapshot();
    }
    platform::InputField& password_field() {
        return *engine_.find("delete_input_field")->get_component<platform::InputField>();
    }
    // The settings panel, its deletion button, the password typed and confirmed.
    void confirm_with(const std::string& password) {
        wallet().showOptions();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's own
        // checks still run afterwards and may fail as a consequence.
        ASSERT_EQ(press("Button_DeleteAccount"), platform::Engine::PressResult::Pressed);
        ASSERT_TRUE(shown("Canvas_ConfirmDeleteAccount"));
        password_field().text = password;
        ASSERT_EQ(press("Button_ConfirmDelete"), platform::Engine::PressResult::Pressed);
        // Checked before settle(): the confirmation panel has to close on the press itself,
        // without waiting for the web service's answer.
        EXPECT_FALSE(shown("Canvas_ConfirmDeleteAccount"));
        settle();
    }
};

// Only the outer spaces go: "  pick axe " is sent as "pick axe", with the inner one kept. An empty
// password is not stopped on the client; it is sent as an empty field.
TEST_F(MainAccount, ThePasswordCheckSendsTheStrippedPasswordAndClearsTheField) {
    for (const auto& [typed, sent] :
         std::vector<std::pair<std::string, std::string>>{{"  pick axe ", "pick axe"}, {"", ""}}) {
        SCOPED_TRACE(typed);
        service_.set("passwordcheck.php", "failed");
        // The service keeps the forms of earlier rounds, so each round compares with its own
        // starting count and reads the newest form with back().
        const std::size_t before = service_.count("passwordcheck.php");
        confirm_with(typed);
        const auto forms = service_.forms("passwordcheck.php");
        ASSERT_EQ(forms.size(), before + 1);
        EXPECT_EQ(forms.back().field("email"), "miner@example.com");
        EXPECT_EQ(forms.back().field("sessiontime"), "S-1");
        EXPECT_EQ(forms.back().field("password"), sent);
        EXPECT_EQ(password_field().text, "");
    }
}

// The answer is compared exactly: a capital letter or a trailing space is enough to make it a
// failure. Such an answer keeps the player on the main screen and asks nothing of the game server.
TEST_F(MainAccount, EveryAnswerButSuccessIsAFailure) {
    for (const char* answer : {"failed", "Success", "", "success "}) {
        SCOPED_TRACE(answer);
        // The panel is still up from the previous answer; unless it is hidden first, the check
        // that it is shown would pass without the new answer having done anything.
        set_panel_shown(engine_, "Canvas_AccountDeleted", false);
        service_.set("passwordcheck.php", answer);
        confirm_with("pw");
        EXPECT_TRUE(shown("Canvas_AccountDeleted"));
        EXPECT_EQ(text("account_deletion_text"), kFailure);
        EXPECT_EQ(text("Canvas_AccountDeleted_title"), AccountDeletion::kAccountNotDeletedTitle);
        EXPECT_EQ(link_->count(Tag::DELETE_ACCOUNT), 0);
        EXPECT_EQ(engine_.scene_name(), "Main");
    }
}

TEST_F(MainAccount, ASessionErrorLeadsBackToTheTitleScreen) {
    service_.set("passwordcheck.php", "sessionerror");
    confirm_with("pw");
    frame();
    EXPECT_EQ(engine_.scene_name(), "Titlescreen");
    EXPECT_EQ(link_->count(Tag::DELETE_ACCOUNT), 0);
}

// Deletion takes two steps. The web service's "success" only causes one DELETE_ACCOUNT message on
// the link; the panel waits for the account_delete flag, which the tests further down set by hand.
TEST_F(MainAccount, TheRightPasswordAsksTheGameServerToDelete) {
    service_.set("passwordcheck.php", "success");
    confirm_with("pw");
    EXPECT_EQ(link_->count(Tag::DELETE_ACCOUNT), 1);
    EXPECT_FALSE(shown("Canvas_AccountDeleted")) << "the game server's answer shows the panel";
}

TEST_F(MainAccount, AGameServerOutOfReachIsSaid) {
    service_.set("passwordcheck.php", "success");
    // Both settings are needed: the link is down, and an attempt to connect again fails too, so
    // the message has no way out.
    link_->link_state = RecordingLink::State::Disconnected;
    link_->connect_succeeds = false;
    confirm_with("pw");
    EXPECT_EQ(link_->count(Tag::DELETE_ACCOUNT), 0);
    EXPECT_TRUE(shown("Canvas_AccountDeleted"));
    EXPECT_EQ(text("account_deletion_text"), AccountDeletion::kAccountNotDeletedText);
    EXPECT_EQ(text("Canvas_AccountDeleted_title"), AccountDeletion::kAccountNotDeletedTitle);
    // A change of scene may only show after another frame, as in the session error test, so one is
    // run before checking that the player stayed.
    frame();
    EXPECT_EQ(engine_.scene_name(), "Main") << "not sent away";
}

TEST_F(MainAccount, TheDeletedPanelIsHeldUpAndNothingMoreIsSent) {
    // A remembered login is stored first, so that the checks below can see it being erased: the
    // e-mail key is gone, the saved flag reads 0 and the password has no entry.
    preferences_.set_int(kUserDataSaved, 1);
    preferences_.set_string(kSavedEmail, "miner@example.com");
    ASSERT_TRUE(secrets_.set(kSavedPassword, "pw").ok());
    library_->account_delete = true;  // the game server's answer
    frame();
    EXPECT_TRUE(shown("Canvas_AccountDeleted"));
    EXPECT_EQ(text("account_deletion_text"), AccountDeletion::kAccountDeletedText);
    EXPECT_EQ(text("Canvas_AccountDeleted_title"), AccountDeletion::kAccountDeletedTitle);
    EXPECT_FALSE(preferences_.has_key(kSavedEmail));
    EXPECT_EQ(preferences_.get_int(kUserDataSaved), 0);
    // value() holding nullopt means that the read itself succeeded and found no password, which is
    // different from a read that failed.
    EXPECT_EQ(secrets_.get(kSavedPassword).value(), std::nullopt);

    const std::size_t sent = link_->sent.size();
    set_panel_shown(engine_, "Canvas_AccountDeleted", false);
    frame();
    EXPECT_TRUE(shown("Canvas_AccountDeleted")) << "hiding it by hand does not last";
    run_for(70);  // pings, the update request: none goes out
    EXPECT_EQ(link_->sent.size(), sent);

    // The press itself clears the flag, before any frame runs. While the flag is set, a frame
    // raises the panel again, as the check after hiding it by hand shows.
    ASSERT_EQ(press("Canvas_AccountDeleted_back"), platform::Engine::PressResult::Pressed);
    EXPECT_FALSE(library_->account_delete) << "the next login does not meet the panel";
    frame();
    EXPECT_EQ(engine_.scene_name(), "Titlescreen");
}

// Protected storage that cannot be written (a folder where its file should be): the deletion still
// forgets the remembered e-mail, and the game log says why the password could not be erased.
TEST_F(MainAccount, APasswordThatCannotBeErasedIsLoggedAndTheDeletionGoesOn) {
    preferences_.set_int(kUserDataSaved, 1);
    preferences_.set_string(kSavedEmail, "miner@example.com");
    std::filesystem::create_directory(storage_dir_.path() / "secrets.json");
    platform::testing::LogCapture log;
    library_->account_delete = true;
    frame();
    EXPECT_TRUE(shown("Canvas_AccountDeleted"));
    EXPECT_FALSE(preferences_.has_key(kSavedEmail));
    EXPECT_EQ(preferences_.get_int(kUserDataSaved), 0);
    // The message can only be counted when the game log is routed to where the capture listens;
    // the checks above hold either way.
    if (GameLog::routed()) {
        EXPECT_EQ(log.count("the remembered password could not be erased: "), 1);
    }
}

TEST_F(MainAccount, AConnectionErrorChecksTheSamePasswordAgain) {
    const int port = delvora_test::refused_port();
    ASSERT_GT(port, 0);
    const std::string reachable = settings_.web.base_url;
    settings_.web.base_url = "http://127.0.0.1:" + std::to_string(port) + "/";
    // The answer is ready from the start, so only the unreachable address holds the check back;
    // the count of 0 after 2.5 seconds shows that no form got through.
    service_.set("passwordcheck.php", "failed");
    confirm_with(" pw ");
    run_for(2.5);
    EXPECT_EQ(service_.count("passwordcheck.php"), 0u);
    EXPECT_FALSE(shown("Canvas_AccountDeleted")) << "a connection error shows nothing";
    // Nothing is pressed again after this: the repeated check picks up the restored address by
    // itself. The input field was cleared when the password was confirmed, so the password has to
    // be kept with the waiting check, already stripped from " pw " to "pw".
    settings_.web.base_url = reachable;  // the service comes back
    run_for(1.5);
    settle();
    ASSERT_EQ(service_.count("passwordcheck.php"), 1u);
    EXPECT_EQ(service_.forms("passwordcheck.php").front().field("password"), "pw");
    EXPECT_EQ(text("account_deletion_text"), kFailure);
}

// Opened addresses pile up in a list, so back() is the page of the button just pressed.
TEST_F(MainAccount, EveryOutwardLinkOpensItsPage) {
    const auto& pages = settings_.pages;
    const std::vector<std::pair<const char*, std::string>> settings_links = {
        {"Button_Guide", pages.guide},
        {"Button_Discord", pages.discord},
        {"Button_Telegram", pages.telegram},
        {"Button_Twitter", pages.twitter},
        {"Button_Review", pages.store},
        {"Button_MoreGames", pages.maker_website},
        {"Button_Wallet", pages.web_wallet},
        {"Button_NFTio", pages.nft_collection},
        {"Button_Collection", pages.nft_collection_short},
    };
    wallet().showOptions();
    for (const auto& [button, page] : settings_links) {
        ASSERT_EQ(press(button), platform::Engine::PressResult::Pressed) << button;
        EXPECT_EQ(engine_.application().opened_urls().back(), page) << button;
    }
    ASSERT_EQ(press("Button_Brenlow"), platform::Engine::PressResult::Pressed);
    EXPECT_TRUE(shown("Canvas_Brenlow"));
    for (const auto& [button, page] : std::vector<std::pair<const char*, std::string>>{
             {"Button_BrenlowGuide", pages.brenlow_guide},
             {"Button_BrenlowWebsite", pages.brenlow_website}}) {
        ASSERT_EQ(press(button), platform::Engine::PressResult::Pressed) << button;
        EXPECT_EQ(engine_.application().opened_urls().back(), page) << button;
    }
    ASSERT_EQ(press("Canvas_Brenlow_close"), platform::Engine::PressResult::Pressed);
    EXPECT_FALSE(shown("Canvas_Brenlow"));
    // Nine settings links and two from the inner panel make 11 pages; the buttons that open and
    // close that panel must add none.
    EXPECT_EQ(engine_.application().opened_urls().size(), settings_links.size() + 2);
}

}  // namespace
}  // namespace game::testing
