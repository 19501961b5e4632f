// The shop and the pickaxes: MainMenu's purchase and equip operations, and its redraws, which it
// hands to Shop and PickaxeView.
#include <string>

#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screens/main/MainMenu.h"
#include "game/screens/main/Pickaxes.h"
#include "game/screens/main/Shop.h"
#include "platform/engine/Engine.h"

namespace game {
namespace {

// The one tier whose one-unit purchase leaves a trail in the log.
constexpr std::string_view kTracedTier = "c16";
constexpr int kPickaxeOperations = 28;  // axe_0 … axe_27

}  // namespace

void MainMenu::register_shop_operations() {
    for (const PurchaseTier& tier : purchase_tiers()) {
        for (PurchaseVariant variant : kPurchaseVariants) {
            add_operation(purchase_operation_name(tier, variant),
                          [this, &tier, variant] { buy(tier, variant); });
        }
    }
    add_operation("characters_updated", [this] { characters_updated(); });
    add_operation("upgrades_updated", [this] { upgrades_updated(); });
    add_operation("purchase_confirm", [this] { purchase_confirm(); });
    add_operation("purchase_cancel", [this] { purchase_cancel(); });
}

void MainMenu::register_pickaxe_operations() {
    for (int number = 0; number < kPickaxeOperations; ++number) {
        add_operation("axe_" + std::to_string(number), [this, number] { axe(number); });
    }
    add_operation("toggle_pickaxe_view", [this] { toggle_pickaxe_view(); });
    add_operation("axe_updated", [this] { axe_updated(); });
}

// --- the shop ---------------------------------------------------------------------------------

void MainMenu::write_catalogue_descriptions() {
    if (shop_) {
        shop_->write_descriptions();
    }
}

void MainMenu::characters_updated() {
    if (shop_) {
        shop_->characters_updated(Data::player, Data::price_increase);
    }
}

void MainMenu::upgrades_updated() {
    if (shop_) {
        shop_->upgrades_updated(Data::player, Data::price_increase);
    }
}

void MainMenu::update_characters_title(std::int32_t number, std::int32_t amount_owned,
                                       const std::string& name) {
    if (!shop_) {
        return;
    }
    // A missing element has been logged where it was looked up; the card simply ends there.
    (void)shop_->update_characters_title(number, amount_owned, name, Data::player,
                                         Data::price_increase);
}

void MainMenu::update_upgrades_title(std::int32_t number, std::int32_t amount_owned,
                                     const std::string& name, bool has_character) {
    if (!shop_) {
        return;
    }
    (void)shop_->update_upgrades_title(number, amount_owned, name, has_character, Data::player,
                                       Data::price_increase);
}

void MainMenu::buy(const PurchaseTier& tier, PurchaseVariant variant) {
    const bool traced = tier.code == kTracedTier && variant == PurchaseVariant::One;
    if (traced) {
        GameLog::LogMessage("buy_c16a");
    }
    // One purchase attempt per one-second duty, whether or not it sends anything.
    if (library_ == nullptr || library_->updating_on_server) {
        return;
    }
    if (traced) {
        GameLog::LogMessage("buy_c16a 2");
    }
    library_->updating_on_server = true;
    stamps_.fetch_update = engine().utc_now();
    const auto order = price_purchase(tier, variant, Data::player, Data::price_increase);
    if (!order) {
        return;  // not enough gems: nothing is sent and the balance stays
    }
    // Taken off at once so the display follows; the server's reply brings the real balance.
    Data::player.gems -= order->price;
    if (traced) {
        GameLog::LogMessage("buy_c16a 3");
    }
    NetworkingManager* manager = network();
    if (manager == nullptr) {
        return;
    }
    if (order->buy_all) {
        manager->buyAll(order->request, order->units);
    } else {
        manager->buy(order->request);
    }
}

void MainMenu::purchase_confirm() {
    set_panel_shown(engine(), "Canvas_Purchase_Confirmation", false);
}

void MainMenu::purchase_cancel() {
    set_panel_shown(engine(), "Canvas_Purchase_Confirmation", false);
}

// --- pickaxes ---------------------------------------------------------------------------------

void MainMenu::build_pickaxe_tables() {
    pickaxes_ = std::make_unique<PickaxeView>(engine());
}

void MainMenu::show_active_pickaxe() {
    if (pickaxes_) {
        pickaxes_->show_equipped(Data::player.p_active);
    }
}

void MainMenu::axe(std::int32_t number) {
    // Nothing changes here until the server's reply names the equipped pickaxe.
    if (NetworkingManager* manager = network()) {
        manager->axe(number);
    }
}

void MainMenu::toggle_pickaxe_view() {
    if (!panel_shown(engine(), "Canvas_Pickaxes")) {
        axe_updated();
        set_panel_shown(engine(), "Canvas_Pickaxes", true);
    } else {
        set_panel_shown(engine(), "Canvas_Pickaxes", false);
    }
}

void MainMenu::axe_updated() {
    if (pickaxes_ && library_ != nullptr) {
        pickaxes_->redraw(Data::player, library_->colors, engine().utc_now());
    }
}

}  // namespace game
