// Advertising consent and the install attribution of the main screen.
//
// The consent service answers later, never inside a call: its TCF string is therefore handed to
// SceneAudio (the network that reads it) from inside the callback that brings it, so the network
// never receives an empty string read before the answer came. The service's failures are swallowed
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

namespace {

// The service's callbacks may come after the screen has gone (the dialog outlives a scene
// change): they name the screen by its behaviour id and run only while it is still there.
template <class Argument, class Work>
std::function<void(const Argument&)> while_alive(MainMenu& menu, Work work) {
    return [&engine = menu.engine(), id = menu.id(), work](const Argument& argument) {
        if (auto* live = dynamic_cast<MainMenu*>(engine.behaviour_by_id(id))) {
            work(*live, argument);
        }
    };
}

void update_from_response(MainMenu& menu, const platform::consent::ConsentResponse& response) {
    menu.UpdateServices(response.consents);
}

}  // namespace

platform::consent::ConsentSdk* MainMenu::consent_service() {
    return engine().has_services() ? engine().services().consent : nullptr;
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
        while_alive<platform::consent::ConsentStatus>(
            *this,
            [service](MainMenu& menu, const platform::consent::ConsentStatus& status) {
                if (!status.must_collect) {
                    menu.UpdateServices(status.consents);
                    return;
                }
                service->show_first_layer(
                    while_alive<platform::consent::ConsentResponse>(menu, update_from_response));
            }),
        // An initialisation error is ignored: the networks keep whatever string they had.
        [](const std::string&) {});
}

void MainMenu::showCMPoptions() {
    if (platform::consent::ConsentSdk* service = consent_service()) {
        service->show_first_layer(
            while_alive<platform::consent::ConsentResponse>(*this, update_from_response));
    }
}

void MainMenu::UpdateServices(const std::vector<Consent>& /*consents*/) {
    platform::consent::ConsentSdk* service = consent_service();
    if (service == nullptr) {
        GameLog::LogMessage("Error the consent service is not available");
        return;
    }
    service->get_tcf_data(while_alive<platform::consent::TcfData>(
        *this, [](MainMenu& menu, const platform::consent::TcfData& data) {
            menu.hand_consent_on(data.tc_string);
        }));
}

void MainMenu::getTCFstring() {
    if (platform::consent::ConsentSdk* service = consent_service()) {
        service->get_tcf_data([](const platform::consent::TcfData&) {});
    }
}

void MainMenu::hand_consent_on(const std::string& tc_string) {
    platform::ads::AdvertNetworks* networks =
        engine().has_services() ? engine().services().adverts : nullptr;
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
