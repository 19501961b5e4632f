/*
 * Links a player's NFT wallet in two server calls. The first asks for a verification and opens
 * either the code panel, whose picture a separate routine fetches, or the already-linked panel.
 * The second asks whether the link was confirmed and stores the wallet if so. Both presses take
 * the same borrowed guard before starting their routine, and the routine gives it back when it
 * ends, so the two calls started by presses don't overlap.
 */
#include "game/screens/main/NftLink.h"

#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screenkit/WebCalls.h"
#include "game/screenkit/WebReply.h"
#include "game/screens/main/WalletRules.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/text/NumberFormat.h"

namespace game {
namespace {

using platform::http::Form;

// The code image is cut from its lower-left corner at this size; a smaller picture is shown whole.
constexpr int kCodeImageCut = 512;
// Both steps of the link: a failed one starts a new verification, with a new code image.
constexpr std::string_view kRequestRoutine = "request_verification";

}  // namespace

NftLink::NftLink(MainScreenHost& host, PressGuard& guard) : host_(host), guard_(guard) {
    // The name registered here is the one both posts pass, so it has to stay the same in all three
    // places. The lambda holds `this`, so the table must not run it after this object is gone.
    host_.web().add(std::string(kRequestRoutine), [this] { return request_verification(); });
}

ScreenOperations NftLink::operations() {
    return {
        {"show_link_nft_wallet", [this] { show_link_nft_wallet(); }},
        {"confirm_nft_wallet_linked", [this] { confirm_nft_wallet_linked(); }},
        {"hide_nft_link", [this] { hide_nft_link(); }},
    };
}

void NftLink::show_link_nft_wallet() {
    if (!guard_.take()) {
        return;
    }
    host_.behaviour().start_routine(request_verification());
}

void NftLink::confirm_nft_wallet_linked() {
    // The guard is also held while a verification request or the deposit address is under way, so
    // a press during either is only logged.
    if (!guard_.take()) {
        GameLog::LogMessage("ERROR");
        return;
    }
    GameLog::LogMessage("LETS GO");
    host_.behaviour().start_routine(confirm_verification());
}

// Only the panels close. A request already in flight goes on, and its reply can show a panel
// again.
void NftLink::hide_nft_link() {
    const platform::Engine& engine = host_.behaviour().engine();
    set_panel_shown(engine, "Canvas_NFT_link", false);
    set_panel_shown(engine, "Canvas_NFT_linked", false);
}

platform::Routine NftLink::request_verification() {
    GameLog::LogMessage("request_verification");
    // Declared ahead of the first co_return so that the missing-library and failed-reply exits
    // release the guard too. It lives in the coroutine frame, so the guard stays held across the
    // co_await.
    const ReleasesOnEnd release(guard_);
    const Library* library = host_.library();
    if (library == nullptr) {
        co_return;
    }
    Form form{{"id", platform::text::format_int(Data::player.Id)}, {"email", library->email()}};
    auto call = host_.web().post(std::string(kRequestRoutine), "zelto_request_verification.php",
                                 std::move(form));
    const WebResult result = co_await call;
    // A failed call leaves the panels as they were; the first record is read only past this check.
    if (!result) {
        co_return;
    }
    const std::string& record = result.records.front();
    const std::string response = GetDataValue(record, "response:");
    const std::string wallet = GetDataValue(record, "enj_wallet:");
    const platform::Engine& engine = host_.behaviour().engine();
    if (response == "success") {
        // Started as its own routine and not awaited, so the panel opens and the guard is released
        // without waiting for the picture. Any response other than "success" or "exists" changes
        // nothing on screen.
        host_.behaviour().start_routine(DownloadImage(GetDataValue(record, "qrCode:")));
        set_text(engine, "linked_wallet_address", wallet);
        set_panel_shown(engine, "Canvas_NFT_link", true);
    } else if (response == "exists") {
        set_text(engine, "linked_wallet_address2", wallet);
        set_panel_shown(engine, "Canvas_NFT_linked", true);
    }
}

// The address is taken by value because the caller passes a temporary, which a reference would
// outlive once the routine suspends.
platform::Routine NftLink::DownloadImage(std::string address) {
    auto download = host_.web().picture(std::move(address));
    const platform::http::PictureResponse picture = co_await download;
    if (!picture.ok() || !picture.sprite) {
        spdlog::warn("code image: {}", picture.error);
        co_return;
    }
    platform::SpritePtr cut = platform::cut_sprite(
        picture.sprite, platform::Sprite::Cut{0, 0, kCodeImageCut, kCodeImageCut, 1.0f, 1.0f});
    // When the download or the cut fails, the image keeps the sprite it had.
    if (cut == nullptr) {
        co_return;
    }
    if (platform::Image* image = find_image(host_.behaviour().engine(), "Image_qr")) {
        image->sprite = std::move(cut);
        if (const Library* library = host_.library()) {
            image->color = library->colors.at("white");
        }
    }
}

platform::Routine NftLink::confirm_verification() {
    GameLog::LogMessage("confirm_verification");
    const ReleasesOnEnd release(guard_);
    const Library* library = host_.library();
    if (library == nullptr) {
        co_return;
    }
    Form form{{"id", platform::text::format_int(Data::player.Id)}, {"email", library->email()}};
    auto call = host_.web().post(std::string(kRequestRoutine), "zelto_confirm_verification.php",
                                 std::move(form));
    const WebResult result = co_await call;
    if (!result) {
        co_return;
    }
    const std::string& record = result.records.front();
    const LinkConfirmation outcome = decide_link_confirmation(GetDataValue(record, "response:"),
                                                              GetDataValue(record, "enj_wallet:"));
    const platform::Engine& engine = host_.behaviour().engine();
    // Withdrawals send External_Wallet as their destination, so it is replaced only when the
    // decision carries a wallet; otherwise the earlier one stays.
    if (outcome.linked_wallet) {
        Data::player.External_Wallet = *outcome.linked_wallet;
        set_panel_shown(engine, "Canvas_transfer", true);
    }
    // Written whether or not a wallet was linked, so the player reads the outcome on the same
    // panel that showed the code.
    set_text(engine, "linked_wallet_address", outcome.shown);
    set_panel_shown(engine, "Canvas_NFT_link", true);
}

}  // namespace game
