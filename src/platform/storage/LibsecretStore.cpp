/*
 * Reads, writes and removes secrets through libsecret's blocking calls, so a caller waits for the
 * service to answer. connect() is the way in: it probes the session bus and hands out a store
 * object that holds no connection of its own. Later calls find their item through the one shared
 * schema plus the key, and a GError becomes an Error in failure().
 */
#include "platform/storage/LibsecretStore.h"

#include <cstdlib>

#include <libsecret/secret.h>
#include <spdlog/spdlog.h>

namespace platform::storage {
namespace {

// libsecret is given the address of this schema on each call, so it is a static built once. With
// SECRET_SCHEMA_NONE the schema name takes part in the matching: changing the name or the
// attribute leaves items stored earlier unfound. The null name ends the attribute list.
const SecretSchema& schema() {
    static const SecretSchema value = {
        .name = "org.delvora.Client",
        .flags = SECRET_SCHEMA_NONE,
        .attributes = {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        .reserved = 0,
        .reserved1 = nullptr,
        .reserved2 = nullptr,
        .reserved3 = nullptr,
        .reserved4 = nullptr,
        .reserved5 = nullptr,
        .reserved6 = nullptr,
        .reserved7 = nullptr,
    };
    return value;
}

// The error of a failed call (the service's message, never the secret); frees the GError.
Error failure(const char* what, GError* error) {
    std::string message = std::string("secret service: ") + what + " failed";
    // set() can arrive here without a GError, when the store call just answers FALSE.
    if (error != nullptr) {
        message += std::string(": ") + error->message;
        g_error_free(error);
    }
    return fail(std::move(message));
}

}  // namespace

std::unique_ptr<LibsecretStore> LibsecretStore::connect() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || bus[0] == '\0') {
        return nullptr;
    }
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (service == nullptr || error != nullptr) {
        if (error != nullptr) {
            spdlog::info("secret service: not available: {}", error->message);
            g_error_free(error);
        }
        if (service != nullptr) {
            g_object_unref(service);
        }
        return nullptr;
    }
    g_object_unref(service);
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<LibsecretStore>(new LibsecretStore());
}

Result<std::optional<std::string>> LibsecretStore::get(std::string_view key) {
    const std::string name(key);
    GError* error = nullptr;
    // The last null ends the attribute list. A null result without an error means that nothing is
    // stored under the key.
    gchar* secret =
        secret_password_lookup_sync(&schema(), nullptr, &error, "key", name.c_str(), nullptr);
    if (error != nullptr) {
        return failure("lookup", error);
    }
    if (secret == nullptr) {
        return std::optional<std::string>{};
    }
    std::optional<std::string> value{secret};
    // The text is copied first, since this call wipes and frees libsecret's buffer.
    secret_password_free(secret);
    return value;
}

Result<> LibsecretStore::set(std::string_view key, std::string_view secret) {
    const std::string name(key);
    const std::string value(secret);
    const std::string label = "Delvora: " + name;
    GError* error = nullptr;
    gboolean stored =
        secret_password_store_sync(&schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   value.c_str(), nullptr, &error, "key", name.c_str(), nullptr);
    if (stored == FALSE || error != nullptr) {
        return failure("store", error);
    }
    return {};
}

Result<> LibsecretStore::erase(std::string_view key) {
    const std::string name(key);
    GError* error = nullptr;
    // The return value is ignored because FALSE without an error means that nothing matched, which
    // erase() counts as success.
    secret_password_clear_sync(&schema(), nullptr, &error, "key", name.c_str(), nullptr);
    if (error != nullptr) {
        return failure("clear", error);
    }
    return {};
}

}  // namespace platform::storage
