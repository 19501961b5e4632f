#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "devserver/web/AddressBudgets.h"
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

// The hash runs on the gate's own thread at the lowest priority, so a flood of hashes yields
// the cores to the game; its result or its exception comes back, and a full gate refuses it.
TEST(HashGate, RunsTheWorkOnALowPriorityThreadOfItsOwn) {
    HashGate gate(2, milliseconds(0));
    const auto caller = std::this_thread::get_id();
    const auto seen = gate.run([&] {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        return std::make_pair(std::this_thread::get_id() != caller, errno == 0 ? nice : -100);
    });
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->first) << "ran on the caller's thread";
    EXPECT_EQ(seen->second, 19);

    EXPECT_THROW((void)gate.run([]() -> int { throw std::runtime_error("hash failed"); }),
                 std::runtime_error);

    auto first = gate.enter();
    auto second = gate.enter();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(gate.run([] { return 1; }).has_value()) << "no place free";
    first.reset();
    EXPECT_EQ(gate.run([] { return 7; }), std::optional<int>(7));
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

TEST(AddressBudgets, RepliesAreChargedByTheirBytesToTheirAddress) {
    // 10 tokens a second, bursts of 20, a token per 4 KiB.
    AddressBudgets budgets(BudgetRules{10, 20, 4096});
    struct Step {
        double at;
        const char* address;
        double wait_before;       // what the address waits before this request
        std::size_t reply_bytes;  // charged when it is served
    };
    const Step steps[] = {
        {0.0, "a", 0.0, 100},               // small replies cost a token each
        {0.0, "a", 0.0, 4096},              // exactly one token's bytes
        {0.0, "a", 0.0, 18 * 4096 - 4096},  // 17 tokens: one left
        {0.0, "a", 0.0, 20 * 4096},         // a large list: 19 in debt
        {0.0, "a", 2.0, 0},                 // the debt and a token back at 10 a second
        {0.0, "b", 0.0, 100},               // another address has its own budget
        {1.0, "a", 1.0, 0},                 //
        {2.0, "a", 0.0, 100},               //
        {2.0, "a", 0.1, 0},                 //
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.at << " " << step.address);
        const double wait = budgets.wait_seconds(step.address, step.at);
        EXPECT_NEAR(wait, step.wait_before, 1e-9);
        if (wait == 0.0) {
            budgets.charge(step.address, step.reply_bytes, step.at);
        }
    }
    EXPECT_EQ(budgets.tracked(), 2U);
}

TEST(AddressBudgets, KeepsOnlyTheAddressesThatStillOweSomething) {
    AddressBudgets budgets(BudgetRules{10, 20, 4096});
    for (int i = 0; i < 3000; ++i) {
        budgets.charge("10.0.0." + std::to_string(i), 100, i * 0.01);
    }
    // One token refills in a tenth of a second: all but the last few are full again, and the
    // sweeps along the way have let them go.
    EXPECT_LT(budgets.tracked(), 1100U);
    EXPECT_EQ(budgets.wait_seconds("10.0.0.0", 30.0), 0.0);
}

}  // namespace
}  // namespace devserver::web
