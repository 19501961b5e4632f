#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "platform/device/AudioManager.h"
#include "platform/device/NetworkReachability.h"
#include "platform/device/Vibrator.h"

namespace platform::device {
namespace {

struct InterfaceCase {
    const char* name;
    unsigned flags;
    int family;  // AF_UNSPEC: no address
};

// Builds a getifaddrs()-shaped list from the cases and asks has_external_interface().
bool decide(std::initializer_list<InterfaceCase> cases) {
    // Both vectors get their full size at once, because the list links and address pointers point
    // into them and a later reallocation would leave those dangling.
    std::vector<ifaddrs> entries(cases.size());
    std::vector<sockaddr_storage> addresses(cases.size());
    std::size_t i = 0;
    for (const InterfaceCase& c : cases) {
        entries[i] = ifaddrs{};
        // ifa_name is a plain char*, but the names are string literals, so the list may only be
        // read.
        entries[i].ifa_name = const_cast<char*>(c.name);
        entries[i].ifa_flags = c.flags;
        addresses[i] = sockaddr_storage{};
        addresses[i].ss_family = static_cast<sa_family_t>(c.family);
        // An interface without an address has a null ifa_addr in a getifaddrs() list, so the code
        // under test must check it before reading the family.
        entries[i].ifa_addr =
            c.family == AF_UNSPEC ? nullptr : reinterpret_cast<sockaddr*>(&addresses[i]);
        entries[i].ifa_next = i + 1 < cases.size() ? &entries[i + 1] : nullptr;
        ++i;
    }
    return has_external_interface(entries.empty() ? nullptr : entries.data());
}

TEST(NetworkReachability, NeedsAnInterfaceBesidesLoopbackThatIsUpWithAnAddress) {
    constexpr unsigned up = IFF_UP | IFF_RUNNING;
    EXPECT_FALSE(decide({}));
    EXPECT_FALSE(decide({{"lo", up | IFF_LOOPBACK, AF_INET}, {"lo", up | IFF_LOOPBACK, AF_INET6}}));
    EXPECT_TRUE(decide({{"lo", up | IFF_LOOPBACK, AF_INET}, {"eth0", up, AF_INET}}));
    EXPECT_TRUE(decide({{"wlan0", up, AF_INET6}}));
    EXPECT_FALSE(decide({{"eth0", IFF_UP, AF_INET}}));  // cable out: up, not running
    EXPECT_FALSE(decide({{"eth0", 0, AF_INET}}));       // switched off
    EXPECT_FALSE(decide({{"eth0", up, AF_PACKET}}));    // link only, no address
    EXPECT_FALSE(decide({{"eth0", up, AF_UNSPEC}}));    // no address at all
    // The system lists an interface once per address, so a link-only entry must not rule out a
    // later entry of the same name.
    EXPECT_TRUE(decide({{"eth0", up, AF_PACKET}, {"eth0", up, AF_INET}}));
}

TEST(NetworkReachability, ForcedAnswerOverridesTheInterfaces) {
    EXPECT_TRUE(make_network_reachability(true)->is_reachable());
    EXPECT_FALSE(make_network_reachability(false)->is_reachable());
    // Without a forced answer the factory must pick the implementation that looks at the
    // interfaces; only its type is checked, as its answer depends on the machine.
    EXPECT_NE(dynamic_cast<InterfaceReachability*>(make_network_reachability(std::nullopt).get()),
              nullptr);
}

TEST(Vibrator, RecordsAcceptedRequestsOnly) {
    RecordingVibrator vibrator;
    EXPECT_EQ(vibrator.count(), 0);
    EXPECT_TRUE(vibrator.vibrate(30));
    EXPECT_TRUE(vibrator.vibrate(90));
    EXPECT_EQ(vibrator.last_milliseconds(), 90);
    EXPECT_EQ(vibrator.count(), 2);
    // Zero and negative lengths are refused and leave the record alone: still 90 ms and 2
    // requests.
    EXPECT_FALSE(vibrator.vibrate(0));
    EXPECT_FALSE(vibrator.vibrate(-5));
    EXPECT_EQ(vibrator.last_milliseconds(), 90);
    EXPECT_EQ(vibrator.count(), 2);
}

TEST(AudioManager, ClampsToTheStreamRangeAndRecordsThePanelFlag) {
    struct Case {
        int requested;
        bool show_ui;
        int expected;
    };
    // The range is 0 to 15 with both ends allowed: 16 and 1000 become 15, and -1 becomes 0.
    const Case cases[] = {{5, true, 5},   {15, false, 15}, {16, true, 15},
                          {-1, false, 0}, {0, true, 0},    {1000, false, 15}};
    SimulatedAudioManager audio;
    EXPECT_EQ(audio.max_level(), 15);
    int sets = 0;
    for (const Case& c : cases) {
        audio.set_level(c.requested, c.show_ui);
        EXPECT_EQ(audio.level(), c.expected) << c.requested;
        EXPECT_EQ(audio.last_show_ui(), c.show_ui) << c.requested;
        // Clamped requests count as well, so the counter rises by one for each case.
        EXPECT_EQ(audio.set_count(), ++sets);
    }
    // A starting level passed to the constructor is clamped in the same way.
    EXPECT_EQ(SimulatedAudioManager(99).level(), 15);
    EXPECT_EQ(SimulatedAudioManager(-3).level(), 0);
}

}  // namespace
}  // namespace platform::device
