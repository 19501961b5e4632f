/*
 * Builds the platform services in two stages and gathers plain pointers to them in one table for
 * the engine. The constructor settles the data folder first, then makes the services that need no
 * engine, several of which keep their files in that folder. Consent, attribution and adverts need
 * a live engine, so they are made by the attach calls and their table entries are filled in only
 * then. This object owns every service, so it must outlive whoever uses the table.
 */
#include "app/PlatformServices.h"

#include "platform/engine/Engine.h"
#include "platform/storage/PrivateFile.h"
#include "platform/storage/UserDataDir.h"

namespace app {

// On any failure it returns early with error_ set, leaving the service pointers and the table
// empty. Check error() before calling web(), which dereferences its pointer, or either attach
// method. The parameter has been moved from by the time the body runs, so the body reads settings_
// only.
PlatformServices::PlatformServices(platform::settings::Settings settings)
    : settings_(std::move(settings)) {
    const auto dir = platform::storage::resolve_data_dir(settings_.data_dir);
    if (!dir) {
        error_ = "no data folder: set data_dir in the settings, or HOME";
        return;
    }
    // Stored before the folder is made, so that the error texts below can name it.
    data_dir_ = *dir;
    // Preferences, secrets and the device identifier live here: the folder is the user's alone.
    if (const auto made = platform::storage::ensure_private_directory(data_dir_); !made.ok()) {
        error_ = "cannot make the data folder " + data_dir_.string() + ": " + made.error();
        return;
    }
    // A folder made open to others (by hand, or by an old version) is made the user's again.
    if (const auto tightened = platform::storage::tighten_private_directory(data_dir_);
        !tightened.ok()) {
        error_ =
            "cannot make the data folder private " + data_dir_.string() + ": " + tightened.error();
        return;
    }
    // From here on the folder exists and is private, which must come before anything that may
    // write preferences or secrets into it.
    preferences_ = std::make_unique<platform::storage::Preferences>(data_dir_ / "preferences.json");
    secrets_ = platform::storage::make_secret_store(data_dir_);
    device_ = std::make_unique<platform::device::LocalDeviceIdentity>(
        data_dir_, platform::device::LocalDeviceIdentityOptions{
                       .unique_identifier_unavailable = settings_.device.device_id_unavailable});
    reachability_ = platform::device::make_network_reachability(
        platform::settings::forced_answer(settings_.device.network_reachable));
    vibrator_ = std::make_unique<platform::device::RecordingVibrator>();
    clipboard_ = std::make_unique<platform::device::InMemoryClipboard>();
    audio_ = std::make_unique<platform::device::SimulatedAudioManager>();
    web_ = std::make_unique<platform::http::WebClient>(
        platform::http::WebClientOptions{.ca_file = settings_.web.ca_file});

    // The table borrows: it points at the member settings_ and at objects held by the unique_ptrs,
    // so replacing one of those later would need its entry set again.
    services_.settings = &settings_;
    services_.preferences = preferences_.get();
    services_.secrets = secrets_.get();
    services_.device = device_.get();
    services_.reachability = reachability_.get();
    services_.vibrator = vibrator_.get();
    services_.clipboard = clipboard_.get();
    services_.audio = audio_.get();
    services_.web = web_.get();
}

// Needs a constructor that succeeded, since the consent service is given the preferences and the
// attribution file goes into the data folder.
void PlatformServices::attach_consent_and_attribution(platform::Engine& engine) {
    consent_presenter_ = std::make_unique<platform::consent::EngineConsentPresenter>(engine);
    consent_ = std::make_unique<platform::consent::ConsentSdk>(
        engine.clock(), preferences_.get(),
        platform::consent::ConsentConfig{.config_id = settings_.consent.config_id},
        consent_presenter_.get());
    // Presenter and service refer to each other, so one link has to be made late: the service gets
    // the presenter when built, and the presenter gets the service here, before frames can tick
    // it.
    consent_presenter_->set_service(*consent_);
    consent_->attach(engine);
    attribution_ = std::make_unique<platform::attribution::AttributionService>(
        engine.clock(), data_dir_ / "attribution.jsonl");
    services_.consent = consent_.get();
    services_.attribution = attribution_.get();
}

namespace {

// Copies the advert settings into the networks' own form. The two words are read leniently: any
// mode other than "scripted" means automatic, and an outcome word that is not known counts as
// Finished, so a misspelt setting raises no error.
platform::ads::AdvertNetworkConfig advert_config(const platform::settings::AdvertSettings& s) {
    platform::ads::AdvertNetworkConfig config;
    config.simulation.mode = s.network_mode == "scripted"
                                 ? platform::ads::SimulationMode::Scripted
                                 : platform::ads::SimulationMode::Automatic;
    config.simulation.available = s.available;
    config.simulation.load_seconds = s.load_seconds;
    config.simulation.fill_rate = s.fill_rate;
    config.simulation.play_seconds = s.play_seconds;
    config.simulation.outcome =
        platform::ads::outcome_from_word(s.outcome).value_or(platform::ads::Outcome::Finished);
    config.rectaudio_ad_unit = s.rectaudio_ad_unit;
    config.iconaudio_placement_id = s.iconaudio_placement_id;
    config.video_ad_unit = s.video_ad_unit;
    config.banner_ad_unit = s.banner_ad_unit;
    return config;
}

}  // namespace

// The presenter is made first because the networks take a plain pointer to it. In the class it is
// also declared before them, so it is destroyed after them.
void PlatformServices::attach_adverts(platform::Engine& engine, platform::ads::SoundOutput* sound) {
    advert_presenter_ = std::make_unique<platform::ads::EnginePresenter>(engine, sound);
    adverts_ = std::make_unique<platform::ads::AdvertNetworks>(advert_config(settings_.adverts),
                                                               advert_presenter_.get());
    adverts_->attach(engine);
    services_.adverts = adverts_.get();
}

}  // namespace app
