#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game {

// Every message kind of the realtime connection. The game keeps a 32-bit enumeration; on the wire
// a tag is an unsigned 16-bit number. "up" = client to server, "down" = server to client.
enum class Tag : std::int32_t {
    SET_NAME = 0,  // up: the initial-data request travels under this tag
    GET_INITIAL_DATA = 1,
    VERSION_MISSMATCH = 2,  // down
    PLAYER_DATA = 3,        // down: the full player snapshot
    CLICK = 4,              // up and down
    UPDATE = 5,             // down: the answer to FETCH_UPDATE
    BUY = 6,                // up and down
    ADVERT_START = 7,
    ADVERT_STOP = 8,
    VIDEO = 9,  // up: a video was watched; down: the video boost has ended
    RANKINGS = 10,
    DELETE_ACCOUNT = 11,
    ADVERT_COMPLETED = 12,
    PAUSE = 13,
    UNPAUSE = 14,
    INACTIVITY_DISCONNECT = 15,  // down: the server ends the session
    MAINTENANCE = 16,
    TRACK_CLICK = 17,
    RANKINGS_ADD = 18,
    RATIC = 19,
    FETCH_UPDATE = 20,
    BOOST_ON = 21,
    BOOST_OFF = 22,
    ADVERT_COMPLETED_VIDEO = 23,
    VIDEO_ON = 24,
    VIDEO_OFF = 25,
    PREVIOUS_RANKINGS = 26,
    DEVICE_ID = 27,  // down: the device already belongs to another account
    BUY_BOOST = 28,
    ENJ_UPDATE = 29,
    RECONNECT_ME = 30,  // up: logs a reconnected client back in
    NFT_WINNER = 31,    // down
    PING_SERVER = 32,   // up: keep-alive; down: its reply
    BUY_ALL = 33,
    AXE = 34,
};

class Tags {
  public:
    Tags() = delete;

    static constexpr int kCount = 35;

    // The tag's name ("PLAYER_DATA"); a number outside the enumeration is written as decimal
    // digits, as the log line needs some name for it.
    [[nodiscard]] static std::string name(Tag tag);
    [[nodiscard]] static std::string name(std::uint16_t wire_tag);
    // The tag of a wire number, or nullopt outside 0 … 34.
    [[nodiscard]] static std::optional<Tag> from_wire(std::uint16_t wire_tag);
    [[nodiscard]] static constexpr std::uint16_t to_wire(Tag tag) {
        return static_cast<std::uint16_t>(tag);
    }
};

}  // namespace game
