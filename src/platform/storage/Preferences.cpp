/*
 * Keeps integers and texts in a map that is filled once from a JSON file and written back whole.
 * The constructor loads; the setters and delete_key() change the map and raise dirty_; save()
 * writes while that flag is up and lowers it on success. The destructor calls save() for what is
 * still pending. The JSON type of a value tells the two kinds apart on the next load.
 */
#include "platform/storage/Preferences.h"

#include <limits>
#include <optional>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

namespace platform::storage {
namespace {

using nlohmann::json;

// The JSON library keeps a parsed non-negative integer as unsigned, so that kind is checked first
// against the upper bound: 2147483648 is refused there, before a conversion could wrap. Negative
// numbers take the signed path below. 1.0 and true are not integers to the library and give
// nullopt.
std::optional<std::int32_t> as_int32(const json& value) {
    if (!value.is_number_integer()) {
        return std::nullopt;
    }
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(v);
    }
    auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

}  // namespace

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) {
    load();
}

Preferences::~Preferences() {
    if (dirty_) {
        save();
    }
}

void Preferences::load() {
    Result<std::optional<FileContents>> read = read_private_file(file_);
    if (!read.ok()) {
        spdlog::warn("preferences: {}; starting empty", read.error());
        return;
    }
    if (!read->has_value()) {
        return;
    }
    // With exceptions off, malformed text gives a discarded value. is_object() is false for it, so
    // it takes the same path as a document of the wrong type.
    json document = json::parse((*read)->text, nullptr, /*allow_exceptions=*/false);
    // Filled apart from values_, so that a bad entry halfway leaves the store empty rather than
    // partly loaded.
    std::map<std::string, Value, std::less<>> loaded;
    bool understood = document.is_object();
    if (understood) {
        for (const auto& [key, value] : document.items()) {
            if (value.is_string()) {
                loaded.emplace(key, value.get<std::string>());
            } else if (std::optional<std::int32_t> number = as_int32(value)) {
                loaded.emplace(key, *number);
            } else {
                understood = false;
                break;
            }
        }
    }
    if (!understood) {
        std::filesystem::path aside = move_aside_corrupt(file_);
        spdlog::warn("preferences: {} is corrupt; moved to {}; starting empty", file_.string(),
                     aside.empty() ? std::string("(could not move it)") : aside.string());
        return;
    }
    values_ = std::move(loaded);
}

std::int32_t Preferences::get_int(std::string_view key, std::int32_t fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) {
        return fallback;
    }
    const auto* value = std::get_if<std::int32_t>(&it->second);
    return value != nullptr ? *value : fallback;
}

void Preferences::set_int(std::string_view key, std::int32_t value) {
    values_.insert_or_assign(std::string(key), value);
    // Raised even when the value is the same as before, so the next save() writes the file.
    dirty_ = true;
}

std::string Preferences::get_string(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::string(fallback);
    }
    const auto* value = std::get_if<std::string>(&it->second);
    return value != nullptr ? *value : std::string(fallback);
}

void Preferences::set_string(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
    dirty_ = true;
}

bool Preferences::has_key(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void Preferences::delete_key(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) {
        values_.erase(it);
        dirty_ = true;
    }
}

Result<> Preferences::save() {
    if (!dirty_) {
        return {};
    }
    // Starts as an object because a default json value is null: with no keys left the file would
    // hold null, which load() treats as corrupt.
    json document = json::object();
    for (const auto& [key, value] : values_) {
        std::visit([&document, &name = key](const auto& v) { document[name] = v; }, value);
    }
    // Texts that are not valid UTF-8 are written with U+FFFD in place of the broken bytes rather
    // than failing the whole save.
    std::string text = document.dump(4, ' ', false, json::error_handler_t::replace) + "\n";
    Result<> status = write_private_file(file_, text);
    if (status.ok()) {
        dirty_ = false;
    } else {
        spdlog::warn("preferences: {}", status.error());
    }
    return status;
}

}  // namespace platform::storage
