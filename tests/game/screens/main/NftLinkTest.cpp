// The NFT wallet link against a scripted web service, and the prize popups on the main screen's
// clock.

#include <fstream>
#include <iterator>
#include <string>

#include "WalletWorld.h"
#include "game/screens/main/NftLink.h"
#include "game/screens/main/PrizePopups.h"
#include "game/screens/main/Wallet.h"
#include "game/screens/main/WalletRules.h"
#include "platform/engine/Components.h"

namespace game::testing {
namespace {

// Replies are scripted on service_ by script name, a request is started from a button or straight
// from nft_link(), and settle() lets it finish before panels, texts and Data::player are read. A
// reply is one line of "key:value" fields parted by "|". The popup tests need no web reply: they
// write winners into library_, let frames turn them into popups, and find those under the holder
// object. The address here is a full-length one, "0x" and 40 hex digits, used wherever a reply
// must be accepted.
constexpr const char* kApproved = "0xfeedfacefeedfacefeedfacefeedfacefeedface";

// Binary mode keeps the picture's bytes unchanged on every platform. A file that cannot be opened
// gives an empty string, not an error.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MainPrizes : public WalletScreenTest {
  protected:
    void SetUp() override {
        WalletScreenTest::SetUp();
        // The base set-up has to come first: first_snapshot() writes through library_, which is
        // null until the scene is loaded.
        first_snapshot();
    }
    // Popups come back in the order of the holder's children, which the burst test relies on. One
    // already marked for destruction can still hang under the holder, so it is left out and counts
    // as closed. The pointers own nothing and are good only while their popup lives.
    [[nodiscard]] std::vector<platform::GameObject*> popups() const {
        std::vector<platform::GameObject*> found;
        for (const auto& child : engine_.find("NFT_prize_holder")->children()) {
            if (child->name() == "NFT_prize" && !child->destroy_pending()) {
                found.push_back(child.get());
            }
        }
        return found;
    }
    // Index 0 is the title and index 1 the countdown, in the order the component search finds
    // them.
    static std::string popup_text(platform::GameObject& popup, std::size_t index) {
        return popup.get_components_in_children<platform::Text>().at(index)->text;
    }
};

TEST_F(MainPrizes, TheLinkButtonSendsOneRequestAndShowsTheCodeImage) {
    service_.set("zelto_request_verification.php",
                 "response:success|qrCode:" + server_.url("pictures/code.png") + "|enj_wallet:");
    service_.set_picture("code.png", file_bytes(DELVORA_SOURCE_DIR "/assets/Images/gem.png"));
    wallet().showOptions();
    ASSERT_EQ(press("Button_LinkNFT"), platform::Engine::PressResult::Pressed);
    // The second press comes before settle(), while the first request is still open, so the count
    // of 1 below shows that it sent nothing.
    press("Button_LinkNFT");
    settle();
    EXPECT_EQ(service_.count("zelto_request_verification.php"), 1u);
    EXPECT_TRUE(shown("Canvas_NFT_link"));
    EXPECT_FALSE(wallet().address_guard().held()) << "released when the request ends";
    const auto* qr = find_image(engine_, "Image_qr");
    // These two stop the test on failure because the lines after them read through the sprite and
    // its cut.
    ASSERT_NE(qr->sprite, nullptr);
    ASSERT_TRUE(qr->sprite->cut.has_value());
    // The picture (256 pixels square) is smaller than the 512-pixel cut: it is shown whole.
    EXPECT_EQ(qr->sprite->cut->width, qr->sprite->width);
    EXPECT_EQ(qr->sprite->cut->height, qr->sprite->height);
    EXPECT_EQ(qr->sprite->cut->pivot_x, 1.0f);
    EXPECT_EQ(qr->color, library_->colors.at("white"));

    // A picture that cannot be had leaves the image as it was.
    const auto before = qr->sprite;
    // No picture is set under gone.png, so the reply still says success and only the fetch of the
    // image fails. The sprite is compared by identity: the very same object must remain.
    service_.set("zelto_request_verification.php",
                 "response:success|qrCode:" + server_.url("pictures/gone.png") + "|enj_wallet:");
    nft_link().show_link_nft_wallet();
    settle();
    EXPECT_EQ(qr->sprite, before);
}

TEST_F(MainPrizes, AnAlreadyLinkedWalletIsShownOnItsPanel) {
    // With "exists" the address field is filled and the code field empty, so the linked panel
    // opens instead of the one with the code.
    service_.set("zelto_request_verification.php",
                 std::string("response:exists|qrCode:|enj_wallet:") + kApproved);
    nft_link().show_link_nft_wallet();
    settle();
    EXPECT_TRUE(shown("Canvas_NFT_linked"));
    EXPECT_EQ(text("linked_wallet_address2"), kApproved);
}

TEST_F(MainPrizes, ConfirmingWhileARequestRunsOnlyLogs) {
    LogCapture log;
    service_.set("zelto_request_verification.php", "response:failed|qrCode:|enj_wallet:");
    // Holding the service before the first call keeps that request open while the confirmation is
    // tried. Without it the request might already have ended and the confirmation would be a
    // legitimate one.
    service_.hold();
    nft_link().show_link_nft_wallet();
    nft_link().confirm_nft_wallet_linked();
    service_.release();
    settle();
    EXPECT_EQ(service_.count("zelto_confirm_verification.php"), 0u);
    if (GameLog::routed()) {  // builds without the development log discard it
        // At least one, not exactly one, so other errors logged during the test do no harm.
        EXPECT_GE(log.count("ERROR"), 1);
    }
}

TEST_F(MainPrizes, ConfirmationAnswers) {
    struct Case {
        const char* reply;
        const char* shown;
        const char* wallet_after;
    };
    // Kept in a variable that outlives the loop, because the last case stores only a pointer to
    // its characters.
    const std::string linked = std::string("response:success|enj_wallet:") + kApproved;
    // Success alone does not link a wallet: "0x12" is too short and "0x<b>1234567" holds
    // characters that are not hex digits, so both give the error text and keep the old wallet.
    // Only the last row changes it.
    const std::vector<Case> cases = {
        {"response:pending|enj_wallet:", kLinkPending.data(), "0xold00000"},
        {"response:wallet in use|enj_wallet:", kWalletInUse.data(), "0xold00000"},
        {"response:success|enj_wallet:0x12", kSomethingWentWrong.data(), "0xold00000"},
        {"response:success|enj_wallet:0x<b>1234567", kSomethingWentWrong.data(), "0xold00000"},
        {linked.c_str(), kApproved, kApproved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // All cases run in one scene, so the wallet and the transfer panel are put back each time;
        // otherwise a case could pass on what an earlier one left.
        Data::player.External_Wallet = "0xold00000";
        set_panel_shown(engine_, "Canvas_transfer", false);
        service_.set("zelto_confirm_verification.php", c.reply);
        nft_link().confirm_nft_wallet_linked();
        settle();
        EXPECT_EQ(text("linked_wallet_address"), c.shown);
        EXPECT_EQ(Data::player.External_Wallet, c.wallet_after);
        EXPECT_TRUE(shown("Canvas_NFT_link"));
        // Both sides of the inner comparison are pointers. It is true for the last row alone,
        // which holds kApproved itself, so the transfer panel must open only when the link
        // succeeded.
        EXPECT_EQ(panel_shown(engine_, "Canvas_transfer"), c.wallet_after == kApproved);
        EXPECT_FALSE(wallet().address_guard().held());
    }
}

TEST_F(MainPrizes, APrizePopupNamesThePrizeAndClosesItselfAtFiveSeconds) {
    // One prize has a display title of its own and the other is shown under its plain id. The
    // second round starts after the first popup has gone, so one popup is expected each time.
    for (const auto& [nft, title] : std::vector<std::pair<std::string, std::string>>{
             {"essence", "Multiverse Essence"}, {"goblin_crown", "goblin_crown"}}) {
        SCOPED_TRACE(nft);
        library_->nft_winner = nft;
        frame();
        EXPECT_TRUE(shown("Canvas_multiverse_popup"));
        ASSERT_EQ(popups().size(), 1u);
        platform::GameObject& popup = *popups().front();
        EXPECT_EQ(popup_text(popup, 0), title);
        EXPECT_EQ(popup_text(popup, 1), "closing in 5 secs");
        EXPECT_NE(popup.get_components_in_children<platform::Image>().at(2)->sprite, nullptr);
        // A frame past each mark: the popup starts its clock on the frame after it is made.
        run_for(3.9);
        EXPECT_EQ(popup_text(popup, 1), "closing in 2 secs");
        // In total 3.9, 4.1 and 5.1 seconds have run at the three checks: just short of the fourth
        // second, just past it, and past the fifth, when the popup is gone and its reference must
        // no longer be used.
        run_for(0.2);
        EXPECT_EQ(popup_text(popup, 1), "closing in 1 secs");
        ASSERT_EQ(popups().size(), 1u);
        run_for(1.0);
        EXPECT_TRUE(popups().empty());
        EXPECT_TRUE(shown("Canvas_multiverse_popup")) << "the layer stays until closed";
    }
    prizes().close_nft_display();
    EXPECT_FALSE(shown("Canvas_multiverse_popup"));
    EXPECT_NE(engine_.find("blankspacer"), nullptr);
}

TEST_F(MainPrizes, ATapClosesThePopupOnlyAfterTwoSeconds) {
    library_->nft_winner = "essence";
    frame();
    ASSERT_EQ(popups().size(), 1u);
    platform::GameObject* card = popups().front()->children().front().get();
    run_for(1.0);
    engine_.pointer(*card, platform::PointerEvent::Click);
    frame();
    EXPECT_EQ(popups().size(), 1u) << "not closable at 1 s";
    // 1.0, one frame of 0.05 and 1.5 make about 2.55 seconds: past the two-second mark and well
    // short of five, so the tap closed the popup and not its own countdown.
    run_for(1.5);
    engine_.pointer(*card, platform::PointerEvent::Click);
    frame();
    EXPECT_TRUE(popups().empty()) << "closed by a tap at 2.5 s";
}

TEST_F(MainPrizes, EveryPrizeOfABurstHasItsOwnPopup) {
    library_->nft_winner = "essence";
    // One current winner and two waiting, then a frame for each; the popups must appear in this
    // same order.
    library_->nft_winners_waiting = {"goblin_crown", "dragon_egg"};
    frame();
    frame();
    frame();
    const auto shown_popups = popups();
    ASSERT_EQ(shown_popups.size(), 3u);
    EXPECT_EQ(popup_text(*shown_popups[0], 0), "Multiverse Essence");
    EXPECT_EQ(popup_text(*shown_popups[1], 0), "goblin_crown");
    EXPECT_EQ(popup_text(*shown_popups[2], 0), "dragon_egg");
    // The popups may be up to two frames apart in age, 0.1 seconds. After 4.15 more seconds all of
    // them lie between the fourth and fifth second, so each reads 1 and none has closed, which
    // keeps the stored pointers valid.
    run_for(4.15);
    for (platform::GameObject* popup : shown_popups) {
        EXPECT_EQ(popup_text(*popup, 1), "closing in 1 secs") << "each counts down its own";
    }
    run_for(1.1);
    EXPECT_TRUE(popups().empty());
    prizes().close_nft_display();
}

}  // namespace
}  // namespace game::testing
