#pragma once

// The device identifiers a phone would give: the platform's unique device identifier and the
// secure setting "android_id".
//
// LocalDeviceIdentity stands in for them on a desktop:
// - The unique identifier is a random 128-bit value (32 lowercase hex digits) made on first use and
//   kept in the data folder ("device_id"), so it is stable for one install. It reads "n/a" when the
//   options say so (to exercise the game's fallback), and also when it cannot be kept, because an
//   identifier that changes every run would be worse than none.
// - "android_id" is 16 lowercase hex digits derived from the machine id (/etc/machine-id, else
//   /var/lib/dbus/machine-id) by HMAC-SHA256 keyed with the machine id over a fixed application
//   id, as a phone scopes it to one application. The machine id itself never leaves the machine.
//   Without a machine id, a random value kept in the data folder ("android_id") serves. When that
//   cannot be kept either, the error is a fixed text without local paths (the detail is logged).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace platform::device {

inline constexpr std::string_view kIdentifierUnavailable = "n/a";

class DeviceIdentity {
  public:
    virtual ~DeviceIdentity() = default;
    // The unique device identifier, or "n/a" when the platform has none.
    [[nodiscard]] virtual std::string unique_identifier() = 0;
    // The secure setting "android_id".
    [[nodiscard]] virtual Result<std::string> android_id() = 0;
};

struct LocalDeviceIdentityOptions {
    bool unique_identifier_unavailable = false;
    // Tried in order; the first holding a valid machine id wins.
    std::vector<std::filesystem::path> machine_id_files = {"/etc/machine-id",
                                                           "/var/lib/dbus/machine-id"};
};

class LocalDeviceIdentity final : public DeviceIdentity {
  public:
    explicit LocalDeviceIdentity(std::filesystem::path data_dir,
                                 LocalDeviceIdentityOptions options = {});

    [[nodiscard]] std::string unique_identifier() override;
    [[nodiscard]] Result<std::string> android_id() override;

  private:
    std::filesystem::path data_dir_;
    LocalDeviceIdentityOptions options_;
    std::optional<std::string> unique_;
    std::optional<std::string> android_;
};

// The "android_id" for a machine id (32 hex digits, either case); nullopt when it is not one.
[[nodiscard]] std::optional<std::string> android_id_from_machine_id(std::string_view machine_id);

}  // namespace platform::device
