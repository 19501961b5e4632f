#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::headless {

// One line of a driver script. The grammar, one command a line ('#' starts a comment line):
//
//   wait S                          run frames for S seconds
//   until OBJECT equals|contains TEXT [within S]
//                                   run frames until the text matches (default 10 s)
//   until OBJECT interactable [within S]
//                                   run frames until the button can be pressed
//   until OBJECT shown [within S]   run frames until the object is shown (active, canvases on)
//   press OBJECT                    a button's click; refused if not interactable or hidden
//   refused OBJECT                  a button's click that must be refused (not interactable or
//                                   hidden); fails, having pressed it, when it is not
//   type OBJECT TEXT                set an input field's text
//   toggle OBJECT on|off
//   key tab|return
//   tap OBJECT                      a pointer click on the object
//   focus OBJECT                    focus an input field
//   print OBJECT                    print the object's text as a player reads it (without the
//                                   colour markup; expect and until match the markup too)
//   expect OBJECT equals|contains TEXT
//   shown OBJECT | hidden OBJECT
//   absent OBJECT                   no object of that name is shown (none exists, or it is hidden)
//   scene NAME [within S]           run frames until the scene NAME is loaded (default 10 s)
//   call BEHAVIOUR.OPERATION        run a behaviour's operation as a button bound to it would
//   scroll LIST to|by ROWS          put row ROWS of a recycling list at its top, or move it
//                                   by ROWS rows (negative: back up); the glide stops
//   fling LIST ROWS_PER_SECOND      let the list glide from that speed (negative: upwards), as
//                                   the release of a drag does
//   row LIST INDEX [equals|contains TEXT]
//                                   print the texts of the list's row INDEX, joined by " | ", or
//                                   expect them to match; the row must be on screen
//   dump                            print the live scene graph
//   screenshot FILE                 save the window as PNG (with a window only)
//   window WIDTH HEIGHT             resize the window to WIDTH × HEIGHT pixels (with a window only)
//   apart OBJECT                    nothing drawn of OBJECT (with what lies below it) covers a text
//                                   or a button drawn outside it (with a window only)
//   tidy OBJECT                     every text below OBJECT stays inside its rectangle, and no two
//                                   of its texts and buttons overlap unless one belongs to the
//                                   other (with a window only)
//   contrast OBJECT [table]         measure in the drawn pixels the contrast of every text and
//                                   control below OBJECT, print the table, and (without
//                                   "table") fail on any under 4.5:1 (with a window only)
//   consent accept|reject           answer the open consent dialog ("Accept all" / "Reject all")
//   advert NETWORK ACTION           steer a simulated advert network (rectaudio, iconaudio,
//                                   sceneaudio): ready loads an advert; finish, skip, fail and
//                                   cancel end the playing one
//   advert video ready|earn|close|fail  the rewarded video: loaded, run to its end, closed by
//                                   the player, failed
//
// OBJECT and TEXT may be quoted with double quotes; inside quotes \" \\ and \n are escapes, and
// an unquoted word may hold \n too.
class HeadlessDriver;
struct ScriptLine;

// One command of the script language: its name, the words it takes (shown as "usage: " and
// these when a line does not fit), how it reads a line's words (words[0] is the name) into a
// ScriptLine, false when they do not fit, and what the driver does with the line, false when it
// failed (having said why). The table is driver_commands().
struct DriverCommand {
    std::string_view name;
    std::string_view usage;
    bool (*parse)(const std::vector<std::string>& words, ScriptLine& line);
    bool (HeadlessDriver::*run)(const ScriptLine& line);
};

// Every command, each once; defined with the driver's run functions.
[[nodiscard]] const std::vector<DriverCommand>& driver_commands();

enum class Match { Equals, Contains, Interactable, Shown, Hidden };

struct ScriptLine {
    int number = 0;  // 1-based line number in the script
    const DriverCommand* command = nullptr;
    std::string object;  // OBJECT, NAME or BEHAVIOUR.OPERATION
    std::string text;    // TEXT; for toggle "on"/"off"; for key "tab"/"return"
    Match match = Match::Equals;
    double seconds = 0.0;     // wait S, or the "within" limit
    std::int64_t amount = 0;  // scroll's ROWS, fling's ROWS_PER_SECOND, row's INDEX, WIDTH
    std::int64_t height = 0;  // window's HEIGHT
    bool expects = false;     // row with "equals|contains TEXT"
};

struct ParsedScript {
    std::vector<ScriptLine> lines;
    std::optional<std::string> error;  // "line N: ..." for the first malformed line
};

[[nodiscard]] ParsedScript parse_script(std::istream& in);
[[nodiscard]] ParsedScript parse_script_text(const std::string& text);

}  // namespace app::headless
