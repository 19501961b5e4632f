#pragma once

// Stored preferences: 32-bit integers and texts by key, kept in one JSON object in the user's data
// folder ({"userDataSaved": 1, "savedEmail": "..."}).
//
// Changes stay in memory until save(), which writes the whole file atomically (PrivateFile.h);
// the game calls save() after its sets, and pending changes are also saved when the store is
// destroyed, as an engine saves its preferences on quit. A key holds one kind at a time: setting
// an integer replaces a text of the same key and the other way round, and reading a key as the
// other kind gives the fallback.
//
// A file that is not such an object (malformed JSON, or a value that is neither a 32-bit integer
// nor a text) is moved aside as "<file>.corrupt-<time>", a warning is logged and the store starts
// empty. Values are never logged. Used from the main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/storage/PrivateFile.h"

namespace platform::storage {

class Preferences {
  public:
    explicit Preferences(std::filesystem::path file);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    [[nodiscard]] std::int32_t get_int(std::string_view key, std::int32_t fallback = 0) const;
    void set_int(std::string_view key, std::int32_t value);
    [[nodiscard]] std::string get_string(std::string_view key,
                                         std::string_view fallback = "") const;
    void set_string(std::string_view key, std::string_view value);
    [[nodiscard]] bool has_key(std::string_view key) const;
    void delete_key(std::string_view key);

    // Writes the file when something changed since the last save; a failure is logged and
    // returned, and the changes stay pending for the next save.
    Result<> save();

    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

  private:
    using Value = std::variant<std::int32_t, std::string>;

    void load();

    std::filesystem::path file_;
    std::map<std::string, Value, std::less<>> values_;
    bool dirty_ = false;
};

}  // namespace platform::storage
