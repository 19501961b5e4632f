/*
 * Keeps the secrets in a map that lives only for the length of a call. get(), set() and erase()
 * obtain it from load(), which reads and checks the file; the two that change something pass the
 * altered map to store(), which rewrites the whole file. Nothing is cached between calls, and a
 * failed load() ends the call before a write.
 */
#include "platform/storage/FileSecretStore.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "platform/storage/PrivateFile.h"

namespace platform::storage {
namespace {

using nlohmann::json;

// A text that the JSON writer accepts as it is (valid UTF-8). A secret is never altered on the way
// to the file, so one that is not valid UTF-8 is refused instead.
bool is_writable_text(std::string_view text) {
    // Only dump() checks the encoding; building the json value does not. It throws type_error on
    // invalid UTF-8.
    try {
        (void)json(std::string(text)).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

}  // namespace

Result<FileSecretStore::Secrets> FileSecretStore::load() {
    Result<std::optional<FileContents>> read = read_private_file(file_);
    if (!read.ok()) {
        return fail(read.error());
    }
    if (!read->has_value()) {
        return Secrets{};
    }
    const FileContents& contents = **read;
    if (contents.permissions_tightened) {
        spdlog::warn("secret store: {} was readable by others; its mode is now 0600",
                     file_.string());
    }
    // Without exceptions, malformed text gives a discarded value, which is not an object and so
    // takes the same path as a wrong top level.
    json document = json::parse(contents.text, nullptr, /*allow_exceptions=*/false);
    Secrets secrets;
    bool understood = document.is_object();
    if (understood) {
        for (const auto& [key, value] : document.items()) {
            if (!value.is_string()) {
                // One value that is not a text condemns the whole file: {"a": "x", "b": 1} gives
                // an empty map, without "a".
                understood = false;
                break;
            }
            secrets.emplace(key, value.get<std::string>());
        }
    }
    if (!understood) {
        std::filesystem::path aside = move_aside_corrupt(file_);
        if (aside.empty()) {
            // Going on empty here would let the next set() replace contents of which no copy was
            // kept.
            return fail(file_.string() + " is corrupt and could not be moved aside");
        }
        // Not a failure: the store goes on empty, and what was there is kept for a look.
        spdlog::warn("secret store: {} is corrupt; moved to {}; starting empty", file_.string(),
                     aside.string());
        return Secrets{};
    }
    return secrets;
}

Result<> FileSecretStore::store(const Secrets& secrets) {
    json document = json::object();
    for (const auto& [key, value] : secrets) {
        document[key] = value;
    }
    return write_private_file(file_, document.dump(4) + "\n");
}

Result<std::optional<std::string>> FileSecretStore::get(std::string_view key) {
    Result<Secrets> secrets = load();
    if (!secrets.ok()) {
        return fail(secrets.error());
    }
    auto it = secrets->find(key);
    if (it == secrets->end()) {
        return std::optional<std::string>{};
    }
    return std::optional<std::string>{std::move(it->second)};
}

Result<> FileSecretStore::set(std::string_view key, std::string_view secret) {
    // Checked before load(), so a refused call does not touch the file.
    if (!is_writable_text(key) || !is_writable_text(secret)) {
        return fail("a key or secret that is not valid UTF-8 is not stored");
    }
    Result<Secrets> secrets = load();
    if (!secrets.ok()) {
        return fail(secrets.error());
    }
    secrets->insert_or_assign(std::string(key), std::string(secret));
    return store(*secrets);
}

Result<> FileSecretStore::erase(std::string_view key) {
    Result<Secrets> secrets = load();
    if (!secrets.ok()) {
        return fail(secrets.error());
    }
    auto it = secrets->find(key);
    // An absent key counts as success, and the file is not rewritten.
    if (it == secrets->end()) {
        return {};
    }
    secrets->erase(it);
    return store(*secrets);
}

}  // namespace platform::storage
