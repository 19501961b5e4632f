/*
 * Turns the settings panel's buttons into actions that open outward pages or show and hide the
 * partner panel. A table pairs each link's operation name with a member of PageSettings, and
 * operations() makes one callback per pair beside the two for the panel. A link callback ends in
 * open_page(), which reads the address from the settings at the moment of the call and hands it to
 * the application.
 */
#include "game/screens/main/OutwardLinks.h"

#include <array>
#include <string>
#include <utility>

#include "game/models/GameLog.h"
#include "game/screenkit/SceneObjects.h"
#include "platform/Services.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"

namespace game {
namespace {

using platform::settings::PageSettings;

// Each outward link opens one page, a setting.
constexpr std::array<std::pair<const char*, std::string PageSettings::*>, 11> kOutwardLinks{{
    {"guide", &PageSettings::guide},
    {"telegram", &PageSettings::telegram},
    {"discord", &PageSettings::discord},
    {"twitter", &PageSettings::twitter},
    {"leave_a_review", &PageSettings::store},
    {"more_games", &PageSettings::maker_website},
    {"deposit_withdraw", &PageSettings::web_wallet},
    {"nftio", &PageSettings::nft_collection},
    {"click_delvora_collection", &PageSettings::nft_collection_short},
    {"brenlow_guide", &PageSettings::brenlow_guide},
    {"brenlow_website", &PageSettings::brenlow_website},
}};

}  // namespace

ScreenOperations OutwardLinks::operations() {
    ScreenOperations operations{
        {"show_brenlow", [this] { show_brenlow(); }},
        {"brenlow_close", [this] { brenlow_close(); }},
    };
    // `page = page` copies the member pointer into the callback, which has to work after the loop
    // is over. The callbacks also hold `this`, so this object must outlive the list it returns.
    for (const auto& [name, page] : kOutwardLinks) {
        operations.push_back({name, [this, page = page] { open_page(page); }});
    }
    return operations;
}

void OutwardLinks::open_page(std::string PageSettings::*page) {
    platform::Engine& engine = host_.behaviour().engine();
    if (engine.services().settings == nullptr) {
        GameLog::LogWarning("no settings: the page cannot be opened");
        return;
    }
    const std::string& address = engine.services().settings->pages.*page;
    if (!engine.application().open_url(address)) {
        GameLog::LogWarning("the page address is not one the browser may open: " + address);
    }
}

void OutwardLinks::show_brenlow() {
    set_panel_shown(host_.behaviour().engine(), "Canvas_Brenlow", true);
}

void OutwardLinks::brenlow_close() {
    set_panel_shown(host_.behaviour().engine(), "Canvas_Brenlow", false);
}

}  // namespace game
