#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "game/effects/EffectBehaviours.h"
#include "game/effects/HitEffects.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/time/Clock.h"

namespace game::testing {

// The behaviour the effects' routines belong to, standing in for the screen controller.
class Host final : public platform::Behaviour {
  public:
    [[nodiscard]] std::string_view kind() const override { return "Host"; }
};

// A gem screen in miniature on a manual clock: the panel that shakes, the gem container with the
// gem, the pickaxe and the burst parent, the reward panel, and the controller's stand-in.
// The shipped templates (layouts/resources) are what the effects instantiate.
class EffectsScene {
  public:
    static constexpr double kFrame = 1.0 / 60.0;

    EffectsScene() : engine_(clock_, {.data_dir = DELVORA_SOURCE_DIR, .random_seed = 20240611}) {
        register_effect_behaviours(engine_.behaviour_types());
        canvas_main = &engine_.create_object("Canvas_Main");
        canvas_main->transform().position = {0.0f, 100.0f, 0.0f};
        canvas_gem = &engine_.create_object("Canvas_Gem", canvas_main);
        canvas_gem->transform().position = {12.0f, -7.0f, 3.0f};
        the_gem = &engine_.create_object("TheGem", canvas_gem);
        the_gem->transform().position = {0.0f, 80.0f, 0.0f};
        gem = &engine_.create_object("Gem", the_gem);
        pickaxe = &engine_.create_object("pickaxe", the_gem);
        pickaxe->transform().position = {200.0f, -10.0f, 0.0f};
        burst_parent = &engine_.create_object("BurstParent", the_gem);
        host = &engine_.create_object("Main Camera").add_component<Host>();
        // The first frame only starts the clock; from the second on frames last kFrame.
        engine_.step();
        frame();
    }

    // A HitEffects wired to the miniature scene the way the controller wires it.
    std::unique_ptr<HitEffects> make_effects() {
        auto effects = std::make_unique<HitEffects>(*host);
        effects->pickaxeRect = pickaxe;
        effects->gemTransform = gem;
        effects->shakeTarget = canvas_gem;
        effects->burstParent = burst_parent;
        effects->chargeBurstPrefab = std::string{HitEffects::kChargeBurstTemplate};
        effects->chargeBurstSmallPrefab = std::string{HitEffects::kChargeBurstSmallTemplate};
        effects->capture_shake_rest();
        return effects;
    }

    void frame(double seconds = kFrame) {
        clock_.advance(seconds);
        engine_.step();
    }
    void frames(int n, double seconds = kFrame) {
        for (int i = 0; i < n; ++i) {
            frame(seconds);
        }
    }

    [[nodiscard]] platform::Engine& engine() { return engine_; }

    platform::GameObject* canvas_main = nullptr;
    platform::GameObject* canvas_gem = nullptr;
    platform::GameObject* the_gem = nullptr;
    platform::GameObject* gem = nullptr;
    platform::GameObject* pickaxe = nullptr;
    platform::GameObject* burst_parent = nullptr;
    Host* host = nullptr;

  private:
    platform::ManualClock clock_;
    platform::Engine engine_;
};

}  // namespace game::testing
