#pragma once

// The main screen on its real layout, with stored preferences and secrets of its own and no
// browser, against a loopback web service that answers each script with
// what the test set, keeps every form it was sent, and can hold its answers back until the test
// lets them go (a slow service).

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "MainScreenFixture.h"
#include "platform/device/Clipboard.h"
#include "platform/http/WebClient.h"
#include "platform/storage/FileSecretStore.h"
#include "platform/storage/Preferences.h"
#include "support/TempDir.h"

namespace game::testing {

// One form a script was sent, its fields decoded.
struct SentForm {
    std::multimap<std::string, std::string> fields;
    [[nodiscard]] std::string field(const std::string& name) const {
        auto it = fields.find(name);
        return it == fields.end() ? std::string{"<absent>"} : it->second;
    }
};

class ScriptedWebService {
  public:
    void set(const std::string& script, std::string body) {
        std::lock_guard lock(mutex_);
        replies_[script] = std::move(body);
    }
    // While held, answers wait (on the server's thread) until release().
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    [[nodiscard]] std::vector<SentForm> forms(const std::string& script) const {
        std::lock_guard lock(mutex_);
        auto it = seen_.find(script);
        return it == seen_.end() ? std::vector<SentForm>{} : it->second;
    }
    [[nodiscard]] std::size_t count(const std::string& script) const {
        return forms(script).size();
    }
    // A picture served at GET /pictures/NAME (absent: 404).
    void set_picture(const std::string& name, std::string bytes) {
        std::lock_guard lock(mutex_);
        pictures_[name] = std::move(bytes);
    }
    void install(httplib::Server& server) {
        server.Get(R"(/pictures/([a-z_]+\.png))",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       std::lock_guard lock(mutex_);
                       auto it = pictures_.find(request.matches[1].str());
                       if (it == pictures_.end()) {
                           response.status = 404;
                           response.set_content("not found", "text/plain");
                           return;
                       }
                       response.set_content(it->second, "image/png");
                   });
        // A GET of a script (the web rankings list) is answered the same way, with no fields.
        server.Get(R"(/([a-z_A-Z]+\.php))",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       std::lock_guard lock(mutex_);
                       const std::string script = request.matches[1].str();
                       seen_[script].push_back(SentForm{});
                       response.set_content(replies_[script], "text/plain");
                   });
        server.Post(R"(/([a-z_A-Z]+\.php))",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        std::unique_lock lock(mutex_);
                        const std::string script = request.matches[1].str();
                        SentForm form;
                        for (const auto& [name, value] : request.params) {
                            form.fields.emplace(name, value);
                        }
                        seen_[script].push_back(std::move(form));
                        released_.wait(lock, [this] { return !held_; });
                        response.set_content(replies_[script], "text/plain");
                    });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::map<std::string, std::string> replies_;
    std::map<std::string, std::string> pictures_;
    std::map<std::string, std::vector<SentForm>> seen_;
};

class WalletScreenTest : public MainScreenTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.ok());
        settings_.web.base_url = server_.base_url();
        services_.web = &web_;
        services_.clipboard = &clipboard_;
        services_.preferences = &preferences_;
        services_.secrets = &secrets_;
        web_.attach(engine_);
        engine_.application().launch_browser = false;
        MainScreenTest::SetUp();
        ASSERT_NE(menu_, nullptr);
        library_->strings["email"] = "miner@example.com";
        library_->session = "S-1";
        Data::player.Id = 77;
    }
    void TearDown() override { service_.release(); }

    // One frame that also gives the loopback service a moment to answer.
    void web_frame(double seconds = kFrame) {
        frame(seconds);
        web_.wait(std::chrono::milliseconds(2));
    }
    // Frames until no request has been in flight for a few frames.
    void settle() {
        int quiet = 0;
        for (int i = 0; i < 3000 && quiet < 3; ++i) {
            web_frame();
            quiet = web_.in_flight() == 0 ? quiet + 1 : 0;
        }
        ASSERT_EQ(web_.in_flight(), 0u);
    }
    void run_for(double seconds) {
        for (double t = 0; t < seconds; t += kFrame) {
            web_frame();
        }
    }
    platform::Engine::PressResult press(const char* button) {
        return engine_.press(*engine_.find(button));
    }

    ScriptedWebService service_;
    delvora_test::LoopbackHttpServer server_{[this](httplib::Server& s) { service_.install(s); }};
    platform::http::WebClient web_;
    platform::device::InMemoryClipboard clipboard_;
    platform::testing::TempDir storage_dir_{"delvora-wallet"};
    platform::storage::Preferences preferences_{storage_dir_.path() / "preferences.json"};
    platform::storage::FileSecretStore secrets_{storage_dir_.path() / "secrets.json"};
};

}  // namespace game::testing
