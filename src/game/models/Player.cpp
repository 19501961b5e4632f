/*
 * Maps the numbered counters of a player to their fields through tables of member pointers, so
 * that a number or a text such as "c7" selects a field without a long switch. Both lookups check
 * the range before they index a table, and report an unknown number or name as nullopt or null.
 */
#include "game/models/Player.h"

#include <charconv>

namespace game {

// Index 0 is c1, so tier n sits at n - 1. A list shorter than kGoblinTiers still compiles and ends
// in null member pointers, so the list and the constant must change together; the same holds for
// the other tables.
const std::array<Player::Counter, Player::kGoblinTiers> Player::goblin_fields = {
    &Player::c1,  &Player::c2,  &Player::c3,  &Player::c4,  &Player::c5,
    &Player::c6,  &Player::c7,  &Player::c8,  &Player::c9,  &Player::c10,
    &Player::c11, &Player::c12, &Player::c13, &Player::c14, &Player::c15,
    &Player::c16, &Player::c17, &Player::c18, &Player::c19};

// Starts at u2, so level field n sits at n - kFirstUpgrade: u2 at 0, u24 at 22.
const std::array<Player::Counter, Player::kUpgrades> Player::upgrade_fields = {
    &Player::u2,  &Player::u3,  &Player::u4,  &Player::u5,  &Player::u6,  &Player::u7,
    &Player::u8,  &Player::u9,  &Player::u10, &Player::u11, &Player::u12, &Player::u13,
    &Player::u14, &Player::u15, &Player::u16, &Player::u17, &Player::u18, &Player::u19,
    &Player::u20, &Player::u21, &Player::u22, &Player::u23, &Player::u24};

const std::array<Player::Counter, Player::kMarkers> Player::marker_fields = {
    &Player::m1,  &Player::m2,  &Player::m3,  &Player::m4,  &Player::m5,
    &Player::m6,  &Player::m7,  &Player::m8,  &Player::m9,  &Player::m10,
    &Player::m11, &Player::m12, &Player::m13, &Player::m14, &Player::m15,
    &Player::m16, &Player::m17, &Player::m18, &Player::m19, &Player::m20};

const std::array<Player::Counter, Player::kPickaxes> Player::pickaxe_fields = {
    &Player::p1,  &Player::p2,  &Player::p3,  &Player::p4,  &Player::p5,  &Player::p6,
    &Player::p7,  &Player::p8,  &Player::p9,  &Player::p10, &Player::p11, &Player::p12,
    &Player::p13, &Player::p14, &Player::p15, &Player::p16, &Player::p17, &Player::p18,
    &Player::p19, &Player::p20, &Player::p21, &Player::p22, &Player::p23, &Player::p24,
    &Player::p25, &Player::p26, &Player::p27, &Player::p28};

std::optional<std::int32_t> Player::pickaxe(int number) const {
    // Number 0, which p_active uses for no pickaxe, ends here as nullopt.
    if (number < 1 || number > kPickaxes) {
        return std::nullopt;
    }
    return this->*pickaxe_fields[static_cast<std::size_t>(number - 1)];
}

std::int32_t* Player::purchase_counter(std::string_view item) {
    // The length test comes first because item[1] is read in the same condition.
    if (item.size() < 2 || (item[0] != 'c' && item[0] != 'u') || item[1] == '0') {
        return nullptr;  // "c01" is not "c1"
    }
    int number = 0;
    const char* first = item.data() + 1;
    const char* last = item.data() + item.size();
    auto [end, error] = std::from_chars(first, last, number);
    // The whole rest of the text must be digits that fit an int: "c1x" stops before the end and a
    // huge number reports an error. "c-1" does parse, and fails the range checks below.
    if (error != std::errc{} || end != last) {
        return nullptr;
    }
    if (item[0] == 'c' && number >= 1 && number <= kGoblinTiers) {
        return &(this->*goblin_fields[static_cast<std::size_t>(number - 1)]);
    }
    if (item[0] == 'u' && number >= kFirstUpgrade && number < kFirstUpgrade + kUpgrades) {
        // The pointer refers to this player's own field, so writing through it changes the
        // counter. "u2" gives index 0; "u1" and "u25" fall through to null.
        return &(this->*upgrade_fields[static_cast<std::size_t>(number - kFirstUpgrade)]);
    }
    return nullptr;
}

}  // namespace game
