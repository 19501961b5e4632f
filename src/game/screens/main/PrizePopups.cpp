/*
 * Shows won NFT prizes as popups in one panel and clears them again. nft_winner_display() opens
 * the panel and adds one popup below the holder on each call, so several prizes gather there.
 * close_nft_display() empties the holder and hides the panel.
 */
#include "game/screens/main/PrizePopups.h"

#include <string>

#include "game/screenkit/SceneObjects.h"
#include "game/screens/main/WalletRules.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace game {
namespace {

constexpr std::string_view kPopupTemplate = "RewardPopup_multiverse";
constexpr std::string_view kPrizeHolder = "NFT_prize_holder";

}  // namespace

ScreenOperations PrizePopups::operations() {
    return {{"close_nft_display", [this] { close_nft_display(); }}};
}

void PrizePopups::nft_winner_display(const std::string& nft) {
    platform::Engine& engine = host_.behaviour().engine();
    set_panel_shown(engine, "Canvas_multiverse_popup", true);
    platform::GameObject* holder = find_object(engine, kPrizeHolder);
    if (holder == nullptr) {
        return;
    }
    platform::GameObject* popup = engine.instantiate(kPopupTemplate, holder);
    if (popup == nullptr) {
        return;
    }
    // The name must differ from "blankspacer", the child that close_nft_display() spares, or the
    // popup would survive the closing.
    popup->set_name("NFT_prize");
    popup->transform().scale = {1, 1, 1};
    popup->transform().position = {0, 0, 0};
    const auto images = popup->get_components_in_children<platform::Image>();
    // Images and texts are found by their order in the template: the third image is the prize
    // picture, the first two texts are the title and the closing note. With fewer of them, that
    // part is left as the template has it.
    if (images.size() >= 3) {
        // No picture of that name leaves the image empty; the texts still name the prize.
        images[2]->sprite = engine.resources().load_sprite("Images/" + nft);
    }
    const auto texts = popup->get_components_in_children<platform::Text>();
    if (texts.size() >= 2) {
        texts[0]->text = prize_title(nft);
        texts[1]->text = "closing in 5 secs";
    }
}

void PrizePopups::close_nft_display() {
    platform::Engine& engine = host_.behaviour().engine();
    if (platform::GameObject* holder = find_object(engine, kPrizeHolder)) {
        for (const auto& child : holder->children()) {
            if (child->name() != "blankspacer") {
                engine.destroy(*child);
            }
        }
    }
    set_panel_shown(engine, "Canvas_multiverse_popup", false);
}

}  // namespace game
