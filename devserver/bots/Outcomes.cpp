#include "devserver/bots/Outcomes.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace devserver::bots {

bool write_outcomes(const std::filesystem::path& file, const std::vector<BotOutcome>& outcomes) {
    std::ofstream out(file, std::ios::trunc);
    for (const auto& o : outcomes) {
        char gems[64];
        std::snprintf(gems, sizeof gems, "%.17g", o.acknowledged_gems);
        out << "bot " << o.index << " credited " << o.credited << " acknowledged_gems " << gems
            << " reconnects " << o.reconnects << " reconnect_failures " << o.reconnect_failures
            << " longest_outage_ms " << o.longest_outage_ms << " credited_since_rejoin "
            << o.credited_since_rejoin << " in_play " << o.in_play << "\n";
    }
    out.flush();
    return static_cast<bool>(out);
}

std::optional<std::vector<BotOutcome>> read_outcomes(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::vector<BotOutcome> outcomes;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        BotOutcome o;
        std::string names[8];
        fields >> names[0] >> o.index >> names[1] >> o.credited >> names[2] >>
            o.acknowledged_gems >> names[3] >> o.reconnects >> names[4] >> o.reconnect_failures >>
            names[5] >> o.longest_outage_ms >> names[6] >> o.credited_since_rejoin >> names[7] >>
            o.in_play;
        if (!fields || names[0] != "bot" || names[1] != "credited" ||
            names[2] != "acknowledged_gems" || names[3] != "reconnects" ||
            names[4] != "reconnect_failures" || names[5] != "longest_outage_ms" ||
            names[6] != "credited_since_rejoin" || names[7] != "in_play") {
            return std::nullopt;
        }
        outcomes.push_back(o);
    }
    return outcomes;
}

}  // namespace devserver::bots
