#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Behaviour.h"

namespace game {

// A short-lived hit mark: removes its object once `endDuration` seconds of game time have passed.
// The layout may set "endDuration" (and "startDuration", kept for the layout's sake but unused).
class HammerHit final : public platform::Behaviour {
  public:
    static constexpr std::string_view kTypeName = "HammerHit";
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }
    void configure(const nlohmann::json& fields) override;
    void update() override;

    float endDuration = 1.5f;
    float startDuration = 0.8f;
    float currentTime = 0.0f;
};

}  // namespace game
