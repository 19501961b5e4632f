// The NFT wallet link (a verification request whose code image the player scans with the wallet
// application, then a confirmation) and the NFT prize popups.

#include <memory>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/screens/SceneObjects.h"
#include "game/screens/WebCalls.h"
#include "game/screens/WebReply.h"
#include "game/screens/main/MainMenu.h"
#include "game/screens/main/WalletRules.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/http/WebClient.h"
#include "platform/text/NumberFormat.h"

namespace game {
namespace {

using platform::http::Form;

// The code image is cut from its lower-left corner at this size; a smaller picture is shown whole.
constexpr int kCodeImageCut = 512;
constexpr std::string_view kPopupTemplate = "RewardPopup_multiverse";
constexpr std::string_view kPrizeHolder = "NFT_prize_holder";

}  // namespace

// Makes the parameterless handlers startable by name. request_verification returns a routine, so
// it is added to web_ instead, under the same string that verification_reply_arrived passes to
// checkConnection and retry; the two must stay equal.
void MainMenu::register_prize_operations() {
    const std::pair<const char*, void (MainMenu::*)()> operations[] = {
        {"show_link_nft_wallet", &MainMenu::show_link_nft_wallet},
        {"confirm_nft_wallet_linked", &MainMenu::confirm_nft_wallet_linked},
        {"hide_nft_link", &MainMenu::hide_nft_link},
        {"close_nft_display", &MainMenu::close_nft_display},
    };
    add_operations(operations);
    // The confirmation's failures start a new verification, with a new code image.
    web_.add("request_verification", [this] { return request_verification(); });
}

// Starts the first step of the link. button_deposit is shared with confirm_nft_wallet_linked, so
// while either step holds it, a press on the other is turned away as well.
void MainMenu::show_link_nft_wallet() {
    if (button_deposit) {
        return;
    }
    // Set before the routine starts, so that the routine's own guard, not this line, has the last
    // word on the flag.
    button_deposit = true;
    start_routine(request_verification());
}

void MainMenu::confirm_nft_wallet_linked() {
    if (button_deposit) {
        GameLog::LogMessage("ERROR");
        return;
    }
    button_deposit = true;
    GameLog::LogMessage("LETS GO");
    start_routine(confirm_verification());
}

// Hides both panels because either may be open: request_verification shows the first for a new
// link and the second for a wallet that is already linked.
void MainMenu::hide_nft_link() {
    set_panel_shown(engine(), "Canvas_NFT_link", false);
    set_panel_shown(engine(), "Canvas_NFT_linked", false);
}

// Both steps of the link answer the same way when nothing comes back: a lost connection is
// reported, an empty reply starts a new verification. An answer's records are kept in `data`.
bool MainMenu::verification_reply_arrived(const platform::http::Response& reply) {
    // Tested first, so that the body is only logged and split once the connection is known to have
    // worked.
    if (reply.connection_error()) {
        checkConnection("request_verification");
        return false;
    }
    GameLog::LogMessage(reply.body);
    if (!has_reply(reply)) {
        retry("request_verification");
        return false;
    }
    // Both callers read data.front() without a check after a true result, so true has to mean at
    // least one record.
    data = split_records(reply.body);
    return true;
}

// Posts the player's id and email and acts on the "response:" field: "success" brings a code image
// and the link panel, "exists" shows the wallet already linked, and any other value opens nothing.
platform::Routine MainMenu::request_verification() {
    GameLog::LogMessage("request_verification");
    // Declared ahead of the first co_return, so the early exits pass through the guard too and not
    // just the full run.
    const ReleasesOnEnd release(button_deposit);
    auto* client = web_.client();
    if (client == nullptr || library == nullptr) {
        co_return;
    }
    url = web_.script_url("zelto_request_verification.php");
    Form form{{"id", platform::text::format_int(Data::player.Id)}, {"email", library->email()}};
    const auto reply = co_await client->post(url, std::move(form));
    if (!verification_reply_arrived(reply)) {
        co_return;
    }
    // Refers into the member data, which the next reply overwrites. There is no co_await below
    // this point, so the fields are copied out before that can happen.
    const std::string& record = data.front();
    const std::string response = GetDataValue(record, "response:");
    const std::string qr_code = GetDataValue(record, "qrCode:");
    const std::string wallet = GetDataValue(record, "enj_wallet:");
    if (response == "success") {
        // Runs as a routine of its own: the address and the panel appear at once, and the picture
        // fills in when it arrives.
        start_routine(DownloadImage(qr_code));
        set_text(engine(), "linked_wallet_address", wallet);
        set_panel_shown(engine(), "Canvas_NFT_link", true);
    } else if (response == "exists") {
        set_text(engine(), "linked_wallet_address2", wallet);
        set_panel_shown(engine(), "Canvas_NFT_linked", true);
    }
}

// Takes the address by value because the caller's string is a local of request_verification, which
// may have ended while this download is still waiting.
platform::Routine MainMenu::DownloadImage(std::string address) {
    auto* client = web_.client();
    if (client == nullptr) {
        co_return;
    }
    const auto picture = co_await client->get_texture(address);
    // A failed download is only logged; Image_qr keeps the picture it had and the link panel stays
    // open.
    if (!picture.ok() || !picture.sprite) {
        spdlog::warn("code image: {}", picture.error);
        co_return;
    }
    platform::SpritePtr cut = platform::cut_sprite(
        picture.sprite, platform::Sprite::Cut{0, 0, kCodeImageCut, kCodeImageCut, 1.0f, 1.0f});
    if (cut == nullptr) {
        co_return;
    }
    // Looked up after the download, so no pointer to a scene object is held across the co_await.
    if (platform::Image* image = find_image(engine(), "Image_qr")) {
        image->sprite = std::move(cut);
        // Without a library the picture is still shown, in whatever colour the image already had.
        if (library != nullptr) {
            image->color = library->colors.at("white");
        }
    }
}

// Second step of the link: sends the same form as request_verification to another script and
// leaves the reading of the answer to decide_link_confirmation.
platform::Routine MainMenu::confirm_verification() {
    GameLog::LogMessage("confirm_verification");
    const ReleasesOnEnd release(button_deposit);
    auto* client = web_.client();
    if (client == nullptr || library == nullptr) {
        co_return;
    }
    url = web_.script_url("zelto_confirm_verification.php");
    Form form{{"id", platform::text::format_int(Data::player.Id)}, {"email", library->email()}};
    const auto reply = co_await client->post(url, std::move(form));
    if (!verification_reply_arrived(reply)) {
        co_return;
    }
    const std::string& record = data.front();
    const LinkConfirmation outcome = decide_link_confirmation(GetDataValue(record, "response:"),
                                                              GetDataValue(record, "enj_wallet:"));
    // linked_wallet is optional. When it is empty, the player's stored wallet is left untouched
    // and the transfer panel is not opened.
    if (outcome.linked_wallet) {
        Data::player.External_Wallet = *outcome.linked_wallet;
        set_panel_shown(engine(), "Canvas_transfer", true);
    }
    // Written for either outcome, so the link panel also tells the player when no wallet was
    // linked.
    set_text(engine(), "linked_wallet_address", outcome.shown);
    set_panel_shown(engine(), "Canvas_NFT_link", true);
}

// --- prize popups ----------------------------------------------------------------------------

void MainMenu::nft_winner_display(const std::string& nft) {
    // Opened before the look-ups below, so a missing holder or template still leaves the panel on
    // screen, without a prize in it.
    set_panel_shown(engine(), "Canvas_multiverse_popup", true);
    platform::GameObject* holder = find_object(engine(), kPrizeHolder);
    if (holder == nullptr) {
        return;
    }
    platform::GameObject* popup = engine().instantiate(kPopupTemplate, holder);
    if (popup == nullptr) {
        return;
    }
    // close_nft_display removes the holder's children by name, sparing only "blankspacer", so a
    // popup must never be given that name.
    popup->set_name("NFT_prize");
    popup->transform().scale = {1, 1, 1};
    popup->transform().position = {0, 0, 0};
    const auto images = popup->get_components_in_children<platform::Image>();
    // The picture is found by position: index 2 is the third image in the popup. Reordering the
    // template's images changes which one is filled, and a template with fewer than three is left
    // as it is.
    if (images.size() >= 3) {
        // No picture of that name leaves the image empty; the texts still name the prize.
        images[2]->sprite = engine().resources().load_sprite("Images/" + nft);
    }
    // Also found by position: the first text takes the title and the second the closing note, so
    // both must exist before either is written.
    const auto texts = popup->get_components_in_children<platform::Text>();
    if (texts.size() >= 2) {
        texts[0]->text = prize_title(nft);
        texts[1]->text = "closing in 5 secs";
    }
}

void MainMenu::close_nft_display() {
    if (platform::GameObject* holder = find_object(engine(), kPrizeHolder)) {
        for (const auto& child : holder->children()) {
            // The spacer belongs to the holder and stays; the other children go, however many
            // prizes were displayed since the last close.
            if (child->name() != "blankspacer") {
                engine().destroy(*child);
            }
        }
    }
    // Outside the holder check, so the panel closes even when the holder cannot be found.
    set_panel_shown(engine(), "Canvas_multiverse_popup", false);
}

}  // namespace game
