// Tapping the gem and the hit effects: MainMenu's side of the charge meter, the tap batch, the
// floating gem amount, and the effect operations it hands to HitEffects.
#include <string>

#include "game/effects/FloatingNumber.h"
#include "game/effects/HitEffects.h"
#include "game/models/Data.h"
#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/networking/NetworkingManager.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screens/main/MainMenu.h"
#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/text/NumberFormat.h"

namespace game {
namespace {

// Vibration lengths of the two kinds of tap, in milliseconds.
constexpr std::int32_t kLightVibration = 30;
constexpr std::int32_t kHeavyVibration = 90;
constexpr int kHeavyBursts = 4;

}  // namespace

void MainMenu::click() {
    if (meter_.tap(Data::player.clicks_remaining) == ChargeMeter::Tap::Light) {
        (void)Vibrate(kLightVibration);  // a device that cannot vibrate still plays the tap
        TriggerPickaxeHit(false);
        TriggerGemHitTilt(4);
        TriggerPunch(1.01f);
        TriggerShake(4);
        PlayChargeBurstSmall();
        return;
    }
    NetworkingManager* manager = network();
    // A batch that goes out postpones the next update request. One dropped because the link is
    // down does not: taps never reconnect, so a player who taps on would otherwise never have
    // the update request reconnect them, and every later batch would be lost too.
    if (manager != nullptr && manager->IsConnected()) {
        stamps_.fetch_update = engine().utc_now();
    }
    if (manager != nullptr) {
        manager->click();
    }
    click_recorded();
    (void)Vibrate(kHeavyVibration);
    TriggerPickaxeHit(true);
    for (int i = 0; i < kHeavyBursts; ++i) {
        PlayChargeBurst();
    }
    TriggerGemHitTilt(4);
    TriggerPunch(1.1f);
    TriggerShake(8);
}

void MainMenu::click_recorded() {
    if (miningObject != nullptr) {
        miningObject->set_active(false);
    }
    Player& player = Data::player;
    player.clicks_remaining = std::max(0, player.clicks_remaining - 1);
    (void)set_text(engine(), "click_remaining",
                   platform::text::format_int(player.clicks_remaining));

    // The server credits the gems; this is only its estimate, for the floating amount.
    double amount = player.per_click;
    GameLog::LogMessage("amount: " + platform::text::format_general(amount));
    if (rate_replaces_per_click(player.rate)) {
        amount = tap_base_amount(player.per_click, player.rate);
        GameLog::LogMessage("amount: " + platform::text::format_general(amount));
    }
    amount *= pickaxe_multiplier(tap_pickaxes_owned(player));
    GameLog::LogMessage("amount: " + platform::text::format_general(amount));
    // Under "TheGem" at a random point; it rises and goes on its own.
    (void)ShowTapParticle(engine(), platform::text::format_n0(amount));
}

void MainMenu::updateClicks() {
    if (library_ == nullptr) {
        return;
    }
    for (int light = 1; light <= kColouredChargeLights; ++light) {
        if (platform::Image* image = find_image(engine(), "charge" + std::to_string(light))) {
            image->color = library_->colors.at(charge_light_colour(light, meter_.clicks));
        }
    }
}

void MainMenu::update() {
    meter_.drain(time().time());
    updateClicks();
    if (!effects_->pickaxe_swinging()) {
        effects_->PickaxeIdleSway(time().unscaled_time());
    }
}

// --- the effects ------------------------------------------------------------------------------

bool MainMenu::Vibrate(std::int32_t milliseconds) {
    return effects_->Vibrate(milliseconds);
}

void MainMenu::TriggerPickaxeHit(bool heavyHit) {
    effects_->TriggerPickaxeHit(heavyHit);
}

void MainMenu::TriggerGemHitTilt(float amount) {
    effects_->TriggerGemHitTilt(amount);
}

void MainMenu::TriggerPunch(float strength) {
    effects_->TriggerPunch(strength);
}

void MainMenu::TriggerShake(float strength) {
    effects_->TriggerShake(strength);
}

void MainMenu::PlayChargeBurst() {
    effects_->PlayChargeBurst();
}

void MainMenu::PlayChargeBurstSmall() {
    effects_->PlayChargeBurstSmall();
}

void MainMenu::ShowRewardParticle(std::string_view label) {
    (void)game::ShowRewardParticle(engine(), label);
}

}  // namespace game
