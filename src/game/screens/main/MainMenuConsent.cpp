// Advertising consent and the install attribution of the main screen.
//
// The consent service answers later, never inside a call: its TCF string is therefore handed to
// SceneAudio (the network that reads it) from inside the callback that brings it, so the network
// never receives an empty string read before the answer came. The service outlives the screen
// (its dialog stays across a scene change): every callback is given on behalf of the screen's
// subscriptions, so none runs once the screen has gone. The service's failures are swallowed
// here (the game runs on without a consent string); the attribution is fire-and-forget.

#include <functional>
#include <string>
#include <vector>

#include "game/models/GameLog.h"
#include "game/models/Library.h"
#include "game/screens/main/MainMenu.h"
#include "platform/Services.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/consent/ConsentSdk.h"
#include "platform/engine/Engine.h"

namespace game {

using platform::consent::Consent;

platform::consent::ConsentSdk* MainMenu::consent_service() {
    return engine().services().consent;
}

void MainMenu::register_consent_operations() {
    const std::pair<const char*, void (MainMenu::*)()> operations[] = {
        {"initCMP", &MainMenu::initCMP},
        {"showCMPoptions", &MainMenu::showCMPoptions},
        {"getTCFstring", &MainMenu::getTCFstring},
    };
    add_operations(operations);
}

void MainMenu::initCMP() {
    platform::consent::ConsentSdk* service = consent_service();
    if (service == nullptr) {
        return;
    }
    service->initialise(
        subscriptions(),
        [this, service](const platform::consent::ConsentStatus& status) {
            if (!status.must_collect) {
                UpdateServices(status.consents);
                return;
            }
            service->show_first_layer(subscriptions(), [this](const auto& response) {
                UpdateServices(response.consents);
            });
        },
        // An initialisation error is ignored: the networks keep whatever string they had.
        [](const std::string&) {});
}

void MainMenu::showCMPoptions() {
    if (platform::consent::ConsentSdk* service = consent_service()) {
        service->show_first_layer(
            subscriptions(), [this](const auto& response) { UpdateServices(response.consents); });
    }
}

void MainMenu::UpdateServices(const std::vector<Consent>& /*consents*/) {
    platform::consent::ConsentSdk* service = consent_service();
    if (service == nullptr) {
        GameLog::LogMessage("Error the consent service is not available");
        return;
    }
    service->get_tcf_data(subscriptions(), [this](const platform::consent::TcfData& data) {
        hand_consent_on(data.tc_string);
    });
}

void MainMenu::getTCFstring() {
    if (platform::consent::ConsentSdk* service = consent_service()) {
        service->get_tcf_data(subscriptions(), [](const platform::consent::TcfData&) {});
    }
}

void MainMenu::hand_consent_on(const std::string& tc_string) {
    platform::ads::AdvertNetworks* networks = engine().services().adverts;
    platform::ads::SceneAudio* scene_audio =
        networks != nullptr ? networks->scene_audio() : nullptr;
    if (scene_audio == nullptr) {
        GameLog::LogMessage("Error SceneAudio is not available for the consent string");
        return;
    }
    scene_audio->set_consent_string(tc_string);
    ++consent_strings_handed_;
}

void MainMenu::set_attribution_user_id(const std::string& id) {
    library->SetAttributionCustomUserId(id);
}

}  // namespace game
