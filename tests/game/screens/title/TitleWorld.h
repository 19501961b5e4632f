#pragma once

// A title scene from the real layouts on a manual clock, wired to a loopback web service that
// answers each script with what the test set and keeps what it was sent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "game/models/Data.h"
#include "game/models/Library.h"
#include "game/screens/title/Titlescreen.h"
#include "platform/Services.h"
#include "platform/engine/Engine.h"
#include "platform/http/WebClient.h"
#include "platform/settings/Settings.h"
#include "platform/storage/FileSecretStore.h"
#include "platform/storage/Preferences.h"
#include "platform/time/Clock.h"
#include "support/TempDir.h"

namespace delvora_test {

// A fresh folder for one test's stored preferences and secrets.
class ScratchDir : public platform::testing::TempDir {
  public:
    ScratchDir() : TempDir("delvora-title") {}
};

struct ScriptReply {
    int status = 200;
    std::string body;
};

// What a script was sent: the raw form body and its fields decoded by the server.
struct SeenPost {
    std::string body;
    std::multimap<std::string, std::string> fields;
    [[nodiscard]] std::string field(const std::string& name) const {
        auto it = fields.find(name);
        return it == fields.end() ? std::string{} : it->second;
    }
};

inline const std::vector<std::string>& title_scripts() {
    static const std::vector<std::string> kScripts{
        "zelto_news.php", "zelto_login2.php", "zelto_register.php", "zelpi_reset_password.php"};
    return kScripts;
}

// The service side runs on the server's thread; the test reads and sets it between frames.
class FakeWebService {
  public:
    void set(const std::string& script, ScriptReply reply) {
        std::lock_guard lock(mutex_);
        replies_[script] = std::move(reply);
    }
    [[nodiscard]] std::vector<SeenPost> posts(const std::string& script) const {
        std::lock_guard lock(mutex_);
        auto it = seen_.find(script);
        return it == seen_.end() ? std::vector<SeenPost>{} : it->second;
    }
    [[nodiscard]] std::size_t count(const std::string& script) const {
        return posts(script).size();
    }
    void install(httplib::Server& server) {
        for (const auto& script : title_scripts()) {
            server.Post("/" + script,
                        [this, script](const httplib::Request& req, httplib::Response& res) {
                            std::lock_guard lock(mutex_);
                            SeenPost post{req.body, {}};
                            for (const auto& [name, value] : req.params) {
                                post.fields.emplace(name, value);
                            }
                            seen_[script].push_back(std::move(post));
                            const ScriptReply& reply = replies_[script];
                            res.status = reply.status;
                            res.set_content(reply.body, "text/plain");
                        });
        }
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, ScriptReply> replies_;
    std::map<std::string, std::vector<SeenPost>> seen_;
};

inline std::string news_reply(const std::string& text = "Welcome to the mine") {
    return "response:" + text + "|1:2|2:3|3:4|4:5";
}

inline std::string login_reply(const std::string& response, const std::string& version,
                               const std::string& maintenance, const std::string& vnumber,
                               const std::string& wallet = "0xabcdef0123") {
    return "response:" + response + "|session:S-123|hash:H-9|id:77|maintenance:" + maintenance +
           "|version:" + version + "|external_enj_wallet:" + wallet + "|vnumber:" + vnumber +
           "|vpn:0|proxy:1|tor:0|relay:0|max_audio:25|max_video:15|dragon_essence:9";
}

class TitleWorld {
  public:
    static constexpr const char* kVersion = "1.0.0";

    TitleWorld(const std::filesystem::path& dir, const std::string& base_url)
        : preferences(dir / "prefs.json"), secrets(dir / "secrets.json") {
        const std::filesystem::path data_dir = prepare_data_dir(dir);
        game::Data::reset(clock.utc_now());
        settings.web.base_url = base_url;
        services.settings = &settings;
        services.preferences = &preferences;
        services.secrets = &secrets;
        services.web = &web;
        engine = std::make_unique<platform::Engine>(
            clock, platform::Engine::Config{.data_dir = data_dir, .version = kVersion});
        engine->set_services(services);
        engine->application().launch_browser = false;
        engine->behaviour_types().add<game::Library>("Library");
        engine->behaviour_types().add<game::Titlescreen>("Titlescreen");
        web.attach(*engine);
        const auto scene = engine->load_scene_now("Titlescreen");
        loaded = scene.ok();
        EXPECT_TRUE(loaded) << scene.error();
    }
    ~TitleWorld() { engine.reset(); }
    TitleWorld(const TitleWorld&) = delete;
    TitleWorld& operator=(const TitleWorld&) = delete;

    void frame() {
        clock.advance(1.0 / 60.0);
        engine->step();
        web.wait(std::chrono::milliseconds(5));
    }
    // Frames until no request has been in flight for a few frames (the awaiting routine has
    // resumed and started nothing new).
    void settle() {
        int quiet = 0;
        for (int i = 0; i < 5000 && quiet < 3; ++i) {
            frame();
            quiet = web.in_flight() == 0 ? quiet + 1 : 0;
        }
        ASSERT_EQ(web.in_flight(), 0u);
    }
    // Frames until `done` holds, for at most `seconds` on the clock; says whether it came. Waiting
    // on the event, not on a count of frames, keeps a test in step with a reply that comes a frame
    // late on a busy machine.
    template <class Done>
    bool run_until(Done done, double seconds) {
        const int frames = static_cast<int>(seconds * 60.0 + 0.5);
        for (int i = 0; i < frames && !done(); ++i) {
            frame();
        }
        return done();
    }
    void run_for(double seconds) {
        const int frames = static_cast<int>(seconds * 60.0 + 0.5);
        for (int i = 0; i < frames; ++i) {
            frame();
        }
    }

    [[nodiscard]] platform::GameObject& object(std::string_view name) const {
        platform::GameObject* found = engine->find(name);
        if (found == nullptr) {
            throw std::runtime_error("no object " + std::string(name));
        }
        return *found;
    }
    template <class T>
    [[nodiscard]] T& get(std::string_view name) const {
        T* component = object(name).get_component<T>();
        if (component == nullptr) {
            throw std::runtime_error("no such component on " + std::string(name));
        }
        return *component;
    }
    [[nodiscard]] std::string text(std::string_view name) const {
        return get<platform::Text>(name).text;
    }
    [[nodiscard]] bool panel_shown(std::string_view name) const {
        return get<platform::Canvas>(name).enabled;
    }
    [[nodiscard]] bool usable(std::string_view button) const {
        return get<platform::Button>(button).interactable;
    }
    void type(std::string_view field, std::string text) const {
        get<platform::InputField>(field).text = std::move(text);
    }
    void set_toggle(std::string_view name, bool on) const {
        engine->set_toggle(get<platform::Toggle>(name), on);
    }
    platform::Engine::PressResult press(std::string_view button) const {
        return engine->press(object(button));
    }
    [[nodiscard]] game::Titlescreen* title() const {
        return dynamic_cast<game::Titlescreen*>(engine->find_behaviour("Titlescreen"));
    }
    [[nodiscard]] game::Library& library() const {
        auto* library = game::Library::instance(*engine);
        if (library == nullptr) {
            throw std::runtime_error("no Library");
        }
        return *library;
    }

    // The real title layout beside a stand-in "Main" scene that needs none of the main screen.
    static std::filesystem::path prepare_data_dir(const std::filesystem::path& dir) {
        const std::filesystem::path data_dir = dir / "data";
        std::filesystem::create_directories(data_dir / "layouts");
        std::filesystem::copy_file(
            std::filesystem::path(DELVORA_SOURCE_DIR) / "layouts" / "Titlescreen.json",
            data_dir / "layouts" / "Titlescreen.json",
            std::filesystem::copy_options::overwrite_existing);
        std::ofstream(data_dir / "layouts" / "Main.json")
            << R"({"objects": [{"name": "Main Camera", "components": [{"type": "Text"}]}]})";
        return data_dir;
    }

    platform::ManualClock clock;
    platform::settings::Settings settings;
    platform::storage::Preferences preferences;
    platform::storage::FileSecretStore secrets;
    platform::http::WebClient web;
    platform::Services services;
    std::unique_ptr<platform::Engine> engine;
    bool loaded = false;
};

// A loopback service and a scratch folder for the worlds of one test.
class TitleTest : public ::testing::Test {
  protected:
    FakeWebService service;
    LoopbackHttpServer server{[this](httplib::Server& s) { service.install(s); }};
    ScratchDir dir;

    void SetUp() override {
        ASSERT_TRUE(server.ok());
        service.set("zelto_news.php", {200, news_reply()});
    }
    [[nodiscard]] std::unique_ptr<TitleWorld> make_world() const {
        return std::make_unique<TitleWorld>(dir.path(), server.base_url());
    }
    // A world whose news has arrived (the login and register buttons are usable).
    [[nodiscard]] std::unique_ptr<TitleWorld> ready_world() const {
        auto world = make_world();
        world->settle();
        return world;
    }
};

// Opens the login form, types the details and presses the form's login button.
inline void log_in(TitleWorld& world, std::string email, std::string password, bool remember,
                   bool accept_terms = true) {
    if (!world.panel_shown("Canvas_Login")) {
        EXPECT_EQ(world.press("LoginButton"), platform::Engine::PressResult::Pressed);
    }
    world.type("LoginField_email", std::move(email));
    world.type("LoginField_password", std::move(password));
    world.set_toggle("RememberToggle", remember);
    world.set_toggle("eulaconfirm", accept_terms);
    EXPECT_EQ(world.press("Button_LoginSubmit"), platform::Engine::PressResult::Pressed);
    world.settle();
}

}  // namespace delvora_test
