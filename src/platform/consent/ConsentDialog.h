#pragma once

// The consent service's first layer, drawn in the engine's scene: a panel of its own above every
// screen (it survives scene loads while it is open) with a title, a short explanation and the two
// answers "Accept all" and "Reject all". Its buttons run the operations accept and reject of the
// ConsentDialog behaviour on the panel, which answer the service.

#include <string_view>

#include "platform/consent/ConsentSdk.h"
#include "platform/engine/Behaviour.h"

namespace platform {
class Engine;
}

namespace platform::consent {

class ConsentDialog final : public Behaviour {
  public:
    static constexpr std::string_view kTypeName = "ConsentDialog";
    static constexpr std::string_view kObjectName = "ConsentDialog";
    static constexpr std::string_view kAcceptButton = "ConsentDialog_Accept";
    static constexpr std::string_view kRejectButton = "ConsentDialog_Reject";
    static constexpr std::string_view kTitle = "Your privacy";
    static constexpr std::string_view kExplanation =
        "We and our advertising partners use your device's identifiers to show adverts, measure "
        "them and count installs. You can change your choice at any time in the settings.";

    explicit ConsentDialog(ConsentSdk& service);
    [[nodiscard]] std::string_view kind() const override { return kTypeName; }

  private:
    ConsentSdk& service_;
};

class EngineConsentPresenter final : public ConsentPresenter {
  public:
    explicit EngineConsentPresenter(Engine& engine) : engine_(engine) {}
    // The service whose answers the dialog's buttons give; set before the dialog is first shown.
    void set_service(ConsentSdk& service) { service_ = &service; }

    void show_dialog() override;
    void hide_dialog() override;

  private:
    Engine& engine_;
    ConsentSdk* service_ = nullptr;
};

}  // namespace platform::consent
