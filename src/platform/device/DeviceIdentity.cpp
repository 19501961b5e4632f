#include "platform/device/DeviceIdentity.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <random>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <spdlog/spdlog.h>

#include "platform/storage/PrivateFile.h"

namespace platform::device {
namespace {

namespace fs = std::filesystem;

// Names this application when the machine id is turned into an application-scoped id. Not a
// secret: changing it would change every install's "android_id".
constexpr std::array<std::uint8_t, 16> kApplicationId{
    0x99, 0xb1, 0x16, 0xc6, 0x20, 0x46, 0x46, 0xcd, 0x8f, 0xd7, 0xf1, 0x2e, 0x13, 0xf4, 0x54, 0xac};

constexpr std::size_t kUniqueIdBytes = 16;
constexpr std::size_t kAndroidIdBytes = 8;

std::string to_hex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0f];
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The bytes of a text of exactly 2 * count hex digits.
std::optional<std::vector<std::uint8_t>> from_hex(std::string_view text, std::size_t count) {
    if (text.size() != count * 2) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        int high = hex_value(text[2 * i]);
        int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

std::string random_hex(std::size_t count) {
    std::random_device source;  // the kernel's random source
    std::vector<std::uint8_t> bytes(count);
    std::uniform_int_distribution<int> byte(0, 255);
    std::generate(bytes.begin(), bytes.end(),
                  [&] { return static_cast<std::uint8_t>(byte(source)); });
    return to_hex(bytes.data(), bytes.size());
}

// A value of count random bytes kept in file: read when valid, else made and stored. A file that
// holds something else is moved aside first. An error when it can be neither read nor stored.
Result<std::string> stored_random_id(const fs::path& file, std::size_t count) {
    Result<std::optional<storage::FileContents>> read = storage::read_private_file(file);
    if (!read.ok()) {
        return fail(read.error());
    }
    if (read->has_value()) {
        std::string_view text = trim((*read)->text);
        bool lower_case =
            std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'F'; });
        if (from_hex(text, count) && lower_case) {
            return std::string(text);
        }
        fs::path aside = storage::move_aside_corrupt(file);
        spdlog::warn("device: {} held no valid identifier; moved to {}", file.string(),
                     aside.string());
    }
    std::string value = random_hex(count);
    Result<> written = storage::write_private_file(file, value + "\n");
    if (!written.ok()) {
        return fail(written.error());
    }
    return value;
}

}  // namespace

std::optional<std::string> android_id_from_machine_id(std::string_view machine_id) {
    std::optional<std::vector<std::uint8_t>> key = from_hex(trim(machine_id), 16);
    if (!key || std::all_of(key->begin(), key->end(), [](std::uint8_t b) { return b == 0; })) {
        return std::nullopt;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key->data(), static_cast<int>(key->size()), kApplicationId.data(),
             kApplicationId.size(), digest.data(), &length) == nullptr ||
        length < kAndroidIdBytes) {
        return std::nullopt;
    }
    return to_hex(digest.data(), kAndroidIdBytes);
}

LocalDeviceIdentity::LocalDeviceIdentity(fs::path data_dir, LocalDeviceIdentityOptions options)
    : data_dir_(std::move(data_dir)), options_(std::move(options)) {}

std::string LocalDeviceIdentity::unique_identifier() {
    if (options_.unique_identifier_unavailable) {
        return std::string(kIdentifierUnavailable);
    }
    if (!unique_) {
        Result<std::string> stored = stored_random_id(data_dir_ / "device_id", kUniqueIdBytes);
        if (!stored.ok()) {
            spdlog::warn("device: no unique identifier: {}", stored.error());
            return std::string(kIdentifierUnavailable);
        }
        unique_ = *stored;
    }
    return *unique_;
}

Result<std::string> LocalDeviceIdentity::android_id() {
    if (android_) {
        return *android_;
    }
    for (const fs::path& file : options_.machine_id_files) {
        // A system file: read it as it is (read_private_file would tighten its permissions).
        std::ifstream in(file);
        std::string first_line;
        if (!std::getline(in, first_line)) {
            continue;
        }
        if (std::optional<std::string> id = android_id_from_machine_id(first_line)) {
            android_ = *id;
            return *id;
        }
    }
    Result<std::string> stored = stored_random_id(data_dir_ / "android_id", kAndroidIdBytes);
    if (!stored.ok()) {
        // The detail names local paths; it stays in the local log, since the caller may send the
        // description to the server in place of the identifier.
        spdlog::warn("device: no android_id: {}", stored.error());
        return fail("the setting android_id is not available");
    }
    android_ = *stored;
    return stored;
}

}  // namespace platform::device
