/*
 * Prints the broken invariant by explicit length, as a view may lack a terminator, then aborts.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>

namespace delvora::fuzz {

void fail(std::string_view what) {
    std::fprintf(stderr, "fuzz invariant broken: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::abort();
}

}  // namespace delvora::fuzz
