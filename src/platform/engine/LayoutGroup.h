#pragma once

#include <string_view>

#include "platform/engine/Behaviour.h"

namespace platform {

class BehaviourRegistry;

// Stacks the object's active children top-down inside its rectangle, `spacing` layout units
// apart, each as wide as the object and as high as it is, every frame. Rows placed under it
// anywhere (a template instantiated at local position 0) line up in child order; what falls below
// the object's rectangle is cut off where the front end draws it.
//
// Layout fields: "spacing".
class VerticalLayoutGroup final : public Behaviour {
  public:
    static constexpr std::string_view kTypeName = "VerticalLayoutGroup";
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }
    void configure(const nlohmann::json& fields) override;
    void update() override { arrange(); }
    // Places the children now.
    void arrange();

  private:
    float spacing_ = 0;
};

void register_layout_group(BehaviourRegistry& registry);

}  // namespace platform
