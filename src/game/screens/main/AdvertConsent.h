#pragma once

// Advertising consent on the main screen. The consent service answers later, never inside a
// call: its TCF string is therefore handed to SceneAudio (the network that reads it) from inside
// the callback that brings it, so the network never receives an empty string read before the
// answer came. The service outlives the screen (its dialog stays across a scene change): every
// callback is given on behalf of the screen's subscriptions, so none runs once the screen has
// gone. The service's failures are swallowed here (the game runs on without a consent string).

#include <string>
#include <vector>

#include "game/screens/main/MainScreenHost.h"

namespace platform::consent {
class ConsentSdk;
struct Consent;
}  // namespace platform::consent

namespace game {

class AdvertConsent {
  public:
    explicit AdvertConsent(MainScreenHost& host) : host_(host) {}
    AdvertConsent(const AdvertConsent&) = delete;
    AdvertConsent& operator=(const AdvertConsent&) = delete;

    // The operations a layout or the driver may name.
    [[nodiscard]] ScreenOperations operations();

    void initCMP();         // the start asks the service; the dialog only when it must collect
    void showCMPoptions();  // the dialog again, whatever was answered before
    // Passes the current TCF string on to the advert networks; the consents are not read.
    void UpdateServices(const std::vector<platform::consent::Consent>& consents);
    void getTCFstring();  // asks for the TCF data and drops the answer
    // How often a TCF string has been handed to SceneAudio.
    [[nodiscard]] int consent_strings_handed() const { return consent_strings_handed_; }

  private:
    // The TCF data's callback: the string goes to SceneAudio as its consent string.
    void hand_consent_on(const std::string& tc_string);
    [[nodiscard]] platform::consent::ConsentSdk* service() const;

    MainScreenHost& host_;
    int consent_strings_handed_ = 0;
};

}  // namespace game
