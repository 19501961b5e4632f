#pragma once

#include <chrono>

// The platform services the app wires into the engine, reached by game code through
// Engine::services(). Each is owned by the app (or a test) and borrowed here; a null member means
// the service is not available in this configuration.

namespace platform {

namespace settings {
struct Settings;
}
namespace storage {
class Preferences;
class SecretStore;
}  // namespace storage
namespace device {
class DeviceIdentity;
class NetworkReachability;
class Vibrator;
class Clipboard;
class AudioManager;
}  // namespace device
namespace http {
class WebClient;
}
namespace consent {
class ConsentSdk;
}
namespace attribution {
class AttributionService;
}
namespace ads {
class AdvertNetworks;
}

struct Services {
    const settings::Settings* settings = nullptr;
    storage::Preferences* preferences = nullptr;
    storage::SecretStore* secrets = nullptr;
    device::DeviceIdentity* device = nullptr;
    device::NetworkReachability* reachability = nullptr;
    device::Vibrator* vibrator = nullptr;
    device::Clipboard* clipboard = nullptr;
    device::AudioManager* audio = nullptr;
    http::WebClient* web = nullptr;
    consent::ConsentSdk* consent = nullptr;
    attribution::AttributionService* attribution = nullptr;
    ads::AdvertNetworks* adverts = nullptr;
    // How long a realtime connect waits for the server's handshake.
    std::chrono::milliseconds realtime_handshake_wait{10'000};
};

}  // namespace platform
