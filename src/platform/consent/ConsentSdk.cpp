/*
 * Asks for, stores and reports the player's consent. An answer is kept as a choice word together
 * with a TC string, in the preferences when there are any and otherwise in members. initialise()
 * reports whether an answer is still needed, show_first_layer() opens the dialog, and answer()
 * stores the choice, closes the dialog and queues the response. Results reach the callers from
 * tick(), which attach() has the engine run as a frame service.
 */
#include "platform/consent/ConsentSdk.h"

#include <algorithm>
#include <utility>

#include "platform/consent/TcString.h"
#include "platform/engine/Engine.h"
#include "platform/storage/Preferences.h"

namespace platform::consent {
namespace {

// The stand-in's own registration with the framework.
constexpr int kCmpId = 2;
constexpr int kCmpVersion = 1;
constexpr int kVendorListVersion = 1;
// Purposes 3 to 6 may not rest on legitimate interest; the others may.
constexpr int kLegitimateInterestPurposes[] = {2, 7, 8, 9, 10, 11};

}  // namespace

// These words are what gets stored and later compared. Changing one would make answers stored
// under the old word count as not given.
std::string_view to_string(Choice choice) {
    return choice == Choice::AcceptAll ? "accept_all" : "reject_all";
}

ConsentSdk::ConsentSdk(const Clock& clock, storage::Preferences* preferences, ConsentConfig config,
                       ConsentPresenter* presenter)
    : clock_(clock), preferences_(preferences), config_(std::move(config)), presenter_(presenter) {}

// An empty or unknown stored word counts as no answer, so the player is asked again.
bool ConsentSdk::has_answer() const {
    const std::string choice =
        preferences_ != nullptr ? preferences_->get_string(kChoiceKey) : choice_;
    return choice == to_string(Choice::AcceptAll) || choice == to_string(Choice::RejectAll);
}

// Whatever is not the word for accepting reads as a rejection, including a missing answer. Callers
// therefore check has_answer() first.
Choice ConsentSdk::stored_choice() const {
    const std::string choice =
        preferences_ != nullptr ? preferences_->get_string(kChoiceKey) : choice_;
    return choice == to_string(Choice::AcceptAll) ? Choice::AcceptAll : Choice::RejectAll;
}

// The stored string is handed out only alongside a valid choice, so a leftover string without one
// is not reported.
std::string ConsentSdk::tc_string() const {
    if (!has_answer()) {
        return {};
    }
    return preferences_ != nullptr ? preferences_->get_string(kTcStringKey) : tc_string_;
}

std::string ConsentSdk::choice() const {
    return has_answer() ? std::string{to_string(stored_choice())} : std::string{};
}

std::vector<Consent> ConsentSdk::consents_of(Choice choice) const {
    std::vector<Consent> consents;
    for (int purpose = 1; purpose <= kPurposes; ++purpose) {
        consents.push_back({purpose, choice == Choice::AcceptAll});
    }
    return consents;
}

std::string ConsentSdk::make_tc_string(Choice choice) const {
    TcModel model;
    model.created = clock_.utc_now();
    // Both times come from one clock reading, so they are equal in each string made; an earlier
    // creation time is not carried over.
    model.last_updated = model.created;
    model.cmp_id = kCmpId;
    model.cmp_version = kCmpVersion;
    model.consent_screen = 1;
    model.vendor_list_version = kVendorListVersion;
    // A rejection skips this block and leaves purposes and vendors as TcModel initialises them.
    if (choice == Choice::AcceptAll) {
        for (int purpose = 1; purpose <= kPurposes; ++purpose) {
            // Purposes count from 1 and the bits from 0, so purpose 1 sets bit 0.
            model.purposes_consent.set(static_cast<std::size_t>(purpose - 1));
        }
        for (int purpose : kLegitimateInterestPurposes) {
            model.purposes_li_transparency.set(static_cast<std::size_t>(purpose - 1));
        }
        int max_vendor = 0;
        for (int vendor : config_.vendors) {
            max_vendor = std::max(max_vendor, vendor);
        }
        // The list is as long as the highest vendor id. Vendors 3 and 7 give seven entries with
        // indexes 2 and 6 set. An empty configuration gives an empty list, and ids below 1 are
        // passed over in the loop below.
        model.vendor_consents.assign(static_cast<std::size_t>(max_vendor), false);
        for (int vendor : config_.vendors) {
            if (vendor > 0) {
                model.vendor_consents[static_cast<std::size_t>(vendor - 1)] = true;
            }
        }
        model.vendor_legitimate_interests = model.vendor_consents;
    }
    return encode_tc_string(model);
}

void ConsentSdk::initialise(Subscriptions& owner, ReadyCallback ready, ErrorCallback error) {
    // The callbacks are tied to their owner before being queued, because the owner may be gone by
    // the time tick() runs them.
    ready = guarded(owner, std::move(ready));
    error = guarded(owner, std::move(error));
    if (!config_.available) {
        queue_.push_back([error = std::move(error)] {
            if (error) {
                error("the consent service is not available");
            }
        });
        return;
    }
    // The status is worked out now and travels with the queued callback. An answer given before
    // the next tick does not change what this caller is told.
    ConsentStatus status;
    status.must_collect = !has_answer();
    if (!status.must_collect) {
        status.consents = consents_of(stored_choice());
    }
    queue_.push_back([ready = std::move(ready), status = std::move(status)] {
        if (ready) {
            ready(status);
        }
    });
}

void ConsentSdk::show_first_layer(Subscriptions& owner, DismissCallback dismissed) {
    // Read before dismissed_ is replaced below. A call while the dialog is open swaps in the new
    // callback, which alone gets the answer, and does not show the dialog again.
    const bool was_open = dialog_open();
    // A null callback still opens the dialog; the answer then goes nowhere.
    dismissed_ = dismissed ? guarded(owner, std::move(dismissed)) : [](const ConsentResponse&) {};
    if (!was_open && presenter_ != nullptr) {
        presenter_->show_dialog();
    }
}

bool ConsentSdk::answer(Choice choice) {
    if (!dialog_open()) {
        return false;
    }
    // The string is made first, so that the choice and its matching string are stored together,
    // before the dialog is hidden and the response queued.
    const std::string tc = make_tc_string(choice);
    if (preferences_ != nullptr) {
        preferences_->set_string(kChoiceKey, to_string(choice));
        preferences_->set_string(kTcStringKey, tc);
        (void)preferences_->save();  // a failure is logged by the store and retried at its end
    } else {
        choice_ = std::string{to_string(choice)};
        tc_string_ = tc;
    }
    if (presenter_ != nullptr) {
        presenter_->hide_dialog();
    }
    ConsentResponse response{choice, consents_of(choice)};
    // Taking the callback out of dismissed_ means that one answer uses it up; the response is
    // delivered at the next tick, after the choice has been stored.
    queue_.push_back([dismissed = std::exchange(dismissed_, nullptr),
                      response = std::move(response)] { dismissed(response); });
    return true;
}

void ConsentSdk::get_tcf_data(Subscriptions& owner, TcfCallback done) {
    // The string is read when the callback runs, not when it is requested, so an answer given in
    // between is included.
    queue_.push_back([this, done = guarded(owner, std::move(done))] {
        if (done) {
            done(TcfData{tc_string()});
        }
    });
}

void ConsentSdk::tick() {
    // What the callbacks queue now waits for the next tick.
    std::deque<std::function<void()>> due;
    // Swapping with an empty queue also keeps the loop valid, since callbacks may push to queue_
    // while it runs.
    due.swap(queue_);
    for (auto& callback : due) {
        callback();
    }
}

void ConsentSdk::attach(Engine& engine) {
    // The service captures this object by pointer, so the object must stay alive for as long as
    // the engine runs its frame services.
    engine.add_frame_service([this] { tick(); });
}

}  // namespace platform::consent
