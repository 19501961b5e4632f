#pragma once

// What the engine tests share: a throw-away data folder with layouts written by the test, an engine
// on a manual clock, and a behaviour that writes every hook it hears into one log.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "platform/time/Clock.h"
#include "support/TempDir.h"

namespace platform::engine_test {

// A throw-away data folder the test writes its layouts into.
class TempDataDir {
  public:
    [[nodiscard]] const std::filesystem::path& path() const { return dir_.path(); }

    // Writes `text` to the file at `relative` (folders made as needed).
    void write(const std::filesystem::path& relative, const std::string& text) const {
        const auto file = path() / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    void write_scene(const std::string& name, const nlohmann::json& objects) const {
        write("layouts/" + name + ".json", nlohmann::json{{"objects", objects}}.dump());
    }
    void write_prefab(const std::string& path, const nlohmann::json& object) const {
        write("layouts/resources/" + path + ".json", object.dump());
    }

  private:
    testing::TempDir dir_{"delvora-engine"};
};

using HookLog = std::vector<std::string>;

// A layout object with one component of the type.
inline nlohmann::json layout_object(const std::string& name, const std::string& type) {
    nlohmann::json component = nlohmann::json::object();
    component["type"] = type;
    nlohmann::json object = nlohmann::json::object();
    object["name"] = name;
    object["components"] = nlohmann::json::array({component});
    return object;
}

// How many recorders exist right now: a failed load must leave none behind.
struct Census {
    int alive = 0;
};

// Writes "<object>.<hook>" for every hook. Layouts name it "Recorder"; the object's name tells the
// instances apart. Hooks to run inside a hook are set per instance.
class Recorder : public Behaviour {
  public:
    Recorder(HookLog& log, Census& census) : log_(log), census_(census) {
        ++census_.alive;
        add_operation("ping", [this] { note("ping"); });
    }
    ~Recorder() override { --census_.alive; }
    [[nodiscard]] std::string_view kind() const override { return "Recorder"; }

    void awake() override { run("awake", on_awake); }
    void start() override { run("start", on_start); }
    void update() override { run("update", on_update); }
    void fixed_update() override { run("fixed", on_fixed); }
    void on_application_focus(bool has_focus) override { note(has_focus ? "focus" : "blur"); }
    void on_application_pause(bool paused) override { note(paused ? "pause" : "resume"); }
    void on_destroy() override { run("destroy", on_destroy_hook); }
    void on_pointer(PointerEvent event) override {
        static constexpr const char* kNames[] = {"click", "enter", "exit"};
        note(kNames[static_cast<int>(event)]);
    }

    void note(const std::string& what) { log_.push_back(game_object().name() + "." + what); }

    std::function<void(Recorder&)> on_awake;
    std::function<void(Recorder&)> on_start;
    std::function<void(Recorder&)> on_update;
    std::function<void(Recorder&)> on_fixed;
    std::function<void(Recorder&)> on_destroy_hook;

  private:
    void run(const char* hook, const std::function<void(Recorder&)>& extra) {
        note(hook);
        if (extra) {
            extra(*this);
        }
    }
    HookLog& log_;
    Census& census_;
};

// Keeps itself across scene loads; a second one, arriving with a later scene, destroys itself in
// its creation hook, so that one survivor holds the shared state.
class Survivor final : public Recorder {
  public:
    using Recorder::Recorder;
    [[nodiscard]] std::string_view kind() const override { return "Survivor"; }
    void awake() override {
        Recorder::awake();
        engine().dont_destroy_on_load(game_object());
        if (engine().find_behaviour("Survivor") != this) {
            engine().destroy(game_object());
        }
    }
};

// One engine on a manual clock over a temporary data folder; the behaviour type "Recorder" is
// registered and writes into `log`.
class EngineWorld {
  public:
    EngineWorld() : engine_(std::make_unique<Engine>(clock, config())) { register_types(*engine_); }

    [[nodiscard]] Engine& engine() { return *engine_; }

    // Advances the clock, then runs one frame.
    void frame(double seconds = 0.0) {
        clock.advance(seconds);
        engine_->step();
    }

    Recorder& add_recorder(const std::string& object_name, GameObject* parent = nullptr) {
        return engine_->create_object(object_name, parent).add_component<Recorder>(log, census);
    }

    // The log entries since the last call.
    HookLog take_log() { return std::exchange(log, {}); }

    // Ends the engine (every behaviour hears its destroy hook) before the log goes.
    void shut_down() { engine_.reset(); }

    ManualClock clock;
    TempDataDir data;
    HookLog log;
    Census census;

  private:
    Engine::Config config() const { return Engine::Config{data.path(), "9.8.7", 1234}; }
    void register_types(Engine& engine) {
        engine.behaviour_types().add("Recorder",
                                     [this] { return std::make_unique<Recorder>(log, census); });
        engine.behaviour_types().add("Survivor",
                                     [this] { return std::make_unique<Survivor>(log, census); });
    }
    std::unique_ptr<Engine> engine_;
};

}  // namespace platform::engine_test
