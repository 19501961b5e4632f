/*
 * Translates message numbers between their wire form and the enumeration, and gives them names for
 * the log. Both directions check the range first, so a number from the network never indexes the
 * name table unchecked.
 */
#include "game/networking/Tags.h"

#include <array>

namespace game {
namespace {

// Indexed by tag value.
constexpr std::array<std::string_view, Tags::kCount> kNames = {
    "SET_NAME",
    "GET_INITIAL_DATA",
    "VERSION_MISSMATCH",
    "PLAYER_DATA",
    "CLICK",
    "UPDATE",
    "BUY",
    "ADVERT_START",
    "ADVERT_STOP",
    "VIDEO",
    "RANKINGS",
    "DELETE_ACCOUNT",
    "ADVERT_COMPLETED",
    "PAUSE",
    "UNPAUSE",
    "INACTIVITY_DISCONNECT",
    "MAINTENANCE",
    "TRACK_CLICK",
    "RANKINGS_ADD",
    "RATIC",
    "FETCH_UPDATE",
    "BOOST_ON",
    "BOOST_OFF",
    "ADVERT_COMPLETED_VIDEO",
    "VIDEO_ON",
    "VIDEO_OFF",
    "PREVIOUS_RANKINGS",
    "DEVICE_ID",
    "BUY_BOOST",
    "ENJ_UPDATE",
    "RECONNECT_ME",
    "NFT_WINNER",
    "PING_SERVER",
    "BUY_ALL",
    "AXE",
};
// Ties the last enumerator to the table size. It does not compare names with values, so a new tag
// needs its name at the matching position.
static_assert(static_cast<int>(Tag::AXE) == Tags::kCount - 1);

}  // namespace

std::optional<Tag> Tags::from_wire(std::uint16_t wire_tag) {
    if (wire_tag >= kCount) {
        return std::nullopt;
    }
    return static_cast<Tag>(wire_tag);
}

std::string Tags::name(std::uint16_t wire_tag) {
    if (wire_tag >= kCount) {
        return std::to_string(wire_tag);
    }
    return std::string(kNames[wire_tag]);
}

// The enumeration is signed, so negative values are ruled out before the index is converted: -1
// gives "-1", 4 gives "CLICK".
std::string Tags::name(Tag tag) {
    const auto value = static_cast<std::int32_t>(tag);
    if (value < 0 || value >= kCount) {
        return std::to_string(value);
    }
    return std::string(kNames[static_cast<std::size_t>(value)]);
}

}  // namespace game
