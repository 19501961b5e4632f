/*
 * Turns script text into ScriptLines, ready for the driver to run. parse_script() skips blank and
 * comment lines, tokenize() splits the others into words, and parse_words() finds the command by
 * the first word and lets its own parser fill in the line. The first malformed line ends the
 * parse, and its reason becomes the script's error.
 */
#include "app/headless/Script.h"

#include <algorithm>
#include <sstream>

namespace app::headless {

namespace {

struct Tokens {
    std::vector<std::string> words;
    std::string error;
};

// A quoted word ends at its closing quote even with no space after it, so "a"b gives the two words
// a and b. Empty quotes give an empty word, while a quote inside an unquoted word is an ordinary
// character.
Tokens tokenize(const std::string& line) {
    Tokens out;
    std::size_t i = 0;
    while (i < line.size()) {
        // Counting '\r' as a blank keeps it out of the last word when a script has CRLF line ends.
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
                    // Any escaped character but n stands for itself.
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

// Fills `line` from the words; returns the reason when they do not fit the command.
std::string parse_words(const std::vector<std::string>& words, ScriptLine& line) {
    // words[0] exists because parse_script() passes on only lines with something besides blanks.
    const auto& table = driver_commands();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const DriverCommand& c) { return c.name == words[0]; });
    if (it == table.end()) {
        return "unknown command \"" + words[0] + "\"";
    }
    // The line points into the table, so the table must outlive the script and keep its entries in
    // place.
    line.command = &*it;
    return it->parse(words, line) ? std::string{} : "usage: " + std::string(it->usage);
}

}  // namespace

ParsedScript parse_script(std::istream& in) {
    ParsedScript script;
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Skipped lines count too, so the numbers match the script as written.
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
            // Dropping the lines already read means a script with an error never carries a
            // runnable part.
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
