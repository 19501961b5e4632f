#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "devserver/web/AttemptLimiter.h"
#include "devserver/web/HashGate.h"

namespace devserver::web {
namespace {

using std::chrono::milliseconds;

TEST(HashGate, AdmitsAsManyAsItHasPlacesAndRefusesTheNextAfterItsWait) {
    for (const int places : {1, 4}) {
        SCOPED_TRACE(places);
        HashGate gate(places, milliseconds(0));
        std::vector<HashGate::Place> held;
        for (int i = 0; i < places; ++i) {
            auto place = gate.enter();
            ASSERT_TRUE(place.has_value()) << i;
            held.push_back(std::move(*place));
        }
        EXPECT_FALSE(gate.enter().has_value()) << "one over the places";
        held.pop_back();
        auto again = gate.enter();
        EXPECT_TRUE(again.has_value()) << "a place given back is taken again";
        EXPECT_FALSE(gate.enter().has_value());
    }
}

TEST(HashGate, AWaitingRequestTakesThePlaceThatComesFree) {
    HashGate gate(1, milliseconds(60'000));
    auto first = gate.enter();
    ASSERT_TRUE(first.has_value());
    std::thread giver([held = std::move(*first)]() mutable {
        std::this_thread::sleep_for(milliseconds(20));
        const HashGate::Place gone = std::move(held);
    });
    first.reset();
    EXPECT_TRUE(gate.enter().has_value());
    giver.join();
}

TEST(AttemptLimiter, AllowsItsLimitInAWindowAndCountsEachKeyApart) {
    struct Case {
        int limit;
        int attempts;
        bool last_allowed;
    };
    for (const Case& c :
         std::vector<Case>{{1, 1, true}, {1, 2, false}, {10, 10, true}, {10, 11, false}}) {
        SCOPED_TRACE(testing::Message() << c.limit << " of " << c.attempts);
        AttemptLimiter limiter(c.limit, std::chrono::minutes(1));
        bool allowed = true;
        for (int i = 0; i < c.attempts; ++i) {
            allowed = limiter.allow("127.0.0.1", 100);
        }
        EXPECT_EQ(allowed, c.last_allowed);
        EXPECT_EQ(limiter.used("127.0.0.1", 100), std::min(c.attempts, c.limit));
        EXPECT_EQ(limiter.used("127.0.0.2", 100), 0) << "another key is apart";
        EXPECT_TRUE(limiter.allow("127.0.0.2", 100));
        EXPECT_EQ(limiter.used("127.0.0.1", 159), std::min(c.attempts, c.limit)) << "59 s on";
        EXPECT_EQ(limiter.used("127.0.0.1", 160), 0) << "a new window";
        EXPECT_TRUE(limiter.allow("127.0.0.1", 160));
    }
}

}  // namespace
}  // namespace devserver::web
