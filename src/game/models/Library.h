#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/models/ColorTable.h"
#include "platform/engine/Behaviour.h"

namespace platform {
class Engine;
}

namespace game {

// The blackboard: a component on the scene object "Library", which survives scene loads.
// Network handlers store what arrived here (and in Player and Data) and raise a flag; the screens
// poll the flags in their fixed step, clear them first and then act. A non-empty nft_winner is the
// one signal carried by a value instead of a flag.
//
// There is one live Library per engine: a later one (a scene that brings its own "Library")
// destroys its object as soon as it is created.
class Library final : public platform::Behaviour {
  public:
    static constexpr std::string_view kObjectName = "Library";

    [[nodiscard]] std::string_view kind() const override { return "Library"; }

    // The live blackboard of the engine, or null before the object "Library" exists.
    [[nodiscard]] static Library* instance(const platform::Engine& engine);

    // Survive scene loads; a second Library destroys its own object.
    void awake() override;
    // Fills the colour table and connects the install attribution.
    void start() override;

    // The install attribution (fire-and-forget; without the service, or its settings, nothing is
    // recorded). Connects the instance of the configured API key for the app store.
    void AttributionConnect();
    // Tells it the player's id and sends the event "login"; every main-screen start calls it.
    void SetAttributionCustomUserId(const std::string& id);

    bool Maintenance = false;
    bool use_rect_audio = true;
    bool enj_balance_received = false;
    bool loading = false;
    bool advert_playing = false;
    bool video_finished = false;
    bool failed_to_connect_to_server = false;
    bool login = false;
    bool login_fail = false;
    bool versionMissmatchMain = false;
    bool versionMissmatch = false;
    bool device_error_main = false;
    bool device_error = false;
    std::string liveVersion = "Live";
    std::string session;  // empty until the login reply brings one
    std::string hash;
    std::string ticket = "0";
    std::int32_t FailSafe = 0;  // title-screen web retries
    bool axe_updated = false;
    std::string nft_winner;
    // Prizes that arrived while nft_winner still held one: each becomes nft_winner in turn once
    // the main loop has taken the one before, so a burst of prizes shows every popup. At most
    // kMaxWaitingPrizes wait; a prize beyond that is dropped with a log line.
    std::deque<std::string> nft_winners_waiting;
    static constexpr std::size_t kMaxWaitingPrizes = 64;
    // The most rows a rankings board keeps (the live board, last week's, the web list). A real
    // season has fewer than 100,000 players; the rows of a longer board are read and dropped, so
    // a hostile peer's board of millions of empty names costs no more than this many rows.
    static constexpr std::size_t kMaxBoardRows = 100'000;
    // Takes nft_winner (empty when none) and moves the next waiting prize into its place.
    std::string take_nft_winner();
    bool boost_changed = false;
    float volume_sound = 0;
    float volume_music = 0;
    bool INACTIVITY_DISCONNECT = false;
    bool characters_updated = false;
    bool initial_data = false;
    bool update_received = false;
    std::vector<double> leaderPrizes;      // empty until the first RANKINGS
    std::vector<std::string> leaderBoard;  // empty until the first RANKINGS
    std::int32_t leaderBoardMe = 0;
    bool leaderBoardArrived = false;
    std::int32_t total_winners = 0;
    std::vector<std::string> previousleaderBoard;
    bool previousLeaderBoardArrived = false;
    bool countdown_prize_timer = false;
    bool account_delete = false;
    double total_gems = 0;
    double prizepool = 0;
    std::int32_t winner_count = 0;
    bool updating_on_server = false;
    // "email": the logged-in e-mail; "id": the account id as text.
    std::map<std::string, std::string, std::less<>> strings;
    ColorTable colors;

    // The colour table the start step adds, in its order.
    struct NamedColor {
        std::string_view name;
        platform::Color color;
    };
    static const std::vector<NamedColor>& color_table();

    // The logged-in e-mail (the "email" entry of strings), empty when there is none.
    [[nodiscard]] std::string email() const;
};

}  // namespace game
