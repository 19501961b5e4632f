#pragma once

// The game's message tags (16 bits on the wire). "up" is client to server, "down" the reverse.

#include <cstdint>

namespace devserver::realtime {

enum class Tag : std::uint16_t {
    SET_NAME = 0,           // up: e-mail, client version, device id
    GET_INITIAL_DATA = 1,   // unused
    VERSION_MISSMATCH = 2,  // down, empty
    PLAYER_DATA = 3,        // down: the full snapshot
    CLICK = 4,              // up, empty; down: gems, rate, clicks left, per click
    UPDATE = 5,             // down: gems, rate, clicks left, per click, rank
    BUY = 6,  // up: purchase code; down: counter, count, rate, gems, clicks, per click, enj
    ADVERT_START = 7,
    ADVERT_STOP = 8,
    VIDEO = 9,              // up: video boost earned; down, empty: the boost is over
    RANKINGS = 10,          // up, empty; down: this season's board
    DELETE_ACCOUNT = 11,    // up, empty; down, empty
    ADVERT_COMPLETED = 12,  // up: network, amount
    PAUSE = 13,
    UNPAUSE = 14,
    INACTIVITY_DISCONNECT = 15,  // down, empty
    MAINTENANCE = 16,
    TRACK_CLICK = 17,
    RANKINGS_ADD = 18,
    RATIC = 19,
    FETCH_UPDATE = 20,  // up, empty
    BOOST_ON = 21,
    BOOST_OFF = 22,
    ADVERT_COMPLETED_VIDEO = 23,
    VIDEO_ON = 24,
    VIDEO_OFF = 25,
    PREVIOUS_RANKINGS = 26,  // up, empty; down: last season's final board
    DEVICE_ID = 27,          // down, empty: the device belongs to another account this season
    BUY_BOOST = 28,
    ENJ_UPDATE = 29,    // up, empty; down: the ENJ balance
    RECONNECT_ME = 30,  // up: e-mail, client version, device id
    NFT_WINNER = 31,    // down: the prize's name
    PING_SERVER = 32,   // up, empty; down, empty
    BUY_ALL = 33,       // up: purchase code, unit count
    AXE = 34,           // up: pickaxe number; down: the equipped number
};

[[nodiscard]] constexpr std::uint16_t wire(Tag tag) {
    return static_cast<std::uint16_t>(tag);
}

}  // namespace devserver::realtime
