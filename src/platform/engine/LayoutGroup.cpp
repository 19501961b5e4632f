/*
 * Keeps a column of child objects in place by recomputing their positions from scratch on each
 * update, so no state about the rows is held between frames.
 */
#include "platform/engine/LayoutGroup.h"

#include <nlohmann/json.hpp>

#include "platform/engine/GameObject.h"
#include "platform/engine/Layout.h"

namespace platform {

void VerticalLayoutGroup::configure(const nlohmann::json& fields) {
    spacing_ = fields.value("spacing", spacing_);
}

void VerticalLayoutGroup::arrange() {
    const float width = game_object().transform().size.x;
    float top = 0;
    for (const auto& child : game_object().children()) {
        // Skipped children take no space, so the rows below close up.
        if (!child->active_self() || child->destroy_pending()) {
            continue;
        }
        RectTransform& rect = child->transform();
        rect.anchor = {0.5f, 1.0f};
        rect.pivot = {0.5f, 1.0f};
        rect.position = {0.0f, -top, rect.position.z};
        rect.size.x = width;
        // With spacing 10, rows of height 100 and 50 land at y 0 and -110.
        top += rect.size.y * rect.scale.y + spacing_;
    }
}

void register_layout_group(BehaviourRegistry& registry) {
    registry.add<VerticalLayoutGroup>(std::string(VerticalLayoutGroup::kTypeName));
}

}  // namespace platform
