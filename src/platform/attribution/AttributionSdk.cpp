/*
 * Records attribution calls in memory and, when a log file is set, as JSON lines on disk. Each
 * AttributionSdk method passes its call through record(), which adds the API key and the current
 * customer user id, to the service's append(). The service owns the instances and one list of
 * records that they all share, in the order of the calls.
 */
#include "platform/attribution/AttributionSdk.h"

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/text/DateTimeFormat.h"

namespace platform::attribution {

void AttributionSdk::record(std::string call, std::string value) {
    service_.append({api_key_, std::move(call), std::move(value), customer_user_id_});
}

void AttributionSdk::set_app_store_type(AppStore store) {
    (void)store;  // one store today
    record("app_store", "google_play");
}

void AttributionSdk::connect() {
    connected_ = true;
    record("connect", "");
}

void AttributionSdk::set_customer_user_id(std::string id) {
    // The id is stored before the call is recorded, so this record already carries the new id.
    // Earlier records keep the id they were made with.
    customer_user_id_ = std::move(id);
    record("customer_user_id", customer_user_id_);
}

void AttributionSdk::send_event(std::string_view name) {
    record("event", std::string{name});
}

AttributionService::AttributionService(const Clock& clock, std::filesystem::path log_file)
    : clock_(clock), log_file_(std::move(log_file)) {}

AttributionSdk& AttributionService::instance(const std::string& api_key) {
    auto it = instances_.find(api_key);
    if (it == instances_.end()) {
        // The map holds pointers, so the returned reference stays valid when other keys are added.
        // Each instance refers back to this service and lives as long as it does.
        it = instances_.emplace(api_key, std::make_unique<AttributionSdk>(*this, api_key)).first;
    }
    return *it->second;
}

std::string AttributionService::events_text() const {
    std::string out;
    for (const auto& r : records_) {
        if (r.call == "event") {
            // An event "login" sent by user "17" gives "login user=17". One sent before an id was
            // set ends in "user=".
            out += (out.empty() ? "" : "\n") + r.value + " user=" + r.customer_user_id;
        }
    }
    return out;
}

void AttributionService::append(AttributionRecord record) {
    if (!log_file_.empty()) {
        nlohmann::json line = {{"time", text::format_round_trip(clock_.utc_now())},
                               {"api_key", record.api_key},
                               {"call", record.call}};
        if (record.call == "event") {
            line["name"] = record.value;
            line["customer_user_id"] = record.customer_user_id;
        } else if (!record.value.empty()) {
            line["value"] = record.value;
        }
        // The log names the player: it is created 0600, like every file of the user's own.
        const std::string text = line.dump() + "\n";
        const int fd = ::open(log_file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        bool written = fd >= 0;
        if (written) {
            // The whole line goes out in one write at the end of the file; a short write counts as
            // a failure just as a failed open does.
            written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::close(fd);
        }
        // The service is fire-and-forget: a file that cannot be written costs the record only.
        if (!written && !warned_) {
            warned_ = true;
            spdlog::warn("attribution: cannot append to {}", log_file_.string());
        }
    }
    // The record is moved last, since the JSON line above reads its fields. It is kept in memory
    // even when the file could not be written.
    records_.push_back(std::move(record));
}

}  // namespace platform::attribution
