/*
 * Carries the player's advertising consent from the consent service to SceneAudio through a chain
 * of callbacks. Initialisation leads either straight to UpdateServices or first through the
 * dialog, and reopening the dialog joins the same path. UpdateServices then asks for the TCF data,
 * and hand_consent_on passes its string on. Each step starts inside the answer to the one before,
 * so the string is not requested until the consents are settled.
 */
#include "game/screens/main/AdvertConsent.h"

#include <string>
#include <vector>

#include "game/models/GameLog.h"
#include "platform/Services.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/consent/ConsentSdk.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"

namespace game {

using platform::consent::Consent;

// Null when the engine has no consent service, so each caller tests the result before using it.
platform::consent::ConsentSdk* AdvertConsent::service() const {
    return host_.behaviour().engine().services().consent;
}

ScreenOperations AdvertConsent::operations() {
    return {
        {"initCMP", [this] { initCMP(); }},
        {"showCMPoptions", [this] { showCMPoptions(); }},
        {"getTCFstring", [this] { getTCFstring(); }},
    };
}

void AdvertConsent::initCMP() {
    platform::consent::ConsentSdk* consent = service();
    if (consent == nullptr) {
        return;
    }
    consent->initialise(
        host_.behaviour().subscriptions(),
        [this, consent](const platform::consent::ConsentStatus& status) {
            // When nothing must be collected, the consents already given go on without a dialog.
            // Otherwise the player is asked first, and the string is fetched after the response.
            if (!status.must_collect) {
                UpdateServices(status.consents);
                return;
            }
            consent->show_first_layer(
                host_.behaviour().subscriptions(),
                [this](const auto& response) { UpdateServices(response.consents); });
        },
        // An initialisation error is ignored: the networks keep whatever string they had.
        [](const std::string&) {});
}

void AdvertConsent::showCMPoptions() {
    if (platform::consent::ConsentSdk* consent = service()) {
        consent->show_first_layer(host_.behaviour().subscriptions(), [this](const auto& response) {
            UpdateServices(response.consents);
        });
    }
}

// The call itself is the signal that consents are settled; the list is unused because the networks
// need the encoded string, which the service supplies separately.
void AdvertConsent::UpdateServices(const std::vector<Consent>& /*consents*/) {
    platform::consent::ConsentSdk* consent = service();
    if (consent == nullptr) {
        GameLog::LogMessage("Error the consent service is not available");
        return;
    }
    consent->get_tcf_data(
        host_.behaviour().subscriptions(),
        [this](const platform::consent::TcfData& data) { hand_consent_on(data.tc_string); });
}

void AdvertConsent::getTCFstring() {
    if (platform::consent::ConsentSdk* consent = service()) {
        consent->get_tcf_data(host_.behaviour().subscriptions(),
                              [](const platform::consent::TcfData&) {});
    }
}

void AdvertConsent::hand_consent_on(const std::string& tc_string) {
    platform::ads::AdvertNetworks* networks = host_.behaviour().engine().services().adverts;
    // No advert networks and no SceneAudio both end as null here, so one check and one message
    // cover the two cases.
    platform::ads::SceneAudio* scene_audio =
        networks != nullptr ? networks->scene_audio() : nullptr;
    if (scene_audio == nullptr) {
        GameLog::LogMessage("Error SceneAudio is not available for the consent string");
        return;
    }
    scene_audio->set_consent_string(tc_string);
    // Counted after the hand-over, so an answer that found no SceneAudio does not raise the
    // number.
    ++consent_strings_handed_;
}

}  // namespace game
