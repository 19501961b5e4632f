#pragma once

// What each of the load tool's processes reports at the end of a run, through its pipe: the
// counts of its bots and its hostile crowd, the latencies per kind and each bot's outcome.

#include <array>
#include <cstdint>
#include <vector>

#include "devserver/bots/BotClient.h"
#include "devserver/bots/Outcomes.h"
#include "devserver/bots/ProcessPipes.h"

namespace devserver::bots {

// What one process counts of its bots and its hostile crowd at the end.
struct ProcessCounts {
    int connected = 0;
    int logged_in = 0;
    int failed = 0;
    int hostile_open = 0;
    int hostile_closed = 0;
    int lost = 0;
    int reconnects = 0;
    int reconnect_failures = 0;
    int dropped = 0;
    int unanswered = 0;
    int logged_out = 0;
    int handshakes_late = 0;
    long long credited = 0;

    ProcessCounts& operator+=(const ProcessCounts& o) {
        connected += o.connected;
        logged_in += o.logged_in;
        failed += o.failed;
        hostile_open += o.hostile_open;
        hostile_closed += o.hostile_closed;
        lost += o.lost;
        reconnects += o.reconnects;
        reconnect_failures += o.reconnect_failures;
        dropped += o.dropped;
        unanswered += o.unanswered;
        logged_out += o.logged_out;
        handshakes_late += o.handshakes_late;
        credited += o.credited;
        return *this;
    }
};

// What one process reports at the end: its counts, the latencies per kind and each bot's outcome.
struct ProcessReport {
    ProcessCounts counts;
    std::array<std::vector<std::int64_t>, kKinds> samples;
    std::vector<BotOutcome> outcomes;
};

inline constexpr std::uint64_t kMostValues = 1ull << 32;

inline bool send_report(int fd, const ProcessReport& report) {
    bool ok = send_value(fd, report.counts);
    for (const auto& values : report.samples) {
        ok = ok && send_values(fd, values);
    }
    return ok && send_values(fd, report.outcomes);
}

inline bool receive_report(int fd, ProcessReport& report) {
    bool ok = receive_value(fd, report.counts);
    for (auto& values : report.samples) {
        ok = ok && receive_values(fd, values, kMostValues);
    }
    return ok && receive_values(fd, report.outcomes, kMostValues);
}

}  // namespace devserver::bots
