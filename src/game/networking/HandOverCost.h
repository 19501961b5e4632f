#pragma once

// What a server message handed from the network thread to the main thread costs until the main
// thread has run it: the copy of its body, and the most its decoding can make of it. A board of
// empty names is 4 bytes a name on the wire but a std::string each once decoded, so counting
// wire bytes alone would let a 64 MiB frame become gigabytes; a UTF-16 text of n bytes becomes
// at most 3n/2 bytes of UTF-8.

#include <algorithm>
#include <cstddef>
#include <string>

#include "game/models/Library.h"

namespace game {

[[nodiscard]] constexpr std::size_t hand_over_cost(std::size_t body_bytes) {
    constexpr std::size_t kSmallestText = 4;  // a text's byte count, with no bytes after it
    const std::size_t texts = std::min(body_bytes / kSmallestText, Library::kMaxBoardRows);
    return body_bytes + body_bytes / 2 * 3 + texts * sizeof(std::string);
}

}  // namespace game
