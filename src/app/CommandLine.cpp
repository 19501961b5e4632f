/*
 * Turns the program's arguments into a set of options or one error text, and holds the usage text.
 * Parsing is a single pass from left to right that stops at the first argument it cannot use,
 * keeping what was read so far beside the error. A rule that joins several options is checked only
 * after the pass, so their order does not matter. Callers should look at the error before they
 * trust the options.
 */
#include "app/CommandLine.h"

namespace app {

const char* usage_text() {
    return "usage: delvora [--headless] [--settings FILE] [--script FILE|-] [--data-dir DIR]\n"
           "               [--fill-login EMAIL PASSWORD] [--version] [--help]\n"
           "  --headless        run without a window; needs --script\n"
           "  --settings FILE   the settings file (else $DELVORA_SETTINGS, else the shipped one)\n"
           "  --script FILE|-   run a driver script (with a window too: every frame is drawn)\n"
           "  --data-dir DIR    where layouts/ and assets/ are (else the build's source tree)\n"
           "  --fill-login E P  put an e-mail and password into the login form at start\n";
}

// The program's own name must not be in args, as element 0 is read like any other and would be
// refused as unknown. An option given twice keeps its last value.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    auto& o = parsed.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value and moves i onto it, so the loop's own ++i then
        // steps past it: for "--script -" at index 0, i becomes 1 and the loop goes on at 2. The
        // value is taken as it stands, even when it begins with dashes.
        auto value = [&](std::optional<std::string>& out) {
            if (i + 1 >= args.size()) {
                parsed.error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--settings") {
            if (!value(o.settings)) {
                return parsed;
            }
        } else if (a == "--script") {
            if (!value(o.script)) {
                return parsed;
            }
        } else if (a == "--data-dir") {
            if (!value(o.data_dir)) {
                return parsed;
            }
        } else if (a == "--fill-login") {
            // The e-mail is taken first and || stops at the first that is missing. The message set
            // by value() is then replaced, because it would speak of one value where two are
            // needed.
            if (!value(o.fill_email) || !value(o.fill_password)) {
                parsed.error = "--fill-login needs an e-mail and a password";
                return parsed;
            }
        } else if (a == "--version") {
            o.show_version = true;
        } else if (a == "--help" || a == "-h") {
            o.show_help = true;
        } else {
            parsed.error = "unknown argument " + a;
            return parsed;
        }
    }
    // Asking for help or the version needs no script, so these lift the rule.
    if (o.headless && !o.script && !o.show_help && !o.show_version) {
        parsed.error = "--headless needs --script FILE (or - for standard input)";
    }
    return parsed;
}

}  // namespace app
