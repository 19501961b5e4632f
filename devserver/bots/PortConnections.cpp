#include "devserver/bots/PortConnections.h"

#include <fstream>
#include <sstream>
#include <string>

namespace devserver::bots {

std::map<std::uint16_t, int> established_on(const std::vector<std::uint16_t>& ports) {
    std::map<std::uint16_t, int> counts;
    for (const auto port : ports) {
        counts[port] = 0;
    }
    constexpr const char* kEstablished = "01";
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the column names
        while (std::getline(in, line)) {
            // "  0: 0100007F:1E64 0100007F:C822 01 ...": slot, local, remote, state.
            std::istringstream fields(line);
            std::string slot;
            std::string local;
            std::string remote;
            std::string state;
            if (!(fields >> slot >> local >> remote >> state) || state != kEstablished) {
                continue;
            }
            const auto colon = local.rfind(':');
            if (colon == std::string::npos) {
                continue;
            }
            try {
                const auto port =
                    static_cast<std::uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16));
                if (const auto found = counts.find(port); found != counts.end()) {
                    ++found->second;
                }
            } catch (const std::exception&) {
            }
        }
    }
    return counts;
}

}  // namespace devserver::bots
