#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Services.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/ads/AdvertPresenter.h"
#include "platform/attribution/AttributionSdk.h"
#include "platform/consent/ConsentDialog.h"
#include "platform/consent/ConsentSdk.h"
#include "platform/device/AudioManager.h"
#include "platform/device/Clipboard.h"
#include "platform/device/DeviceIdentity.h"
#include "platform/device/NetworkReachability.h"
#include "platform/device/Vibrator.h"
#include "platform/http/WebClient.h"
#include "platform/settings/Settings.h"
#include "platform/storage/Preferences.h"
#include "platform/storage/SecretStore.h"

namespace app {

// Owns the desktop's platform services, made from the settings, and lends them to the engine.
class PlatformServices {
  public:
    // Fails (error() not empty) when the user's data folder cannot be found or made.
    explicit PlatformServices(platform::settings::Settings settings);
    PlatformServices(const PlatformServices&) = delete;
    PlatformServices& operator=(const PlatformServices&) = delete;

    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] platform::Services& services() { return services_; }
    [[nodiscard]] platform::http::WebClient& web() { return *web_; }
    [[nodiscard]] const platform::settings::Settings& settings() const { return settings_; }
    [[nodiscard]] const std::filesystem::path& data_dir() const { return data_dir_; }

    // Makes the consent service, whose dialog is drawn in the engine's scene, and the
    // attribution service (its records appended to attribution.jsonl in the data folder), both on
    // the engine's clock; the consent service is ticked with the engine's frames.
    void attach_consent_and_attribution(platform::Engine& engine);
    // Makes the advert networks, which show their adverts in the engine's scene and play their
    // sound on `sound` (silent when null), and ticks them with the engine's frames.
    void attach_adverts(platform::Engine& engine, platform::ads::SoundOutput* sound);

  private:
    platform::settings::Settings settings_;
    std::filesystem::path data_dir_;
    std::string error_;
    std::unique_ptr<platform::storage::Preferences> preferences_;
    std::unique_ptr<platform::storage::SecretStore> secrets_;
    std::unique_ptr<platform::device::DeviceIdentity> device_;
    std::unique_ptr<platform::device::NetworkReachability> reachability_;
    std::unique_ptr<platform::device::Vibrator> vibrator_;
    std::unique_ptr<platform::device::Clipboard> clipboard_;
    std::unique_ptr<platform::device::AudioManager> audio_;
    std::unique_ptr<platform::http::WebClient> web_;
    std::unique_ptr<platform::consent::EngineConsentPresenter> consent_presenter_;
    std::unique_ptr<platform::consent::ConsentSdk> consent_;
    std::unique_ptr<platform::attribution::AttributionService> attribution_;
    std::unique_ptr<platform::ads::EnginePresenter> advert_presenter_;
    std::unique_ptr<platform::ads::AdvertNetworks> adverts_;
    platform::Services services_;
};

}  // namespace app
