/*
 * Exercises WebClient against a real HTTP server on the loopback interface. Routes answer with
 * fixed replies, redirects or pictures, and a Recorder hands what the server received back to the
 * test thread. Most tests start a request and let finish() drive the client until its completion
 * is done, then check outcome, status and body. The last two cover a client destroyed with a
 * request still running, and a coroutine that gets its reply through the engine's frames.
 */
#include "platform/http/WebClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "platform/engine/Engine.h"
#include "platform/time/Clock.h"

namespace {

using namespace std::chrono_literals;
using delvora_test::LoopbackHttpServer;
using platform::CompletionAwaiter;
using platform::http::Form;
using platform::http::Outcome;
using platform::http::PictureResponse;
using platform::http::Response;
using platform::http::WebClient;
using platform::http::WebClientOptions;

// What the server saw of the last request, read by the test thread after the reply arrived.
struct SeenRequest {
    std::string method;
    std::string body;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> params;
};

// Passes the last request from the server's handler thread to the test thread; the mutex guards
// the whole record, so a reader never gets half of one.
class Recorder {
  public:
    void record(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        // Replaces the earlier record outright, so parameters of a previous request do not linger.
        seen_ = SeenRequest{req.method, req.body, req.get_header_value("Content-Type"), {}};
        for (const auto& [name, value] : req.params) {
            seen_.params.emplace_back(name, value);
        }
    }
    // Returns a copy, so the caller can inspect it without holding the lock.
    SeenRequest seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    mutable std::mutex mutex_;
    SeenRequest seen_;
};

// A PNG header of a 3 x 2 picture: signature, then the IHDR chunk.
std::string small_png() {
    // The chunk's 13 data bytes are followed by four in the place of its checksum, and no pixel
    // data comes after them. That is enough for a download to count as a success here.
    const unsigned char bytes[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0,    0,
                                   13,   'I', 'H', 'D', 'R',  0,    0,    0,    3,    0,    0,
                                   0,    2,   8,   6,   0,    0,    0,    0x12, 0x34, 0x56, 0x78};
    // The length is passed explicitly because the bytes contain zeros; a plain C string would end
    // after the signature.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// Some handlers keep a reference to the recorder, so it must outlive the server.
void add_routes(httplib::Server& s, Recorder& recorder) {
    s.Post("/form", [&recorder](const httplib::Request& req, httplib::Response& res) {
        recorder.record(req);
        res.set_content("response:ok", "text/plain");
    });
    s.Get("/news", [&recorder](const httplib::Request& req, httplib::Response& res) {
        recorder.record(req);
        res.set_content("r:1|g:2|n:abc|p:0.5;r:2", "text/plain");
    });
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("fine", "text/plain");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("response:x|reason:not here", "text/plain");
    });
    s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("oops", "text/plain");
    });
    s.Get("/moved",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
    // Redirects to itself, so the client can end this request only by giving up.
    s.Get("/loop",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd");
    });
    s.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("ftp://127.0.0.1/secret");
    });
    s.Get("/to-dict", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("dict://127.0.0.1/d:word");
    });
    s.Get("/pic.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(small_png(), "image/png");
    });
    s.Get("/not-a-pic", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>hello</html>", "text/html");
    });
    // 4096 bytes, chosen to exceed the limit of 1000 that one test sets.
    s.Get("/large", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(4096, 'x'), "text/plain");
    });
}

// Waits on the client until the request has ended. Every request is bounded by the client's
// time-outs, so this ends; the cap only guards against a fault in the client itself.
template <class T>
std::optional<T> finish(WebClient& web, CompletionAwaiter<T> pending) {
    // With waits of up to 20 ms, 10,000 rounds come to about 200 seconds, well beyond the total
    // time-out of 10 seconds in test_options().
    for (int i = 0; i < 10'000 && !pending.completion->done(); ++i) {
        web.wait(20ms);
    }
    // An empty result means the request never ended, which callers tell apart from a request that
    // ended in failure.
    if (!pending.completion->done()) {
        return std::nullopt;
    }
    return pending.completion->take();
}

WebClientOptions test_options() {
    WebClientOptions options;
    options.connect_timeout = 5s;
    options.total_timeout = 10s;
    return options;
}

class WebClientTest : public ::testing::Test {
  protected:
    // The order of these members matters. The server's routes refer to the recorder, and
    // destruction runs in reverse: the client goes first, then the server joins its thread, and
    // only then does the recorder go.
    Recorder recorder;
    LoopbackHttpServer server{[this](httplib::Server& s) { add_routes(s, recorder); }};
    WebClient web{test_options()};

    // A fatal failure here keeps the test body from running against a server that has no port.
    void SetUp() override { ASSERT_TRUE(server.ok()); }
};

TEST_F(WebClientTest, FormPostPercentEncodesEveryNameAndValueInOrder) {
    // Covers leading and trailing spaces, the separators & and =, the escape sign % itself,
    // multi-byte UTF-8 and an empty value.
    const Form form{{"email", " a+b@x.com "},
                    {"pass word", "p&s=w%d"},
                    {"name", "Zo\xC3\xAB \xE2\x98\x83"},
                    {"empty", ""}};
    auto reply = finish(web, web.post(server.url("form"), form));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->outcome, Outcome::Success);
    EXPECT_EQ(reply->body, "response:ok");

    const SeenRequest seen = recorder.seen();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.content_type, "application/x-www-form-urlencoded");
    // A space must be sent as %20 and a literal plus as %2B. Each UTF-8 byte is escaped on its
    // own, so the two bytes C3 AB become %C3%AB. This comparison is also the one that proves the
    // order of the fields.
    EXPECT_EQ(seen.body,
              "email=%20a%2Bb%40x.com%20&pass%20word=p%26s%3Dw%25d&name=Zo%C3%AB%20%E2%98%83"
              "&empty=");
    // The server reads back exactly what was typed.
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& field : form) {
        expected.emplace_back(field.name, field.value);
    }
    // The server's parameter container does not keep the order of sending, so both lists are
    // sorted before they are compared.
    std::sort(expected.begin(), expected.end());
    auto params = seen.params;
    std::sort(params.begin(), params.end());
    EXPECT_EQ(params, expected);
}

TEST_F(WebClientTest, PlainGetSendsNoBodyAndReadsTheReply) {
    auto reply = finish(web, web.get(server.url("news")));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->outcome, Outcome::Success);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "r:1|g:2|n:abc|p:0.5;r:2");
    EXPECT_EQ(recorder.seen().method, "GET");
    EXPECT_EQ(recorder.seen().body, "");
}

TEST_F(WebClientTest, TellsSuccessFromErrorStatusFromConnectionError) {
    struct Case {
        std::string url;
        Outcome outcome;
        long status;
        std::string body;
    };
    const int refused = delvora_test::refused_port();
    ASSERT_GT(refused, 0);
    // An error status still delivers its body, while a refused connection has status 0. The
    // endless redirect counts as a connection error yet keeps 302, the status of the last reply
    // received.
    const std::vector<Case> cases{
        {server.url("ok"), Outcome::Success, 200, "fine"},
        {server.url("moved"), Outcome::Success, 200, "fine"},
        {server.url("missing"), Outcome::HttpError, 404, "response:x|reason:not here"},
        {server.url("broken"), Outcome::HttpError, 500, "oops"},
        {"http://127.0.0.1:" + std::to_string(refused) + "/ok", Outcome::ConnectionError, 0, ""},
        {server.url("loop"), Outcome::ConnectionError, 302, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto reply = finish(web, web.get(c.url));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->outcome, c.outcome);
        EXPECT_EQ(reply->connection_error(), c.outcome == Outcome::ConnectionError);
        EXPECT_EQ(reply->status, c.status);
        // The body is left unchecked for connection errors, so the empty strings in those rows are
        // only placeholders.
        if (c.outcome != Outcome::ConnectionError) {
            EXPECT_EQ(reply->body, c.body);
        }
        EXPECT_EQ(reply->error.empty(), c.outcome == Outcome::Success);
    }
    // Failed requests must leave the in-flight count too, not just successful ones.
    EXPECT_EQ(web.in_flight(), 0u);
}

TEST_F(WebClientTest, FollowsOnlyHttpAndHttps) {
    // The first three reach the other scheme through a redirect, the last two ask for it directly.
    // The ftp address uses the port of the running server, so a refused connection cannot be the
    // reason for the failure.
    const std::vector<std::string> urls{
        server.url("to-file"),
        server.url("to-ftp"),
        server.url("to-dict"),
        "file:///etc/passwd",
        "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x",
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        auto reply = finish(web, web.get(url));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->outcome, Outcome::ConnectionError);
        // Requires the error to name the protocol, so that some unrelated connection failure does
        // not pass for a refusal.
        EXPECT_NE(reply->error.find("protocol"), std::string::npos) << reply->error;
        // "root:" is how the password file usually begins, so its absence shows that no local
        // content came through.
        EXPECT_EQ(reply->body.find("root:"), std::string::npos);
    }
}

TEST_F(WebClientTest, DownloadsAPictureIntoASprite) {
    auto picture = finish(web, web.get_texture(server.url("pic.png")));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->outcome, Outcome::Success);
    ASSERT_NE(picture->sprite, nullptr);
    const std::string png = small_png();
    // The sprite keeps the downloaded bytes unchanged; its width and height are those declared in
    // the header.
    EXPECT_EQ(picture->sprite->encoded, std::vector<std::uint8_t>(png.begin(), png.end()));
    EXPECT_EQ(picture->sprite->width, 3);
    EXPECT_EQ(picture->sprite->height, 2);
    EXPECT_TRUE(picture->sprite->resource_path.empty());
}

TEST_F(WebClientTest, PictureDownloadFailuresGiveNoSprite) {
    struct Case {
        std::string path;
        Outcome outcome;
    };
    // An HTML page arrives with status 200 but is no picture, hence DataError; for the 404 the
    // status decides and the outcome is HttpError.
    for (const Case& c :
         {Case{"not-a-pic", Outcome::DataError}, Case{"missing", Outcome::HttpError}}) {
        SCOPED_TRACE(c.path);
        auto picture = finish(web, web.get_texture(server.url(c.path)));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->outcome, c.outcome);
        EXPECT_EQ(picture->sprite, nullptr);
    }
}

TEST_F(WebClientTest, ReplyLargerThanTheLimitIsADataError) {
    WebClientOptions options = test_options();
    options.max_body_bytes = 1000;
    WebClient small{options};
    auto reply = finish(small, small.get(server.url("large")));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->outcome, Outcome::DataError);
    // The same client then fetches the four bytes of "fine", which shows that the limit applies to
    // each reply and that an oversized one does not spoil later requests.
    auto fits = finish(small, small.get(server.url("ok")));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->outcome, Outcome::Success);
}

TEST(WebClientShutdown, RequestsStillRunningEndAsConnectionErrors) {
    std::promise<void> release;
    // A shared future can be copied into the route's handler, which blocks on it and so keeps the
    // request unanswered for as long as the test needs.
    std::shared_future<void> released = release.get_future().share();
    LoopbackHttpServer server{[released](httplib::Server& s) {
        s.Get("/slow", [released](const httplib::Request&, httplib::Response& res) {
            released.wait();
            res.set_content("late", "text/plain");
        });
    }};
    ASSERT_TRUE(server.ok());
    auto web = std::make_unique<WebClient>(test_options());
    auto pending = web->get(server.url("slow"));
    web->poll();
    // Makes sure the request is really under way; otherwise destroying the client would prove
    // nothing.
    ASSERT_EQ(web->in_flight(), 1u);
    web.reset();
    // The completion is held by pending as well, so it can still be read after the client has
    // gone. The client's destructor must have finished it, as nothing else drives it any more.
    ASSERT_TRUE(pending.completion->done());
    EXPECT_EQ(pending.completion->value().outcome, Outcome::ConnectionError);
    // Lets the handler return. This has to happen before the server is destroyed, because its
    // destructor waits for the server thread to end.
    release.set_value();
}

// A routine awaits the reply; the engine's frame service completes it.
class Fetcher final : public platform::Behaviour {
  public:
    [[nodiscard]] std::string_view kind() const override { return "Fetcher"; }
    std::optional<Response> reply;
    // The url is taken by value so that it lives in the coroutine's frame across the suspension.
    // The client is only referenced and must outlive the routine.
    platform::Routine fetch(WebClient& web, std::string url) {
        Form form{{"k", "v"}};
        reply = co_await web.post(std::move(url), std::move(form));
    }
};

TEST(WebClientInEngine, ARoutineResumesWithTheReplyAfterAFrame) {
    Recorder recorder;
    LoopbackHttpServer server{[&recorder](httplib::Server& s) { add_routes(s, recorder); }};
    ASSERT_TRUE(server.ok());
    platform::ManualClock clock;
    platform::Engine engine{clock, platform::Engine::Config{.data_dir = std::filesystem::path{}}};
    WebClient web{test_options()};
    // From here on the engine's steps drive the client as well, so a request can complete without
    // a call to finish().
    web.attach(engine);
    auto& fetcher = engine.create_object("fetcher").add_component<Fetcher>();
    engine.step();
    fetcher.start_routine(fetcher.fetch(web, server.url("form")));
    // The loop ends once nothing is in flight, with no further step in between. The reply has then
    // arrived but the routine has not yet resumed, which the check below relies on.
    for (int i = 0; i < 10'000 && web.in_flight() > 0; ++i) {
        clock.advance(1.0 / 60);
        engine.step();
        web.wait(20ms);
    }
    ASSERT_EQ(web.in_flight(), 0u);
    EXPECT_FALSE(fetcher.reply) << "the routine resumes in the frame after completion";
    // The clock is manual, so each frame's time has to be added by hand; this one extra frame
    // resumes the routine.
    clock.advance(1.0 / 60);
    engine.step();
    ASSERT_TRUE(fetcher.reply);
    EXPECT_EQ(fetcher.reply->body, "response:ok");
    EXPECT_EQ(recorder.seen().body, "k=v");
}

}  // namespace
