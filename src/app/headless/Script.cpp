#include "app/headless/Script.h"

#include <charconv>
#include <map>
#include <sstream>

namespace app::headless {

namespace {

constexpr double kDefaultWithin = 10.0;

struct Tokens {
    std::vector<std::string> words;
    std::string error;
};

Tokens tokenize(const std::string& line) {
    Tokens out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size()) {
                    const char e = line[i++];
                    word += e == 'n' ? '\n' : e;
                } else {
                    word += c;
                }
            }
            if (!closed) {
                out.error = "unclosed quote";
                return out;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                word += line[i++];
            }
            // Unquoted texts may use \n too.
            for (std::size_t at = word.find("\\n"); at != std::string::npos;
                 at = word.find("\\n", at + 1)) {
                word.replace(at, 2, "\n");
            }
        }
        out.words.push_back(std::move(word));
    }
    return out;
}

std::optional<double> parse_seconds(const std::string& s) {
    double value = 0;
    const auto* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, value);
    if (ec != std::errc{} || ptr != end || value < 0) {
        return std::nullopt;
    }
    return value;
}

const std::map<std::string, Command, std::less<>>& commands() {
    static const std::map<std::string, Command, std::less<>> table = {
        {"wait", Command::Wait},
        {"until", Command::Until},
        {"press", Command::Press},
        {"refused", Command::Refused},
        {"type", Command::Type},
        {"toggle", Command::Toggle},
        {"key", Command::Key},
        {"tap", Command::Tap},
        {"focus", Command::Focus},
        {"print", Command::Print},
        {"expect", Command::Expect},
        {"shown", Command::Shown},
        {"hidden", Command::Hidden},
        {"scene", Command::Scene},
        {"call", Command::Call},
        {"dump", Command::Dump},
        {"screenshot", Command::Screenshot},
        {"consent", Command::Consent},
        {"scroll", Command::Scroll},
        {"row", Command::Row},
        {"fling", Command::Fling},
        {"advert", Command::Advert},
    };
    return table;
}

// Reads "[within S]" from words[at...]; false when something else is there.
bool read_within(const std::vector<std::string>& w, std::size_t at, double& seconds) {
    seconds = kDefaultWithin;
    if (w.size() == at) {
        return true;
    }
    if (w.size() != at + 2 || w[at] != "within") {
        return false;
    }
    auto s = parse_seconds(w[at + 1]);
    if (!s) {
        return false;
    }
    seconds = *s;
    return true;
}

std::optional<std::int64_t> parse_whole(const std::string& s) {
    std::int64_t value = 0;
    const auto* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, value);
    if (ec != std::errc{} || ptr != end || s.empty()) {
        return std::nullopt;
    }
    return value;
}

bool read_match(const std::string& word, Match& match) {
    if (word == "equals") {
        match = Match::Equals;
        return true;
    }
    if (word == "contains") {
        match = Match::Contains;
        return true;
    }
    return false;
}

// Fills `line` from the words; returns the reason when they do not fit the command.
std::string parse_words(const std::vector<std::string>& w, ScriptLine& line) {
    const auto it = commands().find(w[0]);
    if (it == commands().end()) {
        return "unknown command \"" + w[0] + "\"";
    }
    line.command = it->second;
    const std::size_t n = w.size();
    switch (line.command) {
        case Command::Wait: {
            auto s = n == 2 ? parse_seconds(w[1]) : std::nullopt;
            if (!s) {
                return "usage: wait SECONDS";
            }
            line.seconds = *s;
            return {};
        }
        case Command::Until:
            if (n >= 3 && (w[2] == "interactable" || w[2] == "shown")) {
                line.object = w[1];
                line.match = w[2] == "shown" ? Match::Shown : Match::Interactable;
                return read_within(w, 3, line.seconds)
                           ? std::string{}
                           : "usage: until OBJECT " + w[2] + " [within SECONDS]";
            }
            if (n < 4 || !read_match(w[2], line.match) || !read_within(w, 4, line.seconds)) {
                return "usage: until OBJECT equals|contains TEXT [within SECONDS]";
            }
            line.object = w[1];
            line.text = w[3];
            return {};
        case Command::Expect:
            if (n != 4 || !read_match(w[2], line.match)) {
                return "usage: expect OBJECT equals|contains TEXT";
            }
            line.object = w[1];
            line.text = w[3];
            return {};
        case Command::Type:
            if (n != 3) {
                return "usage: type OBJECT TEXT";
            }
            line.object = w[1];
            line.text = w[2];
            return {};
        case Command::Toggle:
            if (n != 3 || (w[2] != "on" && w[2] != "off")) {
                return "usage: toggle OBJECT on|off";
            }
            line.object = w[1];
            line.text = w[2];
            return {};
        case Command::Key:
            if (n != 2 || (w[1] != "tab" && w[1] != "return")) {
                return "usage: key tab|return";
            }
            line.text = w[1];
            return {};
        case Command::Consent:
            if (n != 2 || (w[1] != "accept" && w[1] != "reject")) {
                return "usage: consent accept|reject";
            }
            line.text = w[1];
            return {};
        case Command::Scene:
            if (n < 2 || !read_within(w, 2, line.seconds)) {
                return "usage: scene NAME [within SECONDS]";
            }
            line.object = w[1];
            return {};
        case Command::Call: {
            const auto dot = n == 2 ? w[1].find('.') : std::string::npos;
            if (dot == std::string::npos || dot == 0 || dot + 1 == w[1].size()) {
                return "usage: call BEHAVIOUR.OPERATION";
            }
            line.object = w[1];
            return {};
        }
        case Command::Scroll: {
            auto rows = n == 4 ? parse_whole(w[3]) : std::nullopt;
            if (!rows || (w[2] != "to" && w[2] != "by") || (w[2] == "to" && *rows < 0)) {
                return "usage: scroll LIST to|by ROWS";
            }
            line.object = w[1];
            line.text = w[2];
            line.amount = *rows;
            return {};
        }
        case Command::Fling: {
            auto speed = n == 3 ? parse_whole(w[2]) : std::nullopt;
            if (!speed) {
                return "usage: fling LIST ROWS_PER_SECOND";
            }
            line.object = w[1];
            line.amount = *speed;
            return {};
        }
        case Command::Row: {
            auto index = n >= 3 ? parse_whole(w[2]) : std::nullopt;
            line.expects = n == 5;
            if (!index || *index < 0 || (n != 3 && n != 5) ||
                (line.expects && !read_match(w[3], line.match))) {
                return "usage: row LIST INDEX [equals|contains TEXT]";
            }
            line.object = w[1];
            line.amount = *index;
            line.text = line.expects ? w[4] : std::string{};
            return {};
        }
        case Command::Dump:
            return n == 1 ? std::string{} : "usage: dump";
        case Command::Advert: {
            constexpr std::string_view kUsage =
                "usage: advert rectaudio|iconaudio|sceneaudio ready|finish|skip|fail|cancel, or "
                "advert video ready|earn|close|fail";
            const auto one_of = [](const std::string& word, auto... choices) {
                return ((word == choices) || ...);
            };
            const bool audio = n == 3 && one_of(w[1], "rectaudio", "iconaudio", "sceneaudio") &&
                               one_of(w[2], "ready", "finish", "skip", "fail", "cancel");
            const bool video =
                n == 3 && w[1] == "video" && one_of(w[2], "ready", "earn", "close", "fail");
            if (!audio && !video) {
                return std::string(kUsage);
            }
            line.object = w[1];
            line.text = w[2];
            return {};
        }
        case Command::Screenshot:
        case Command::Press:
        case Command::Refused:
        case Command::Tap:
        case Command::Focus:
        case Command::Print:
        case Command::Shown:
        case Command::Hidden:
            if (n != 2) {
                return "usage: " + w[0] + " OBJECT";
            }
            line.object = w[1];
            return {};
    }
    return "unknown command";
}

}  // namespace

ParsedScript parse_script(std::istream& in) {
    ParsedScript script;
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        const auto first = raw.find_first_not_of(" \t\r");
        if (first == std::string::npos || raw[first] == '#') {
            continue;
        }
        auto tokens = tokenize(raw);
        std::string reason = tokens.error;
        ScriptLine line;
        line.number = number;
        if (reason.empty()) {
            reason = parse_words(tokens.words, line);
        }
        if (!reason.empty()) {
            script.error = "line " + std::to_string(number) + ": " + reason + ": " + raw;
            script.lines.clear();
            return script;
        }
        script.lines.push_back(std::move(line));
    }
    return script;
}

ParsedScript parse_script_text(const std::string& text) {
    std::istringstream in(text);
    return parse_script(in);
}

}  // namespace app::headless
