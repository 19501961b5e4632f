// The shared web-call pattern on a manual clock: the routine table, re-runs one real second later
// (never a busy loop), routines that end with their owner, the script address and the reply
// predicates.

#include "game/screenkit/WebCalls.h"

#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/device/NetworkReachability.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/http/WebClient.h"
#include "platform/settings/Settings.h"
#include "platform/time/Clock.h"
#include "support/TempDir.h"

namespace game {
namespace {

using platform::http::Outcome;
using platform::http::Response;

// A screen in miniature: a behaviour that owns the pattern and notes every run of its routines.
class Host final : public platform::Behaviour {
  public:
    [[nodiscard]] std::string_view kind() const override { return "Host"; }
    WebCalls web{*this};
    std::vector<std::string> runs;
};

platform::Routine note(std::vector<std::string>* runs, std::string what) {
    runs->push_back(std::move(what));
    co_return;
}

// A web call whose service cannot be reached: every run fails at once and asks for a re-run.
platform::Routine failing_call(Host* host) {
    host->runs.push_back("call");
    (void)host->web.rerun("call");
    co_return;
}

class WebCallsTest : public ::testing::Test {
  protected:
    // A power of two, so that eight frames make exactly one second.
    static constexpr double kFrame = 0.125;

    WebCallsTest() : engine_(clock_, {.data_dir = dir_.path()}) {
        engine_.set_services(services_);
        host_ = &engine_.create_object("Host").add_component<Host>();
        host_->web.add("plain", [this] { return note(&host_->runs, "plain"); });
        host_->web.add_with_text("with_text", [this](std::string text) {
            return note(&host_->runs, "with_text " + text);
        });
        frame();
    }

    void frame() {
        clock_.advance(kFrame);
        engine_.step();
    }
    void run_for(double seconds) {
        for (double t = 0; t < seconds; t += kFrame) {
            frame();
        }
    }

    platform::testing::TempDir dir_{"delvora-webcalls"};
    platform::ManualClock clock_;
    platform::settings::Settings settings_;
    platform::Services services_;
    platform::Engine engine_;
    Host* host_ = nullptr;
};

TEST_F(WebCallsTest, StartRunsTheNamedRoutineAtOnce) {
    EXPECT_TRUE(host_->web.start("plain"));
    EXPECT_TRUE(host_->web.start("with_text", "abc"));
    EXPECT_EQ(host_->runs, (std::vector<std::string>{"plain", "with_text abc"}));
}

TEST_F(WebCallsTest, UnknownNamesStartAndScheduleNothing) {
    struct Case {
        const char* name;
        bool with_text;
    };
    // A routine is known only in its own table: with a text or without.
    for (const Case& c : {Case{"nowhere", false}, Case{"nowhere", true}, Case{"plain", true},
                          Case{"with_text", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.with_text ? host_->web.start(c.name, "x") : host_->web.start(c.name));
        EXPECT_FALSE(c.with_text ? host_->web.rerun(c.name, "x") : host_->web.rerun(c.name));
    }
    run_for(3);
    EXPECT_TRUE(host_->runs.empty());
}

TEST_F(WebCallsTest, ReRunWaitsOneSecondOfRealTime) {
    struct Case {
        const char* label;
        double time_scale;
    };
    // Game time stopped or slowed does not stretch the wait: it is real time.
    for (const Case& c : {Case{"normal", 1.0}, Case{"stopped", 0.0}, Case{"slow", 0.25}}) {
        SCOPED_TRACE(c.label);
        host_->runs.clear();
        engine_.time().time_scale = c.time_scale;
        ASSERT_TRUE(host_->web.rerun("plain"));
        ASSERT_TRUE(host_->web.rerun("with_text", "again"));
        run_for(1 - kFrame);
        EXPECT_TRUE(host_->runs.empty()) << "nothing before the second has passed";
        frame();
        EXPECT_EQ(host_->runs, (std::vector<std::string>{"plain", "with_text again"}));
        run_for(3);
        EXPECT_EQ(host_->runs.size(), 2u) << "each re-run runs once";
    }
}

TEST_F(WebCallsTest, AFailingCallIsAskedOnceASecondNeverInABusyLoop) {
    host_->web.add("call", [this] { return failing_call(host_); });
    ASSERT_TRUE(host_->web.start("call"));
    EXPECT_EQ(host_->runs.size(), 1u);
    for (std::size_t second = 1; second <= 10; ++second) {
        run_for(1);
        ASSERT_EQ(host_->runs.size(), second + 1) << "after " << second << " s";
    }
}

TEST_F(WebCallsTest, AfterDelayRunsTheActionOneSecondLater) {
    int runs = 0;
    host_->web.after_delay([&runs] { ++runs; });
    run_for(1 - kFrame);
    EXPECT_EQ(runs, 0);
    frame();
    EXPECT_EQ(runs, 1);
}

TEST_F(WebCallsTest, AReRunEndsWithItsOwner) {
    ASSERT_TRUE(host_->web.rerun("plain"));
    engine_.destroy(host_->game_object());
    host_ = nullptr;
    run_for(2);  // the waiting routine is gone with the behaviour (sanitizer builds watch this)
    EXPECT_EQ(engine_.find("Host"), nullptr);
}

TEST_F(WebCallsTest, ScriptAddressClientAndReachabilityComeFromTheServices) {
    settings_.web.base_url = "https://service.example/api/";
    EXPECT_EQ(host_->web.script_url("zelto_wallet.php"), "zelto_wallet.php") << "no settings";
    services_.settings = &settings_;
    EXPECT_EQ(host_->web.script_url("zelto_wallet.php"),
              "https://service.example/api/zelto_wallet.php");
    EXPECT_EQ(host_->web.client(), nullptr);

    EXPECT_TRUE(host_->web.network_reachable()) << "without a reachability service";
    platform::device::FixedReachability none(false);
    services_.reachability = &none;
    EXPECT_FALSE(host_->web.network_reachable());
    platform::device::FixedReachability some(true);
    services_.reachability = &some;
    EXPECT_TRUE(host_->web.network_reachable());
}

TEST(WebReplyPredicates, HasReply) {
    struct Case {
        Outcome outcome;
        const char* body;
        bool readable;
    };
    // An HTTP error status with a body is a reply; no connection, an unusable reply or an empty
    // body is not.
    for (const Case& c :
         {Case{Outcome::Success, "response:ok", true},
          Case{Outcome::HttpError, "Server Error", true}, Case{Outcome::Success, "", false},
          Case{Outcome::HttpError, "", false}, Case{Outcome::ConnectionError, "partial", false},
          Case{Outcome::DataError, "too large", false}}) {
        SCOPED_TRACE(c.body);
        Response reply;
        reply.outcome = c.outcome;
        reply.body = c.body;
        EXPECT_EQ(has_reply(reply), c.readable);
    }
}

TEST(WebReplyPredicates, StripSpacesTakesOnlyU0020FromBothEnds) {
    struct Case {
        const char* typed;
        const char* sent;
    };
    for (const Case& c : {Case{" pass word ", "pass word"}, Case{"   ", ""}, Case{"", ""},
                          Case{"\tpass\t", "\tpass\t"}, Case{"  a", "a"}, Case{"a  ", "a"}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(strip_spaces(c.typed), c.sent);
    }
}

// A web call whose service refuses the connection: what the routine is handed, and whether the
// call asked for its routine's re-run, by the call's rule.
platform::Routine call_once(Host* host, Resend resend, std::optional<WebResult>* out) {
    auto call = host->web.post("plain", "script.php", {{"field", "value"}}, resend);
    *out = co_await call;
}

// The same for a routine that takes a text, and for a picture.
platform::Routine call_with_text(Host* host, std::string text, std::optional<WebResult>* out) {
    auto call =
        host->web.post("with_text", "script.php", {{"field", "value"}}, Resend::WhenDisconnected)
            .rerun_with(std::move(text));
    *out = co_await call;
}
platform::Routine download_once(Host* host, std::string address,
                                std::optional<platform::http::PictureResponse>* out) {
    auto download = host->web.picture(std::move(address));
    *out = co_await download;
}

TEST_F(WebCallsTest, ACallWithoutAReplyIsReRunByItsRuleAndAMoneyCallNever) {
    std::uint16_t closed_port = 0;
    {
        asio::io_context context;
        asio::ip::tcp::acceptor acceptor(context, {asio::ip::address_v4::loopback(), 0});
        closed_port = acceptor.local_endpoint().port();
    }
    settings_.web.base_url = "http://127.0.0.1:" + std::to_string(closed_port) + "/";
    services_.settings = &settings_;
    platform::http::WebClient web;
    services_.web = &web;
    web.attach(engine_);
    std::string address;
    host_->web.keep_address_in(address);
    std::vector<std::string> reruns;
    host_->web.set_rerun([&](const std::string& routine) { reruns.push_back(routine); });

    struct Case {
        const char* label;
        Resend resend;
        bool reruns;
    };
    for (const Case& c : {Case{"when unreadable", Resend::WhenUnreadable, true},
                          Case{"when disconnected", Resend::WhenDisconnected, true},
                          Case{"never (money)", Resend::Never, false}}) {
        SCOPED_TRACE(c.label);
        reruns.clear();
        address.clear();
        std::optional<WebResult> result;
        host_->start_routine(call_once(host_, c.resend, &result));
        for (int i = 0; i < 400 && !result; ++i) {
            web.wait(std::chrono::milliseconds(5));
            frame();
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->status, WebResult::Status::Lost);
        EXPECT_TRUE(result->reply.connection_error());
        EXPECT_FALSE(*result);
        EXPECT_EQ(address, settings_.web.base_url + "script.php");
        EXPECT_EQ(reruns,
                  c.reruns ? std::vector<std::string>{"plain"} : std::vector<std::string>{});
    }

    // A routine that takes a text is started again with it, one second later, past the
    // screen's rule (which knows only names).
    reruns.clear();
    host_->runs.clear();
    std::optional<WebResult> with_text;
    host_->start_routine(call_with_text(host_, "secret", &with_text));
    for (int i = 0; i < 400 && !with_text; ++i) {
        web.wait(std::chrono::milliseconds(5));
        frame();
    }
    ASSERT_TRUE(with_text.has_value());
    EXPECT_EQ(with_text->status, WebResult::Status::Lost);
    EXPECT_TRUE(reruns.empty());
    run_for(1 - kFrame);
    EXPECT_TRUE(host_->runs.empty());
    frame();
    EXPECT_EQ(host_->runs, std::vector<std::string>{"with_text secret"});

    // A picture from a service that cannot be reached: a connection error, and no re-run.
    reruns.clear();
    std::optional<platform::http::PictureResponse> picture;
    host_->start_routine(download_once(host_, settings_.web.base_url + "code.png", &picture));
    for (int i = 0; i < 400 && !picture; ++i) {
        web.wait(std::chrono::milliseconds(5));
        frame();
    }
    ASSERT_TRUE(picture.has_value());
    EXPECT_FALSE(picture->ok());
    EXPECT_EQ(picture->outcome, Outcome::ConnectionError);
    EXPECT_TRUE(reruns.empty());

    // Without a web client nothing is sent and nothing is run again.
    services_.web = nullptr;
    reruns.clear();
    std::optional<WebResult> result;
    host_->start_routine(call_once(host_, Resend::WhenUnreadable, &result));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, WebResult::Status::NoClient);
    std::optional<platform::http::PictureResponse> no_picture;
    host_->start_routine(download_once(host_, "http://127.0.0.1/x.png", &no_picture));
    ASSERT_TRUE(no_picture.has_value());
    EXPECT_FALSE(no_picture->ok());
    EXPECT_FALSE(no_picture->error.empty());
    EXPECT_TRUE(reruns.empty());
}

}  // namespace
}  // namespace game
