/*
 * Sets up the blackboard object and gives access to its derived values. Creation runs in two
 * steps: awake keeps the object across scene loads or destroys a duplicate, then start fills the
 * colour table and connects the attribution service. The attribution calls do nothing when the
 * service or the settings are absent. Prizes form a queue whose head is nft_winner itself, which
 * take_nft_winner empties and refills.
 */
#include "game/models/Library.h"

#include <utility>

#include "platform/Services.h"
#include "platform/attribution/AttributionSdk.h"
#include "platform/engine/Engine.h"
#include "platform/settings/Settings.h"

namespace game {

Library* Library::instance(const platform::Engine& engine) {
    // The cast gives null both when nothing is found and when the behaviour found is of another
    // type, so callers have one case to check.
    return dynamic_cast<Library*>(engine.find_behaviour("Library"));
}

void Library::awake() {
    platform::Engine& eng = engine();
    eng.dont_destroy_on_load(game_object());
    // The engine lists behaviours in load order, so the first Library it finds is the one that
    // came first: the survivor.
    if (instance(eng) != this) {
        eng.destroy(game_object());
    }
}

void Library::start() {
    // A filled table means this step has already run. Running it again would make ColorTable::add
    // throw on the first repeated name, and would connect a second time.
    if (!colors.empty()) {
        return;
    }
    for (const auto& [name, color] : color_table()) {
        colors.add(std::string(name), color);
    }
    AttributionConnect();
}

namespace {

// The attribution instance of the configured key; null without the service or the settings.
platform::attribution::AttributionSdk* attribution(const platform::Engine& engine) {
    const platform::Services& services = engine.services();
    if (services.attribution == nullptr || services.settings == nullptr) {
        return nullptr;
    }
    return &services.attribution->instance(services.settings->attribution.api_key);
}

}  // namespace

void Library::AttributionConnect() {
    if (auto* sdk = attribution(engine())) {
        sdk->set_app_store_type(platform::attribution::AppStore::GooglePlay);
        sdk->connect();
    }
}

void Library::SetAttributionCustomUserId(const std::string& id) {
    if (auto* sdk = attribution(engine())) {
        // The id is set before connecting and before the event, so both happen with the player
        // already known to the SDK.
        sdk->set_customer_user_id(id);
        sdk->connect();
        sdk->send_event("login");
    }
}

std::string Library::take_nft_winner() {
    // The exchange leaves nft_winner empty, which is the state that means no prize. With "A" held
    // and "B", "C" waiting, the first call returns "A" and leaves "B"; the next two return "B" and
    // "C", and a fourth returns an empty text.
    std::string taken = std::exchange(nft_winner, std::string{});
    if (!nft_winners_waiting.empty()) {
        nft_winner = std::move(nft_winners_waiting.front());
        nft_winners_waiting.pop_front();
    }
    return taken;
}

std::string Library::email() const {
    auto it = strings.find("email");
    // Returns a copy, so the caller's text does not change when the entry is overwritten later.
    return it == strings.end() ? std::string{} : it->second;
}

const std::vector<Library::NamedColor>& Library::color_table() {
    // Built once, on the first call. Names must be unique, since start passes them to
    // ColorTable::add, which throws on a repeat; values may repeat, as "Rare" and "blue" do. The
    // names are views, so they must refer to text that outlives the table, such as these literals.
    static const std::vector<NamedColor> table = {
        {"blank", {0, 0, 0, 0}},
        {"half", {0, 0, 0, 128}},
        {"gold", {255, 150, 0, 255}},
        {"black", {0, 0, 0, 255}},
        {"blue", {0, 195, 255, 255}},
        {"light_green", {0, 255, 0, 255}},
        {"green", {4, 106, 4, 255}},
        {"orange", {255, 165, 0, 255}},
        {"purple", {161, 58, 251, 255}},
        {"button_light_purple", {67, 0, 169, 255}},
        {"button_purple", {98, 0, 250, 255}},
        {"red", {255, 0, 0, 255}},
        {"yellow", {255, 255, 0, 255}},
        {"white", {255, 255, 255, 255}},
        {"whitehalf", {255, 255, 255, 128}},
        {"blue_partial", {0, 0, 255, 87}},
        {"green_partial", {0, 255, 0, 87}},
        {"red_partial", {255, 0, 0, 87}},
        {"yellow_partial", {255, 255, 0, 87}},
        {"itemSlot", {253, 201, 35, 255}},
        {"theTic", {13, 166, 23, 255}},
        {"highlight", {0, 253, 152, 255}},
        {"fadeout", {0, 0, 0, 130}},
        {"chatGlobal", {251, 255, 105, 255}},
        {"chatNative", {58, 233, 66, 255}},
        {"chatParty", {21, 150, 238, 255}},
        {"chatWhisper", {255, 62, 157, 255}},
        {"chatSystem", {243, 42, 22, 255}},
        {"Common", {255, 255, 255, 255}},
        {"Uncommon", {4, 106, 4, 255}},
        {"Rare", {0, 195, 255, 255}},
        {"Epic", {161, 58, 251, 255}},
        {"Legendary", {255, 165, 0, 255}},
    };
    return table;
}

}  // namespace game
