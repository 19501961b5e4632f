/*
 * Runs short scripts through the headless driver against a small scene and checks the exit code,
 * the printed output and the error text. The expectations fix three codes: 0 for a script that
 * passes, 1 for a step that fails and 2 for a script that does not parse. Two behaviours defined
 * here give the scene something to act on, a counter and a long list. Engine, clock and both
 * output streams belong to the fixture, so several runs in one test build on each other's state.
 * The parser tests need no engine and call parse_script_text directly.
 */
#include "app/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/Services.h"
#include "platform/ads/AdvertNetworks.h"
#include "platform/attribution/AttributionSdk.h"
#include "platform/consent/ConsentSdk.h"
#include "platform/device/Clipboard.h"
#include "platform/engine/RecyclingList.h"

namespace app::headless {
namespace {

// Counts its operation runs into the text "Count".
class Counter final : public platform::Behaviour {
  public:
    Counter() {
        // The name given here is the one scripts use in "call Counter.add" and the one the dump
        // shows for the buttons as "button=Counter.add".
        add_operation("add", [this] { set(count_ + 1); });
    }
    [[nodiscard]] std::string_view kind() const override { return "Counter"; }
    // Return counts one, Tab ten, as a screen polling its keys would.
    void update() override {
        if (engine().input().key_down(platform::Key::Return)) {
            set(count_ + 1);
        }
        if (engine().input().key_down(platform::Key::Tab)) {
            set(count_ + 10);
        }
    }
    // Keeps the number and the shown text in step; the tests read only the text. The object must
    // have a child "Count" that carries a Text component.
    void set(int n) {
        count_ = n;
        game_object().find_child("Count")->get_component<platform::Text>()->text =
            std::to_string(n);
    }
    int count_ = 0;
};

// A thousand rows "n" | "n²" for the recycling list "List" beside it.
class Squares final : public platform::Behaviour, public platform::RecyclingListDataSource {
  public:
    [[nodiscard]] std::string_view kind() const override { return "Squares"; }
    void awake() override {
        // The list component must sit on the same object as this behaviour. Until this call the
        // list has no source for its rows.
        game_object().get_component<platform::RecyclableScrollRect>()->set_data_source(this);
    }
    std::size_t GetItemCount() override { return 1000; }
    // Row objects are reused for other indexes while the list scrolls, so both texts are written
    // on each call. A row needs at least two Text components, the index first and its square
    // second.
    void SetCell(platform::GameObject& row, std::size_t index) override {
        auto texts = row.get_components_in_children<platform::Text>();
        texts[0]->text = std::to_string(index);
        texts[1]->text = std::to_string(index * index);
    }
};

class HeadlessDriverTest : public ::testing::Test {
  protected:
    // The behaviour types are added before the scene is loaded, because the scene refers to them
    // by these names.
    HeadlessDriverTest() : engine_(clock_, {.data_dir = DELVORA_SOURCE_DIR "/tests/app/data"}) {
        engine_.behaviour_types().add<Counter>("Counter");
        engine_.behaviour_types().add<Squares>("Squares");
        // At 20 frames a second a frame lasts 0.05 s, so a limit of 0.2 s in the scripts below
        // amounts to about four frames.
        engine_.application().target_frame_rate = 20;
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // load is reported with EXPECT and the test body still runs.
        EXPECT_TRUE(engine_.load_scene_now("Tiny"));
    }
    // Pacer and driver are new for each call, while the scene, the clock and the text already in
    // out_ and err_ carry over. A test that compares the whole of out_ therefore sees the output
    // of its earlier runs too.
    int run(const std::string& script) {
        ManualPacer pacer(clock_);
        HeadlessDriver driver(engine_, pacer, out_, err_);
        return driver.run(parse_script_text(script));
    }
    // Declared before engine_, whose constructor takes it: members are initialised in the order of
    // declaration.
    platform::ManualClock clock_;
    platform::Engine engine_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(HeadlessDriverTest, PressTypeToggleAndExpectRunTheGame) {
    // The count goes 1, 2 with the presses, 3 when the toggle is switched on and 4 with the direct
    // call. The last expect still finds 4, which shows that the two refused presses did not run
    // the operation.
    EXPECT_EQ(run("press AddButton\n"
                  "press AddButton\n"
                  "expect Count equals 2\n"
                  "type Name \"Miner Joe\"\n"
                  "expect Name equals \"Miner Joe\"\n"
                  "toggle Sound on\n"
                  "expect Count equals 3\n"
                  "call Counter.add\n"
                  "until Count contains 4 within 1\n"
                  "shown AddButton\n"
                  "hidden HiddenButton\n"
                  "refused LockedButton\n"
                  "refused HiddenButton\n"
                  "expect Count equals 4\n"
                  "print Count\n"),
              0)
        << err_.str();
    // Comparing the whole output also shows that the other commands print nothing when they pass.
    EXPECT_EQ(out_.str(), "Count: 4\n");
}

// A player reads the words, not the colour markup the game writes around its amounts; expect
// still matches the text as the game wrote it.
TEST_F(HeadlessDriverTest, PrintShowsWhatAPlayerReads) {
    // Written straight into the component, past Counter::set, so the next count would overwrite
    // it; this script therefore does nothing that counts.
    engine_.find("Count")->get_component<platform::Text>()->text =
        "<color=#FFB800>3</color> Digger <b>Goblins</b>";
    EXPECT_EQ(run("print Count\n"
                  "expect Count contains \"<color=#FFB800>3</color>\"\n"),
              0)
        << err_.str();
    EXPECT_EQ(out_.str(), "Count: 3 Digger Goblins\n");
}

// absent passes for an object that does not exist or is hidden, and fails for a shown one.
TEST_F(HeadlessDriverTest, AbsentMeansNothingOfThatNameIsShown) {
    EXPECT_EQ(run("absent Nobody\nabsent HiddenButton\n"), 0) << err_.str();
    EXPECT_EQ(run("absent AddButton\n"), 1);
    EXPECT_NE(err_.str().find("line 1: expected no \"AddButton\" on screen, but it is shown"),
              std::string::npos)
        << err_.str();
}

TEST_F(HeadlessDriverTest, TheClipboardAndTheLastOpenedPageReadLikeTexts) {
    platform::device::InMemoryClipboard clipboard;
    platform::Services services;
    services.clipboard = &clipboard;
    engine_.set_services(services);
    // Keeps the test from starting a real browser; open_url is still expected to succeed and to be
    // recorded for the script to read.
    engine_.application().launch_browser = false;
    // Before anything is copied or opened both names read as an empty text instead of failing as
    // unknown objects.
    EXPECT_EQ(run("expect clipboard equals \"\"\n"
                  "expect opened_url equals \"\"\n"),
              0)
        << err_.str();
    clipboard.set_text("0xfeed");
    ASSERT_TRUE(engine_.application().open_url("http://127.0.0.1:8080/pages/guide.html"));
    EXPECT_EQ(run("print clipboard\n"
                  "until clipboard equals 0xfeed within 1\n"
                  "expect opened_url contains /pages/guide.html\n"
                  "print opened_url\n"),
              0)
        << err_.str();
    // The two print lines come from the second run; the first run held only expect lines and added
    // nothing.
    EXPECT_EQ(out_.str(),
              "clipboard: 0xfeed\nopened_url: http://127.0.0.1:8080/pages/guide.html\n");
    // The message has to give both the wanted and the actual value, so that a failed script can be
    // understood without running it again.
    EXPECT_EQ(run("expect clipboard equals 0xbeef\n"), 1);
    EXPECT_NE(err_.str().find("expected \"clipboard\" to equal \"0xbeef\", but it was \"0xfeed\""),
              std::string::npos)
        << err_.str();
}

TEST_F(HeadlessDriverTest, ConsentIsAnsweredAndTheConsentAndAttributionRecordsRead) {
    platform::consent::ConsentSdk consent(clock_, nullptr, {});
    platform::attribution::AttributionService attribution(clock_, {});
    platform::Services services;
    services.consent = &consent;
    services.attribution = &attribution;
    engine_.set_services(services);
    engine_.application().launch_browser = false;

    // Runs before show_first_layer, so there is a consent service but no dialog to answer, and the
    // step must fail rather than pass silently.
    EXPECT_EQ(run("consent accept\n"), 1);
    EXPECT_NE(err_.str().find("line 1: no consent dialog is open"), std::string::npos)
        << err_.str();

    platform::Subscriptions owner;
    consent.show_first_layer(owner, nullptr);
    auto& sdk = attribution.instance("K");
    // The id is set before the event is sent, since the script expects the event to be recorded
    // together with it as "login user=3".
    sdk.set_customer_user_id("3");
    sdk.send_event("login");
    // The same address is opened twice on purpose: opened_url_count must be 2, so repeated
    // openings are counted separately.
    ASSERT_TRUE(engine_.application().open_url("https://sponsor.example/"));
    ASSERT_TRUE(engine_.application().open_url("https://sponsor.example/"));
    // Choice and consent string are empty while the dialog is open; the reject line closes it and
    // fills both. For the string only a "C" is asked for, which leaves its exact content open.
    EXPECT_EQ(run("expect consent_dialog equals open\n"
                  "expect consent_choice equals \"\"\n"
                  "expect consent_string equals \"\"\n"
                  "consent reject\n"
                  "expect consent_dialog equals closed\n"
                  "expect consent_choice equals reject_all\n"
                  "expect consent_string contains C\n"
                  "expect attribution_events equals \"login user=3\"\n"
                  "expect opened_url_count equals 2\n"),
              0)
        << err_.str();
}

TEST_F(HeadlessDriverTest, WithoutAConsentServiceTheCommandFails) {
    // No services are set here, and the message differs from the one for a service whose dialog is
    // not open.
    EXPECT_EQ(run("consent reject\n"), 1);
    EXPECT_NE(err_.str().find("line 1: there is no consent service"), std::string::npos)
        << err_.str();
}

// The driver steers the simulated advert networks; a step the network cannot take fails the run.
TEST_F(HeadlessDriverTest, AdvertLinesSteerTheScriptedNetworks) {
    EXPECT_EQ(run("advert rectaudio ready\n"), 1) << "no networks in this run";
    platform::ads::AdvertNetworkConfig config;
    // Has to be set before the networks are built from this configuration; in this mode the advert
    // lines of the script decide what happens.
    config.simulation.mode = platform::ads::SimulationMode::Scripted;
    platform::ads::AdvertNetworks networks(config, nullptr);
    networks.attach(engine_);
    platform::Services services;
    services.adverts = &networks;
    engine_.set_services(services);
    EXPECT_EQ(run("advert rectaudio ready\n"
                  "until AddButton shown within 1\n"),
              0)
        << err_.str();
    // Looks at the network object itself, so the test does not depend on the driver's own report
    // of the step.
    EXPECT_TRUE(networks.rect_audio()->is_advert_available(config.rectaudio_ad_unit));
    // Starts an advert from outside the script so that finish has one to end. The skip that
    // follows then finds none playing and must fail.
    networks.rect_audio()->play(config.rectaudio_ad_unit);
    EXPECT_EQ(run("advert rectaudio finish\n"), 0) << err_.str();
    EXPECT_FALSE(networks.rect_audio()->playing());
    EXPECT_EQ(run("advert rectaudio skip\n"), 1);
    EXPECT_NE(err_.str().find("advert rectaudio skip: no advert is playing"), std::string::npos)
        << err_.str();
    // The button is never switched on, so the wait runs out and the run fails.
    EXPECT_EQ(run("until HiddenButton shown within 0.2\n"), 1);
    // hidden waits for a switched-off or missing object, like absent, and fails for a shown one.
    EXPECT_EQ(run("until HiddenButton hidden within 0.2\n"
                  "until NoSuchObject hidden within 0.2\n"),
              0)
        << err_.str();
    EXPECT_EQ(run("until AddButton hidden within 0.2\n"), 1);
    EXPECT_NE(err_.str().find("expected \"AddButton\" to be hidden within"), std::string::npos)
        << err_.str();
}

TEST_F(HeadlessDriverTest, TapFocusAndKeysReachTheGameAsAPlayerWouldSend) {
    // Unlike press, a tap that hits a hidden or locked button does not fail the script; it just
    // has no effect, so the count stays at 1. Return then makes it 2, Tab 12 and the toggle 13.
    EXPECT_EQ(run("tap AddButton\n"  // a pointer click presses the button
                  "expect Count equals 1\n"
                  "tap HiddenButton\n"  // a click on a hidden panel does nothing
                  "tap LockedButton\n"
                  "expect Count equals 1\n"
                  "key return\n"
                  "expect Count equals 2\n"
                  "key tab\n"
                  "expect Count equals 12\n"
                  "focus Name\n"
                  "type Name secret\n"
                  "tap Sound\n"  // flips the toggle, which adds one
                  "expect Count equals 13\n"),
              0)
        << err_.str();
    // Stops the test here if no field has the focus, because the next line dereferences the
    // pointer.
    ASSERT_NE(engine_.focused_field(), nullptr);
    EXPECT_EQ(engine_.focused_field()->text, "secret");
    EXPECT_TRUE(engine_.find("Sound")->get_component<platform::Toggle>()->is_on);
}

TEST_F(HeadlessDriverTest, FailuresNameTheLineAndWhatWasThere) {
    struct Case {
        const char* script;
        // A part of the expected error text. Some entries stop at "within" and so leave the
        // wording of the time limit open.
        const char* message;
    };
    // All cases run in one scene, so their order matters: the first expects a count of exactly 1
    // after its press and needs the counter still at 0. The case with a blank line and a comment
    // line shows that both count towards the line number. The last four use commands that need a
    // window and must fail with a message here.
    const Case cases[] = {
        {"press AddButton\nexpect Count equals 5\n",
         "line 2: expected \"Count\" to equal \"5\", but it was \"1\""},
        {"press LockedButton\n",
         "line 1: cannot press \"LockedButton\": the button is not interactable"},
        {"press HiddenButton\n",
         "line 1: cannot press \"HiddenButton\": the button's panel is hidden"},
        {"\n# a comment\nprint Nobody\n", "line 3: no object named \"Nobody\""},
        {"shown HiddenButton\n", "line 1: expected \"HiddenButton\" to be shown, but it is hidden"},
        {"until Count equals 9 within 0.5\n", "line 1: expected \"Count\" to equal \"9\" within"},
        {"scene Elsewhere within 0.2\n", "line 1: expected scene \"Elsewhere\" within"},
        {"call Counter.nothing\n", "line 1: Counter has no operation \"nothing\""},
        {"call Nobody.add\n", "line 1: no behaviour \"Nobody\" in the scene"},
        {"press Count\n", "line 1: cannot press \"Count\": it is not a button"},
        {"refused AddButton\nexpect Count equals 1\n",
         "line 1: expected pressing \"AddButton\" to be refused, but it was pressed"},
        {"type Count hello\n", "line 1: \"Count\" is not an input field"},
        {"focus Sound\n", "line 1: \"Sound\" is not an input field"},
        {"toggle Name on\n", "line 1: \"Name\" is not a toggle"},
        {"until AddButton contains x within 0.2\n", "but it was (no text)"},
        {"screenshot shot.png\n", "line 1: screenshots need the window"},
        {"window 360 640\n", "line 1: resizing needs the window"},
        {"apart Count\n", "line 1: checking what is drawn needs the window"},
        {"tidy Count\n", "line 1: checking what is drawn needs the window"},
    };
    for (const auto& c : cases) {
        // Empties the error text, so that a message left by an earlier case cannot satisfy this
        // one.
        err_.str("");
        EXPECT_EQ(run(c.script), 1) << c.script;
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    }
}

TEST_F(HeadlessDriverTest, AMalformedLineStopsTheScriptBeforeAnythingRuns) {
    // The first line is valid and would raise the count. That the count is still "0" afterwards
    // shows that the whole script is parsed before its first step runs, and the code 2 sets this
    // apart from a failed step.
    EXPECT_EQ(run("press AddButton\nfrobnicate Count\npress AddButton\n"), 2);
    EXPECT_NE(err_.str().find("line 2: unknown command \"frobnicate\""), std::string::npos)
        << err_.str();
    EXPECT_EQ(engine_.find("Count")->get_component<platform::Text>()->text, "0");
}

TEST(ScriptParser, MalformedLinesAreNamed) {
    // The entries cover missing arguments, unknown words where a keyword belongs, numbers that do
    // not parse or are out of range (such as "window 0 640" and "scroll List to -1"), surplus
    // words and an unclosed quote.
    const char* bad[] = {
        "wait",
        "wait soon",
        "until Count 3",
        "until Count equals",
        "expect Count is 3",
        "toggle Sound maybe",
        "key escape",
        "scene",
        "scene Main within",
        "call Counter",
        "dump now",
        "consent",
        "consent maybe",
        "consent accept now",
        "type Name",
        "press",
        "refused",
        "print \"unclosed",
        "scroll List",
        "scroll List up 3",
        "scroll List to -1",
        "scroll List by lots",
        "row List",
        "row List -2",
        "row List 3 equals",
        "row List 3 is 9",
        "fling List",
        "window 360",
        "window 360 tall",
        "window 0 640",
        "window 360 99999",
        "apart",
        "tidy A B",
        "absent",
        "fling List fast",
        "advert",
        "advert rectaudio",
        "advert radio ready",
        "advert rectaudio explode",
        "advert rectaudio ready now",
        "until AddButton shown soon",
    };
    for (const char* line : bad) {
        const auto script = parse_script_text(std::string("wait 1\n") + line + "\n");
        ASSERT_TRUE(script.error.has_value()) << line;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(script.error->rfind("line 2: ", 0), 0u) << *script.error;
        EXPECT_TRUE(script.lines.empty());
    }
}

TEST(ScriptParser, QuotesAndEscapes) {
    // After the C++ escapes the parser receives a backslash followed by "n" or by a quote mark,
    // and has to turn these into a line break and a plain quote. The second line shows that this
    // also works outside quotes.
    const auto script = parse_script_text(
        "expect \"Main Camera\" equals \"two\\nlines \\\"quoted\\\"\"\n"
        "until Gems_Amount contains 1\\n2 within 2.5\n");
    ASSERT_FALSE(script.error) << *script.error;
    // The checks below index both lines, so the test must stop here if the number differs.
    ASSERT_EQ(script.lines.size(), 2u);
    EXPECT_EQ(script.lines[0].object, "Main Camera");
    EXPECT_EQ(script.lines[0].text, "two\nlines \"quoted\"");
    EXPECT_EQ(script.lines[1].text, "1\n2");
    EXPECT_DOUBLE_EQ(script.lines[1].seconds, 2.5);
    EXPECT_EQ(script.lines[1].number, 2);
}

TEST_F(HeadlessDriverTest, ScrollsAListAndReadsItsRowsByIndex) {
    // A row reads as its texts joined by " | ". Without a condition the row line prints, with one
    // it checks. Scrolling to 500 brings row 501 on screen, going back by 100 brings row 400, and
    // 5000 lies past the end, so the list stops with its last row, 999, on screen.
    EXPECT_EQ(run("row List 3\n"
                  "row List 3 equals \"3 | 9\"\n"
                  "scroll List to 500\n"
                  "row List 501 equals \"501 | 251001\"\n"
                  "scroll List by -100\n"
                  "row List 400 contains 160000\n"
                  "scroll List to 5000\n"
                  "row List 999 equals \"999 | 998001\"\n"),
              0)
        << err_.str();
    EXPECT_EQ(out_.str(), "List row 3: 3 | 9\n");

    // Continues from the end of the list, where the first run left it.
    EXPECT_EQ(run("row List 400\n"), 1);  // scrolled away: not on screen
    EXPECT_NE(err_.str().find("line 1: row 400 of \"List\" is not on screen (rows 996 on of 1000)"),
              std::string::npos)
        << err_.str();
    // The square of 998 is 996004, so the deliberately wrong 0 must fail and the message must
    // quote the real row.
    EXPECT_EQ(run("row List 998 equals \"998 | 0\"\n"), 1);
    EXPECT_NE(err_.str().find("but it was \"998 | 996004\""), std::string::npos) << err_.str();
    // The list starts at the top again; after the fling it moves on by itself during the wait, so
    // row 0 is off screen and the last line fails.
    EXPECT_EQ(run("scroll List to 0\n"
                  "fling List 100\n"
                  "wait 1\n"
                  "row List 0\n"),
              1);  // glided on, down the list
    EXPECT_EQ(run("scroll Count to 3\n"), 1);
    EXPECT_NE(err_.str().find("\"Count\" is not a scroll list"), std::string::npos) << err_.str();
}

TEST_F(HeadlessDriverTest, DumpShowsNamesStateTextsAndButtons) {
    EXPECT_EQ(run("dump\n"), 0);
    const auto dump = out_.str();
    // The checks look for single pieces of the dump, so other objects in the scene can change
    // without breaking them.
    EXPECT_NE(dump.find("scene Tiny"), std::string::npos);
    EXPECT_NE(dump.find("Count [shown] text=\"0\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("LockedButton [shown] button=Counter.add not-interactable"),
              std::string::npos)
        << dump;
    // Hidden and interactable are reported separately: this button cannot be pressed because its
    // panel is hidden, although the button itself is enabled.
    EXPECT_NE(dump.find("HiddenButton [hidden] button=Counter.add interactable"), std::string::npos)
        << dump;
}

// Each control says what it is and the words a person reads on it, without the colour markup.
TEST_F(HeadlessDriverTest, DumpNamesTheRoleAndLabelOfEachControl) {
    EXPECT_EQ(run("dump\n"), 0);
    const auto dump = out_.str();
    // Most entries end with the line break, which fixes the end of the line as well: "AddButton"
    // must have no label after its role, while "OkButton" must have one.
    const char* const lines[] = {
        "OkButton [shown] button=Counter.add interactable role=button label=\"Add one\"\n",
        "AddButton [shown] button=Counter.add interactable role=button\n",
        "LockedButton [shown] button=Counter.add not-interactable role=button\n",
        "Name [shown] input=\"\" role=field label=\"Your name\"\n",
        "Sound [shown] toggle=off role=toggle\n",
        "role=list\n",
    };
    for (const char* line : lines) {
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    }
    // A plain text is no control, so its line must carry no role.
    EXPECT_EQ(dump.find("Count [shown] text=\"0\" role="), std::string::npos) << dump;
}

}  // namespace
}  // namespace app::headless
