// The main screen's panels, its loading overlay and its side of the web-call pattern.
#include <string>

#include "game/networking/NetworkingManager.h"
#include "game/screenkit/SceneObjects.h"
#include "game/screens/main/MainMenu.h"
#include "game/screens/main/MainPanels.h"
#include "game/screens/main/Rankings.h"
#include "platform/engine/Engine.h"

namespace game {

// --- panels ----------------------------------------------------------------------------------

void MainMenu::hideAll() {
    // showGem, showRecruit and showBoosts start here, so switching to one of those panels also
    // locks the purchase buttons and empties the referral text.
    lock_purchase_buttons(engine());
    close_info();
    hide_navigation_panels(engine());
    rankings_->hide_lists();
}

void MainMenu::showGem() {
    hideAll();
    set_panel_shown(engine(), "Canvas_Gem", true);
}

void MainMenu::showRecruit() {
    hideAll();
    // Runs while the panel is still down, so the player doesn't see the cards change after it
    // appears; showBoosts keeps the same order.
    characters_updated();
    set_panel_shown(engine(), "Canvas_Recruit", true);
}

void MainMenu::showBoosts() {
    hideAll();
    upgrades_updated();
    set_panel_shown(engine(), "Canvas_Boosts", true);
}

void MainMenu::close_info() {
    // The text is cleared as well as hidden, so the next opening doesn't start with the previous
    // referral.
    set_text(engine(), "info_referral", "");
    set_panel_shown(engine(), "Canvas_Info_View", false);
}

void MainMenu::show_info() {
    // A second press closes the panel again, whereas hide_info only ever closes it.
    toggle_panel(engine(), "Canvas_HowToPlay");
}

void MainMenu::hide_info() {
    set_panel_shown(engine(), "Canvas_HowToPlay", false);
}

void MainMenu::closeVPN() {
    set_panel_shown(engine(), "Canvas_VPN", false);
}

void MainMenu::close_been_warned_disconnected() {
    set_panel_shown(engine(), "Canvas_Disconnected", false);
}

void MainMenu::maintenance() {
    // Without a network manager the request is dropped silently.
    if (NetworkingManager* manager = network()) {
        manager->maintenance();
    }
}

void MainMenu::showLoading() {
    loading_.show();
}

void MainMenu::hideLoading() {
    loading_.hide();
}

// --- the web-service call pattern ------------------------------------------------------------

void MainMenu::retry(const std::string& name) {
    (void)web_.rerun(name);
}

void MainMenu::retry2(const std::string& name, const std::string& value) {
    (void)web_.rerun(name, value);
}

void MainMenu::checkConnection(const std::string& name) {
    // Reachability is tested once, at the call: when it fails no re-run is queued, so a routine
    // relying on this for its next attempt stops until something calls it again.
    if (web_.network_reachable()) {
        (void)web_.rerun(name);
    }
}

}  // namespace game
