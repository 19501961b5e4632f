#pragma once

// Whether some network is reachable (carrier data or a local network on a phone).
//
// InterfaceReachability asks the operating system: reachable when an interface other than
// loopback is up and running and has an IPv4 or IPv6 address. FixedReachability always answers
// the same; the settings use it to force either answer for testing.

#include <memory>
#include <optional>

struct ifaddrs;

namespace platform::device {

class NetworkReachability {
  public:
    virtual ~NetworkReachability() = default;
    [[nodiscard]] virtual bool is_reachable() const = 0;
};

class InterfaceReachability final : public NetworkReachability {
  public:
    [[nodiscard]] bool is_reachable() const override;
};

class FixedReachability final : public NetworkReachability {
  public:
    explicit FixedReachability(bool reachable) : reachable_(reachable) {}
    [[nodiscard]] bool is_reachable() const override { return reachable_; }

  private:
    bool reachable_;
};

// The decision of InterfaceReachability for a list as getifaddrs() gives it.
[[nodiscard]] bool has_external_interface(const ifaddrs* interfaces);

// A fixed answer when forced holds one, else the operating system's.
[[nodiscard]] std::unique_ptr<NetworkReachability> make_network_reachability(
    std::optional<bool> forced);

}  // namespace platform::device
