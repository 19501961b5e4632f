// delvora: the game client. A window when a display exists; `--headless --script FILE` runs the
// real game without one, driven by a script (see app/headless/Script.h).

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>

#include "app/CommandLine.h"
#include "app/PlatformServices.h"
#include "app/frontend/MixerSound.h"
#include "app/frontend/SdlClipboard.h"
#include "app/frontend/WindowApp.h"
#include "app/headless/HeadlessDriver.h"
#include "game/GameSetup.h"
#include "game/screenkit/Appearance.h"
#include "platform/engine/Engine.h"

namespace {

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::optional<std::string>(v) : std::nullopt;
}

app::headless::ParsedScript read_script(const std::string& source) {
    if (source == "-") {
        return app::headless::parse_script(std::cin);
    }
    std::ifstream in(source);
    if (!in) {
        app::headless::ParsedScript failed;
        failed.error = "cannot read the script " + source;
        return failed;
    }
    return app::headless::parse_script(in);
}

// Puts the given login into the title screen's fields once they exist (the demo account).
void fill_login(platform::Engine& engine, const app::CommandLine& options) {
    if (!options.fill_email) {
        return;
    }
    if (auto* o = engine.find("LoginField_email")) {
        if (auto* field = o->get_component<platform::InputField>()) {
            field->text = *options.fill_email;
        }
    }
    if (auto* o = engine.find("LoginField_password")) {
        if (auto* field = o->get_component<platform::InputField>()) {
            field->text = *options.fill_password;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = app::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << "delvora: " << parsed.error << "\n" << app::usage_text();
        return 2;
    }
    const auto& options = parsed.options;
    if (options.show_help) {
        std::cout << app::usage_text();
        return 0;
    }
    if (options.show_version) {
        std::cout << "delvora " << DELVORA_VERSION << "\n";
        return 0;
    }
    // The whole script is read and checked before anything runs: a malformed line stops the
    // program before settings, services, the scene or the window exist.
    std::optional<app::headless::ParsedScript> script;
    if (options.script) {
        script = read_script(*options.script);
        if (script->error) {
            std::cerr << *script->error << "\n";
            return 2;
        }
    }

    const std::filesystem::path data_dir =
        options.data_dir ? *options.data_dir : env("DELVORA_DATA_DIR").value_or(DELVORA_DATA_DIR);
    const auto settings_file = platform::settings::choose_settings_path(
        options.settings, env("DELVORA_SETTINGS"), data_dir / "config" / "settings.json");
    auto loaded = platform::settings::load_settings(settings_file);
    if (!loaded.ok()) {
        std::cerr << "delvora: " << loaded.error() << "\n";
        return 2;
    }
    spdlog::set_level(spdlog::level::from_str(loaded->settings.log_level));

    app::PlatformServices platform_services(loaded->settings);
    if (!platform_services.error().empty()) {
        std::cerr << "delvora: " << platform_services.error() << "\n";
        return 2;
    }

    platform::RealClock clock;
    platform::Engine engine(clock, {.data_dir = data_dir, .version = DELVORA_VERSION});
    engine.set_services(platform_services.services());
    platform_services.web().attach(engine);
    platform_services.attach_consent_and_attribution(engine);
    game::register_behaviours(engine.behaviour_types());
    // The interface's size and contrast, as the player last chose them on this device.
    game::apply_appearance(engine);

    if (const auto loaded = engine.load_scene_now(game::kFirstScene); !loaded.ok()) {
        std::cerr << "delvora: " << loaded.error() << "\n";
        return 1;
    }

    if (options.headless) {
        // Without a window adverts are silent and unseen, but they run as in the window.
        platform_services.attach_adverts(engine, nullptr);
        engine.application().launch_browser = false;
        app::headless::RealtimePacer pacer(clock);
        app::headless::HeadlessDriver driver(engine, pacer, std::cout, std::cerr);
        return driver.run(*script);
    }

    app::frontend::WindowApp window(engine, {});
    if (!window.ok()) {
        std::cerr << "delvora: " << window.error()
                  << "\n(no display? run with --headless --script FILE, or scripts/run)\n";
        return 1;
    }
    // The window's desktop has a clipboard of its own; the headless run keeps the in-memory one.
    app::frontend::SdlClipboard clipboard;
    platform_services.services().clipboard = &clipboard;
    app::frontend::MixerSound sound(platform::ads::EnginePresenter::kSampleRate);
    platform_services.attach_adverts(engine, &sound);
    engine.step();
    fill_login(engine, options);
    if (script) {
        app::frontend::WindowPacer pacer(window);
        app::headless::HeadlessDriver driver(engine, pacer, std::cout, std::cerr);
        driver.set_screenshooter(
            [&window](const std::string& file) { return window.screenshot(file); });
        driver.set_window_tools(
            {.resize = [&window](int width, int height) { return window.resize(width, height); },
             .check =
                 [&window](std::string_view check, const platform::GameObject& object) {
                     return window.check_drawn(check, object);
                 },
             .contrast =
                 [&window](const platform::GameObject& object) {
                     return window.measure_contrast(object);
                 }});
        return driver.run(*script);
    }
    return window.run();
}
