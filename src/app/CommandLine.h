#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// delvora [--headless] [--settings FILE] [--script FILE|-] [--data-dir DIR]
//         [--fill-login EMAIL PASSWORD] [--version] [--help]
struct CommandLine {
    bool headless = false;
    std::optional<std::string> settings;  // --settings FILE
    std::optional<std::string> script;    // --script FILE, or "-" for standard input
    std::optional<std::string> data_dir;  // --data-dir DIR: where layouts/ and assets/ are
    std::optional<std::string> fill_email;
    std::optional<std::string> fill_password;
    bool show_version = false;
    bool show_help = false;
};

struct ParsedCommandLine {
    CommandLine options;
    std::string error;  // empty when the arguments were understood
};

[[nodiscard]] ParsedCommandLine parse_command_line(const std::vector<std::string>& args);
[[nodiscard]] const char* usage_text();

}  // namespace app
