#include "app/frontend/WindowApp.h"

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/frontend/ContrastMeter.h"
#include "app/frontend/KeyboardRing.h"
#include "app/frontend/Palette.h"
#include "app/frontend/SdlClipboard.h"
#include "app/frontend/Utf8.h"

namespace app::frontend {

using platform::GameObject;
using platform::PointerEvent;

namespace {

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

GameObject* placed_object(const std::vector<Placed>& placed, GameObject::Id id) {
    if (id == 0) {
        return nullptr;
    }
    for (const auto& p : placed) {
        if (p.object->id() == id) {
            return p.object;
        }
    }
    return nullptr;
}

}  // namespace

WindowApp::WindowApp(platform::Engine& engine, Options options)
    : engine_(engine), options_(std::move(options)) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = std::string("no display: ") + SDL_GetError();
        return;
    }
    if (TTF_Init() != 0) {
        error_ = std::string("fonts: ") + TTF_GetError();
        return;
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    window_.reset(SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, options_.width, options_.height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window_) {
        error_ = std::string("window: ") + SDL_GetError();
        return;
    }
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
    if (!renderer_) {
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    }
    if (!renderer_) {
        error_ = std::string("renderer: ") + SDL_GetError();
        return;
    }
    scene_ = std::make_unique<SceneRenderer>(*renderer_, options_.fonts);
    boxes_ = std::make_unique<DrawnBoxes>(options_.fonts);
    // SDL starts with text input on; it is on only while a field has the focus (an input
    // method's window then shows only while the player types).
    SDL_StopTextInput();
}

WindowApp::~WindowApp() {
    // Everything drawn with SDL goes before SDL itself: the cached textures, then the renderer,
    // then the window.
    scene_.reset();
    boxes_.reset();
    renderer_.reset();
    window_.reset();
    IMG_Quit();
    if (TTF_WasInit() != 0) {
        TTF_Quit();
    }
    SDL_Quit();
}

int WindowApp::run() {
    while (!closed_ && !engine_.application().quit_requested()) {
        engine_.step();
        present_frame();
    }
    return 0;
}

void WindowApp::apply_display_settings() {
    const int vsync = engine_.application().vsync_count > 0 ? 1 : 0;
    if (vsync != vsync_) {
        vsync_ = vsync;
        SDL_RenderSetVSync(renderer_.get(), vsync);
    }
    const bool wants_text = engine_.focused_field() != nullptr;
    if (wants_text != text_input_) {
        text_input_ = wants_text;
        if (wants_text) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    }
}

bool WindowApp::present_frame() {
    draw_and_present();
    pace();
    return !closed_;
}

bool WindowApp::draw_and_present() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handle(event);
    }
    apply_display_settings();
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    box_ = Letterbox::fit(w, h);
    // The scene may have changed under a pointer that did not move (a panel opened): hover again,
    // and take the looks from objects that exist now.
    pointer_moved(mouse_);
    draw_scene();
    const bool custom_cursor = engine_.application().cursor().has_value();
    SDL_ShowCursor(custom_cursor ? SDL_DISABLE : SDL_ENABLE);
    if (custom_cursor && mouse_.x >= 0) {
        scene_->draw_cursor(engine_, mouse_);
    }
    SDL_RenderPresent(renderer_.get());
    return !closed_;
}

void WindowApp::draw_scene() {
    const auto& placed = scene_->draw(engine_, box_, look_);
    auto& keyboard = engine_.keyboard();
    if (keyboard.enabled()) {
        keyboard.set_candidates(focus_candidates(placed));
        draw_focus_ring(*renderer_, placed, keyboard.focused(), box_);
    }
}

void WindowApp::pace() {
    const int rate = engine_.application().target_frame_rate;
    const double frame = 1.0 / (rate > 0 ? rate : 60);
    const double now = seconds_now();
    if (next_frame_ < 0 || now - next_frame_ > 1.0) {
        next_frame_ = now;
    }
    next_frame_ += frame;
    // The wait for the next frame takes events as they come rather than a frame later: a key
    // is read against the keyboard's mapping as it is now, and a tool that types characters
    // the keyboard lacks by remapping a spare key changes the mapping again soon after.
    for (double left = next_frame_ - now; left > 0; left = next_frame_ - seconds_now()) {
        SDL_Event event;
        const int wait_ms = std::max(1, static_cast<int>(left * 1000.0));
        if (SDL_WaitEventTimeout(&event, wait_ms) != 0) {
            handle(event);
        }
    }
}

platform::Vec2 WindowApp::to_pixels(int x, int y) const {
    // With a high-density display the renderer has more pixels than the window has points.
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    SDL_GetRendererOutputSize(renderer_.get(), &pw, &ph);
    const float sx = ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(ph) / static_cast<float>(wh) : 1.0f;
    return {static_cast<float>(x) * sx, static_cast<float>(y) * sy};
}

void WindowApp::pointer_moved(platform::Vec2 window_point) {
    mouse_ = window_point;
    if (window_point.x < 0 && hovered_id_ == 0 && pressed_id_ == 0) {
        // No pointer over the window and nothing hovered or pressed: nothing to look up (the
        // frame's own placement of the scene follows).
        look_ = {};
        return;
    }
    GameObject* now = nullptr;
    const auto placed = place_scene(engine_);
    const auto layout_point = box_.to_layout(window_point);
    if (window_point.x >= 0 && Letterbox::inside_layout(layout_point)) {
        now = hit_test(placed, layout_point);
    }
    const GameObject::Id now_id = now ? now->id() : 0;
    if (now_id != hovered_id_) {
        if (GameObject* before = placed_object(placed, hovered_id_)) {
            engine_.pointer(*before, PointerEvent::Exit);
        }
        hovered_id_ = now_id;
        if (now != nullptr) {
            engine_.pointer(*now, PointerEvent::Enter);
        }
    }
    // A pointer event may have changed the scene only in ways that wait for the end of the frame,
    // so these objects are still alive when the frame is drawn.
    look_.hovered = placed_object(placed, hovered_id_);
    look_.pressed = placed_object(placed, pressed_id_);
}

void WindowApp::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            closed_ = true;
            engine_.application().quit();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                engine_.set_focus(true);
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                engine_.set_focus(false);
            } else if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
                pointer_moved({-1, -1});
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
            // Some drivers drop what target textures hold; the cached layer is drawn again.
            scene_->targets_lost();
            break;
        // A finger reaches us as SDL's mouse emulation of it (a touch is a left press, its
        // movement mouse motion), so a drag scrolls a list under the mouse and the finger alike.
        case SDL_MOUSEMOTION:
            pointer_moved(to_pixels(event.motion.x, event.motion.y));
            drag_moved(mouse_);
            break;
        case SDL_MOUSEWHEEL:
            if (auto* list = list_at(mouse_)) {
                // Wheel up (away from the player) goes back up the list.
                const float notches = event.wheel.preciseY != 0.0f
                                          ? event.wheel.preciseY
                                          : static_cast<float>(event.wheel.y);
                const float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                list->wheel(-notches * sign);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                pointer_moved(to_pixels(event.button.x, event.button.y));
                pressed_id_ = hovered_id_;
                list_press_.reset();
                if (auto* list = list_at(mouse_)) {
                    list->stop();  // a press catches a gliding list
                    list_press_ = ListPress{list->game_object().id(), mouse_, mouse_, false};
                }
                // Pressing anywhere but on an input field ends typing into the focused one.
                const GameObject* target = look_.hovered;
                if (target == nullptr || target->get_component<platform::InputField>() == nullptr) {
                    engine_.focus(nullptr);
                }
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                pointer_moved(to_pixels(event.button.x, event.button.y));
                drag_moved(mouse_);
                if (list_press_ && list_press_->dragging) {
                    // The list glides on with the drag's speed; the drag was not a click.
                    if (GameObject* object =
                            placed_object(place_scene(engine_), list_press_->list)) {
                        if (auto* list = object->get_component<platform::RecyclableScrollRect>()) {
                            list->end_drag();
                        }
                    }
                    pressed_id_ = 0;
                }
                list_press_.reset();
                if (pressed_id_ != 0 && pressed_id_ == hovered_id_) {
                    if (GameObject* target = placed_object(place_scene(engine_), pressed_id_)) {
                        engine_.pointer(*target, PointerEvent::Click);
                    }
                }
                pressed_id_ = 0;
            }
            break;
        // Typed text arrives as UTF-8 from SDL's text input, whatever the keyboard layout or
        // input method composed it from; key presses below are only for the keys that edit.
        case SDL_TEXTINPUT:
            if (auto* field = engine_.focused_field()) {
                field->insert(event.text.text);
            }
            break;
        case SDL_KEYDOWN:
            // A held key repeats only where repeating makes sense: erasing.
            if (event.key.repeat != 0 && event.key.keysym.sym != SDLK_BACKSPACE) {
                break;
            }
            if (play_by_keyboard(event.key)) {
                break;
            }
            switch (event.key.keysym.sym) {
                case SDLK_TAB:
                    engine_.input().press(platform::Key::Tab);
                    break;
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    engine_.input().press(platform::Key::Return);
                    break;
                case SDLK_ESCAPE:
                    engine_.input().press(platform::Key::Escape);
                    break;
                case SDLK_BACKSPACE:
                    engine_.input().press(platform::Key::Backspace);
                    if (auto* field = engine_.focused_field()) {
                        erase_last_utf8_character(field->text);
                    }
                    break;
                case SDLK_v:
                    if ((event.key.keysym.mod & KMOD_CTRL) != 0) {
                        paste();
                    }
                    break;
                case SDLK_INSERT:
                    if ((event.key.keysym.mod & KMOD_SHIFT) != 0) {
                        paste();
                    }
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

bool WindowApp::play_by_keyboard(const SDL_KeyboardEvent& key) {
    auto& keyboard = engine_.keyboard();
    if (!keyboard.enabled()) {
        return false;
    }
    const bool typing = engine_.focused_field() != nullptr;
    const SDL_Keycode code = key.keysym.sym;
    if (typing && keyboard.fields_keep_form_keys() &&
        (code == SDLK_TAB || code == SDLK_RETURN || code == SDLK_KP_ENTER)) {
        return false;  // the form's own keys: its next field, and sending it
    }
    // The scene may have changed since it was last drawn.
    keyboard.set_candidates(focus_candidates(place_scene(engine_)));
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    switch (key.keysym.sym) {
        case SDLK_TAB:
            engine_.focus(nullptr);  // Tab leaves a field being typed in
            keyboard.move(shift ? -1 : 1);
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return keyboard.activate(engine_);
        case SDLK_ESCAPE:
            // Heard by the screen too; the top panel closes through its own close control.
            engine_.input().press(platform::Key::Escape);
            engine_.focus(nullptr);
            keyboard.close_top_panel(engine_);
            return true;
        case SDLK_SPACE:
            // In a field a space is typed; on a focused control or under a panel it does nothing.
            if (engine_.focused_field() == nullptr && keyboard.focused() == nullptr &&
                !keyboard.panel_open()) {
                engine_.input().press(platform::Key::Space);
            }
            return true;
        case SDLK_UP:
            return keyboard.scroll(-1, 0);
        case SDLK_DOWN:
            return keyboard.scroll(1, 0);
        case SDLK_PAGEUP:
            return keyboard.scroll(0, -1);
        case SDLK_PAGEDOWN:
            return keyboard.scroll(0, 1);
        default:
            return false;
    }
}

void WindowApp::paste() {
    if (auto* field = engine_.focused_field()) {
        field->insert(SdlClipboard().text());
    }
}

platform::RecyclableScrollRect* WindowApp::list_at(platform::Vec2 window_point) {
    if (window_point.x < 0) {
        return nullptr;
    }
    const auto layout_point = box_.to_layout(window_point);
    for (GameObject* o = hit_test(place_scene(engine_), layout_point); o != nullptr;
         o = o->parent()) {
        if (auto* list = o->get_component<platform::RecyclableScrollRect>()) {
            return list;
        }
    }
    return nullptr;
}

void WindowApp::drag_moved(platform::Vec2 window_point) {
    if (!list_press_ || window_point.x < 0) {
        return;
    }
    GameObject* object = placed_object(place_scene(engine_), list_press_->list);
    auto* list = object ? object->get_component<platform::RecyclableScrollRect>() : nullptr;
    if (list == nullptr) {
        list_press_.reset();  // the list went away under the press
        return;
    }
    // Window pixels a press may wander before it is a drag rather than a tap.
    constexpr float kDragStart = 12.0f;
    if (!list_press_->dragging) {
        if (std::abs(window_point.y - list_press_->start.y) < kDragStart) {
            return;
        }
        list_press_->dragging = true;
        list->begin_drag();
        look_.pressed = nullptr;
    }
    // Pointer up the window (y falling) pulls the rows up: further down the list.
    list->drag_by((list_press_->last.y - window_point.y) / box_.scale);
    list_press_->last = window_point;
}

std::string WindowApp::screenshot(const std::string& file) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    box_ = Letterbox::fit(w, h);
    pointer_moved(mouse_);
    draw_scene();
    const SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface) {
        return SDL_GetError();
    }
    if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels,
                             surface->pitch) != 0) {
        return SDL_GetError();
    }
    if (IMG_SavePNG(surface.get(), file.c_str()) != 0) {
        return IMG_GetError();
    }
    return {};
}

}  // namespace app::frontend

namespace app::frontend {

std::string WindowApp::resize(int width, int height) {
    SDL_SetWindowSize(window_.get(), width, height);
    // The display answers the new size a few frames later.
    constexpr int kFramesToWait = 60;
    for (int frame = 0; frame < kFramesToWait; ++frame) {
        present_frame();
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
        if (w == width && h == height) {
            return {};
        }
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    return "the window is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, not " +
           std::to_string(width) + " x " + std::to_string(height);
}

std::string WindowApp::check_drawn(std::string_view check, const platform::GameObject& object) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    const auto boxes = boxes_->measure(engine_, Letterbox::fit(w, h));
    return check == "apart" ? DrawnBoxes::apart(boxes, object) : DrawnBoxes::tidy(boxes, object);
}

std::pair<std::string, std::string> WindowApp::measure_contrast(
    const platform::GameObject& object) {
    // WCAG AA's least contrast of a text of regular size.
    constexpr double kLeastContrast = 4.5;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    box_ = Letterbox::fit(w, h);
    pointer_moved(mouse_);
    draw_scene();
    Pixels pixels{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h)};
    if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.argb.data(),
                             w * 4) != 0) {
        return {{}, std::string("the pixels cannot be read: ") + SDL_GetError()};
    }
    const int band =
        std::max(static_cast<int>(palette::high_contrast::kFrameLeastPixels),
                 static_cast<int>(std::lround(palette::high_contrast::kFrameUnits * box_.scale)));
    auto report = app::frontend::measure_contrast(pixels, boxes_->measure(engine_, box_), object,
                                                  box_, band, kLeastContrast);
    return {std::move(report.table), std::move(report.faults)};
}

}  // namespace app::frontend
