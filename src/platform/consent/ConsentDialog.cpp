/*
 * Builds the consent dialog out of engine objects and connects its two buttons to the consent
 * service. show_dialog() creates a full-size overlay carrying the ConsentDialog behaviour, then a
 * panel with texts and buttons inside it. A click is resolved by name to an operation of that
 * behaviour, which calls answer() on the service; the service in turn has the presenter hide the
 * dialog.
 */
#include "platform/consent/ConsentDialog.h"

#include <string>

#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Layout.h"

namespace platform::consent {
namespace {

constexpr int kSortOrder = 2000;  // above every screen and advert

// Creates a child object with a plain coloured image and returns it, so that the caller can hang
// further components or children on it.
GameObject& box(Engine& engine, std::string name, GameObject& parent, Vec2 size, Vec3 position,
                Color color) {
    GameObject& object = engine.create_object(std::move(name), &parent);
    object.transform().size = size;
    object.transform().position = position;
    object.add_component<Image>().color = color;
    return object;
}

void label(Engine& engine, std::string name, GameObject& parent, std::string_view text, Vec2 size,
           Vec3 position, int font_size, Color color) {
    GameObject& object = engine.create_object(std::move(name), &parent);
    object.transform().size = size;
    object.transform().position = position;
    auto& t = object.add_component<Text>();
    t.text = std::string{text};
    t.font_size = font_size;
    t.color = color;
}

void answer_button(Engine& engine, std::string_view name, GameObject& parent,
                   std::string_view caption, std::string_view operation, float x, Color color) {
    // The callers pass x as -200 and 200. At a width of 340 the buttons stand 400 apart, which
    // leaves a gap of 60 between them.
    GameObject& button = box(engine, std::string{name}, parent, {340, 110}, {x, -230, 0}, color);
    auto& b = button.add_component<Button>();
    // The target is found by strings: the operation must match a name added in the ConsentDialog
    // constructor, and the overlay must carry kObjectName while its buttons are in use. A changed
    // name would still compile.
    b.on_click = OperationBinding{std::string{ConsentDialog::kTypeName}, std::string{operation},
                                  std::string{ConsentDialog::kObjectName}};
    label(engine, std::string{name} + "_text", button, caption, {340, 110}, {}, 40,
          {255, 255, 255, 255});
}

}  // namespace

ConsentDialog::ConsentDialog(ConsentSdk& service) : service_(service) {
    // The result is dropped on purpose: answer() returns false when no dialog is open, so a late
    // second click changes nothing.
    add_operation("accept", [this] { (void)service_.answer(Choice::AcceptAll); });
    add_operation("reject", [this] { (void)service_.answer(Choice::RejectAll); });
}

void EngineConsentPresenter::show_dialog() {
    // Without a service the buttons would have nothing to answer, so nothing is drawn. An overlay
    // that already bears the name is left as it is, which keeps repeated calls from stacking
    // dialogs.
    if (service_ == nullptr || engine_.find(ConsentDialog::kObjectName) != nullptr) {
        return;
    }
    GameObject& overlay = engine_.create_object(std::string{ConsentDialog::kObjectName});
    engine_.dont_destroy_on_load(overlay);
    overlay.add_component<Canvas>().sort_order = kSortOrder;
    overlay.transform().size = {kReferenceWidth, kReferenceHeight};
    overlay.add_component<Image>().color = {0, 0, 0, 170};  // the screen behind is dimmed
    // The behaviour keeps a reference to the service, so the service must outlive the overlay.
    overlay.add_component<ConsentDialog>(*service_);
    GameObject& panel =
        box(engine_, "ConsentDialog_panel", overlay, {900, 720}, {0, 0, 0}, {28, 24, 46, 255});
    label(engine_, "ConsentDialog_title", panel, ConsentDialog::kTitle, {820, 90}, {0, 270, 0}, 56,
          {255, 184, 0, 255});
    label(engine_, "ConsentDialog_text", panel, ConsentDialog::kExplanation, {800, 330}, {0, 40, 0},
          34, {255, 255, 255, 255});
    answer_button(engine_, ConsentDialog::kRejectButton, panel, "Reject all", "reject", -200,
                  {90, 90, 110, 255});
    answer_button(engine_, ConsentDialog::kAcceptButton, panel, "Accept all", "accept", 200,
                  {98, 0, 250, 255});
}

// Does nothing when no dialog is found, so it may be called without one being open.
void EngineConsentPresenter::hide_dialog() {
    if (GameObject* overlay = engine_.find(ConsentDialog::kObjectName)) {
        // It goes at the end of the frame; under another name at once, so that a dialog opened
        // again in the same frame is a new one, not the one going away.
        overlay->set_name(std::string{ConsentDialog::kObjectName} + "_closed");
        engine_.destroy(*overlay);
    }
}

}  // namespace platform::consent
