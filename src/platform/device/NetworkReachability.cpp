/*
 * Decides reachability from the state of the local interfaces alone; no traffic is sent, so true
 * does not prove that a remote host answers.
 */
#include "platform/device/NetworkReachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <spdlog/spdlog.h>

namespace platform::device {

bool has_external_interface(const ifaddrs* interfaces) {
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 || (flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        // getifaddrs may list an interface without an address, so this check must come before the
        // family is read.
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        const int family = entry->ifa_addr->sa_family;
        // Entries of other families are passed over, since the same interface can appear again
        // with an IP address.
        if (family == AF_INET || family == AF_INET6) {
            return true;
        }
    }
    return false;
}

bool InterfaceReachability::is_reachable() const {
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) {
        spdlog::warn("device: cannot list the network interfaces; assuming no network");
        return false;
    }
    // The answer is taken before the list is freed, because the entries belong to that list.
    bool reachable = has_external_interface(interfaces);
    ::freeifaddrs(interfaces);
    return reachable;
}

std::unique_ptr<NetworkReachability> make_network_reachability(std::optional<bool> forced) {
    // Tests whether a value is present, not what it is: a forced false still yields a fixed
    // "unreachable".
    if (forced) {
        return std::make_unique<FixedReachability>(*forced);
    }
    return std::make_unique<InterfaceReachability>();
}

}  // namespace platform::device
