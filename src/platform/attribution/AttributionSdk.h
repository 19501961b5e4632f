#pragma once

// The install-attribution stand-in: it records that this install belongs to a known player.
// Every call and event is appended, as one JSON object a line, to a local file (JSON lines) and
// kept in memory for tests and the headless driver:
//
//   {"time":"2026-03-03T10:00:00.0000000Z","api_key":"…","call":"connect"}
//   {"time":"…","api_key":"…","call":"event","name":"login","customer_user_id":"17"}
//
// The key is the service's configuration, not a secret of the player; it is written so that a
// reader can tell instances apart. AttributionService hands out one AttributionSdk per API key.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time/Clock.h"

namespace platform::attribution {

enum class AppStore { GooglePlay };

// One recorded call: "app_store", "connect", "customer_user_id" or "event".
struct AttributionRecord {
    std::string api_key;
    std::string call;
    std::string value;             // the store, the user id or the event's name
    std::string customer_user_id;  // as set when the record was made
};

class AttributionService;

class AttributionSdk {
  public:
    AttributionSdk(AttributionService& service, std::string api_key)
        : service_(service), api_key_(std::move(api_key)) {}
    AttributionSdk(const AttributionSdk&) = delete;
    AttributionSdk& operator=(const AttributionSdk&) = delete;

    void set_app_store_type(AppStore store);
    void connect();
    void set_customer_user_id(std::string id);
    void send_event(std::string_view name);

    [[nodiscard]] const std::string& api_key() const { return api_key_; }
    [[nodiscard]] const std::string& customer_user_id() const { return customer_user_id_; }
    [[nodiscard]] bool connected() const { return connected_; }

  private:
    void record(std::string call, std::string value);

    AttributionService& service_;
    std::string api_key_;
    std::string customer_user_id_;
    bool connected_ = false;
};

class AttributionService {
  public:
    // `log_file` empty: records are kept in memory only.
    AttributionService(const Clock& clock, std::filesystem::path log_file);
    AttributionService(const AttributionService&) = delete;
    AttributionService& operator=(const AttributionService&) = delete;

    // The same instance for the same key.
    [[nodiscard]] AttributionSdk& instance(const std::string& api_key);

    [[nodiscard]] const std::vector<AttributionRecord>& records() const { return records_; }
    // The events sent, one a line: "NAME user=ID".
    [[nodiscard]] std::string events_text() const;
    [[nodiscard]] const std::filesystem::path& log_file() const { return log_file_; }

  private:
    friend class AttributionSdk;
    void append(AttributionRecord record);

    const Clock& clock_;
    std::filesystem::path log_file_;
    std::map<std::string, std::unique_ptr<AttributionSdk>, std::less<>> instances_;
    std::vector<AttributionRecord> records_;
    bool warned_ = false;
};

}  // namespace platform::attribution
