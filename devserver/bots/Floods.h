#pragma once

// The costly half of a load run, beside the bots: web clients that loop the rankings list,
// logged-in accounts that loop the realtime RANKINGS (a whole board each time), and web clients
// that register accounts in a loop, each from a loopback address of its own (so the per-address
// limit on registrations does not stop them at once, and every registration that passes it
// hashes). Each flood client is a thread with a blocking connection, reopened when the server
// closes it; stop() ends them all.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace devserver::bots {

struct FloodSettings {
    std::string host = "127.0.0.1";
    std::uint16_t realtime_port = 0;
    std::uint16_t web_port = 0;
    std::string version = "1.0.0";
    int rankings = 0;   // web clients looping the list, and as many realtime accounts
    int registers = 0;  // web clients registering accounts
};

// The account of the realtime rankings flood client number index.
[[nodiscard]] inline std::string flood_email(int index) {
    return "flood" + std::to_string(index) + "@bots.invalid";
}

// What the floods got, counted as they go.
struct FloodTotals {
    long long web_lists = 0;
    long long web_list_bytes = 0;
    long long boards = 0;
    long long board_bytes = 0;
    long long registered = 0;
    long long refused = 0;  // "Too Many Attempts"
    long long other = 0;
    long long reconnects = 0;
};

struct FloodCounts {
    std::atomic<long long> web_lists{0};
    std::atomic<long long> web_list_bytes{0};
    std::atomic<long long> boards{0};
    std::atomic<long long> board_bytes{0};
    std::atomic<long long> registered{0};
    std::atomic<long long> refused{0};  // "Too Many Attempts"
    std::atomic<long long> other{0};
    std::atomic<long long> reconnects{0};
};

class Floods {
  public:
    explicit Floods(FloodSettings settings) : settings_(std::move(settings)) {}
    ~Floods() { stop(); }
    Floods(const Floods&) = delete;
    Floods& operator=(const Floods&) = delete;

    void start();
    void stop();
    [[nodiscard]] FloodTotals totals() const {
        return {counts_.web_lists.load(),   counts_.web_list_bytes.load(), counts_.boards.load(),
                counts_.board_bytes.load(), counts_.registered.load(),     counts_.refused.load(),
                counts_.other.load(),       counts_.reconnects.load()};
    }

  private:
    void web_rankings_client(int index);
    void realtime_rankings_client(int index);
    void register_client(int index);

    FloodSettings settings_;
    FloodCounts counts_;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

}  // namespace devserver::bots
