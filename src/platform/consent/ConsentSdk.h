#pragma once

// The consent-management service: asks the player for advertising consent in a first-layer
// dialog, keeps the choice in the stored preferences and gives the IAB TCF v2 core string
// (TcString.h) for it.
//
// Like the service it stands in for, it answers later, never inside the call: initialise(),
// get_tcf_data() and the dialog's dismissal queue their callback, and tick() (once a frame, on
// the main thread; attach() registers it) delivers what is queued. The dialog is drawn by a
// ConsentPresenter; answer() is the player's press of one of its two buttons.
//
// Stored preferences (kChoiceKey, kTcStringKey) survive restarts: once the player has answered,
// initialise() reports that nothing has to be collected, with the consents of that answer.

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Subscription.h"
#include "platform/time/Clock.h"

namespace platform {
class Engine;
namespace storage {
class Preferences;
}
}  // namespace platform

namespace platform::consent {

enum class Choice { AcceptAll, RejectAll };

// One consent of the player's answer: a purpose of the framework and whether it was given.
struct Consent {
    int purpose = 0;
    bool given = false;
};

struct ConsentStatus {
    bool must_collect = true;       // no answer has been stored yet
    std::vector<Consent> consents;  // the stored answer's consents (empty while none)
};

struct ConsentResponse {
    Choice choice = Choice::RejectAll;
    std::vector<Consent> consents;
};

struct TcfData {
    std::string tc_string;  // empty while the player has never answered
};

// Draws the first consent layer and takes it away.
class ConsentPresenter {
  public:
    virtual ~ConsentPresenter() = default;
    virtual void show_dialog() = 0;
    virtual void hide_dialog() = 0;
};

struct ConsentConfig {
    std::string config_id;  // the service's own configuration; "" = its default
    bool available = true;  // false: initialise() reports an error
    // The vendors (advert networks, attribution) whose consent an "accept all" records.
    std::vector<int> vendors = {1, 2, 3, 4, 5};
};

class ConsentSdk {
  public:
    static constexpr std::string_view kChoiceKey = "consent.choice";  // "accept_all" | "reject_all"
    static constexpr std::string_view kTcStringKey = "consent.tc_string";
    static constexpr int kPurposes = 11;

    // `preferences` and `presenter` may be null (no storage: the answer lasts the run; nothing
    // drawn: only answer() closes the dialog). Both must outlive the service.
    ConsentSdk(const Clock& clock, storage::Preferences* preferences, ConsentConfig config,
               ConsentPresenter* presenter = nullptr);
    ConsentSdk(const ConsentSdk&) = delete;
    ConsentSdk& operator=(const ConsentSdk&) = delete;

    using ReadyCallback = std::function<void(const ConsentStatus&)>;
    using ErrorCallback = std::function<void(const std::string& message)>;
    using DismissCallback = std::function<void(const ConsentResponse&)>;
    using TcfCallback = std::function<void(const TcfData&)>;

    // Every callback runs only while its owner's subscriptions are held: the service outlives the
    // screens that ask it.
    void initialise(Subscriptions& owner, ReadyCallback ready, ErrorCallback error);
    // Opens the dialog; `dismissed` hears the player's answer once. Asked while the dialog is
    // open, the dialog stays and the new callback replaces the old one.
    void show_first_layer(Subscriptions& owner, DismissCallback dismissed);
    void get_tcf_data(Subscriptions& owner, TcfCallback done);

    // The player's answer to the open dialog: stored, the dialog closed, the dismissal queued.
    // False (nothing changes) when no dialog is open.
    bool answer(Choice choice);
    [[nodiscard]] bool dialog_open() const { return dismissed_ != nullptr; }

    // The stored answer's string; empty while there is none.
    [[nodiscard]] std::string tc_string() const;
    // The stored answer ("accept_all" | "reject_all"); empty while there is none.
    [[nodiscard]] std::string choice() const;
    [[nodiscard]] std::size_t pending_callbacks() const { return queue_.size(); }

    // Delivers the callbacks queued before this call (those they queue wait for the next tick).
    void tick();
    // Ticks once a frame. The service must outlive the engine's frames.
    void attach(Engine& engine);

  private:
    // The callback wrapped to run only while `owner` holds; a null callback stays null.
    template <class Callback>
    [[nodiscard]] static Callback guarded(Subscriptions& owner, Callback callback) {
        if (!callback) {
            return callback;
        }
        return owner.guard(std::move(callback));
    }
    [[nodiscard]] std::vector<Consent> consents_of(Choice choice) const;
    [[nodiscard]] bool has_answer() const;
    [[nodiscard]] Choice stored_choice() const;
    std::string make_tc_string(Choice choice) const;

    const Clock& clock_;
    storage::Preferences* preferences_;
    ConsentConfig config_;
    ConsentPresenter* presenter_;
    // Without preferences the answer is kept here.
    std::string choice_;
    std::string tc_string_;
    DismissCallback dismissed_;
    std::deque<std::function<void()>> queue_;
};

// The stored text of a choice ("accept_all" | "reject_all").
[[nodiscard]] std::string_view to_string(Choice choice);

}  // namespace platform::consent
