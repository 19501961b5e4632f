#include "platform/ads/AdvertPresenter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "platform/engine/Components.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace platform::ads {
namespace {

// The close control of a full-screen advert: a button bound to its operation "close".
class AdvertCloseControl final : public Behaviour {
  public:
    explicit AdvertCloseControl(std::function<void()> close) : close_(std::move(close)) {
        add_operation("close", [this] {
            if (close_) {
                close_();
            }
        });
    }
    [[nodiscard]] std::string_view kind() const override { return "AdvertCloseControl"; }

  private:
    std::function<void()> close_;
};

// Where the RectAudio companion picture stands: in the lower right corner, just above the
// navigation bar, where every tab of the main screen keeps a corner free (the goblin and boost
// panels end with a half row there, the mine view and the other panels keep their controls
// further in), at 144 × 120 layout units, the network's 300 × 250 picture made smaller.
constexpr float kRectAudioSideMargin = 12;
constexpr float kRectAudioBottomMargin = 152;
constexpr float kRectAudioWidth = 144;
constexpr float kRectAudioHeight = 120;

// The picture and its size per kind; the scene advert is heard only.
struct Look {
    const char* picture;
    float width;
    float height;
};

std::optional<Look> look_of(AdvertKind kind, const IconPlacement& icon) {
    switch (kind) {
        case AdvertKind::RectAudio:
            return Look{"Images/advert_companion", kRectAudioWidth, kRectAudioHeight};
        case AdvertKind::IconAudio:
            return Look{"Images/advert_icon", static_cast<float>(icon.size),
                        static_cast<float>(icon.size)};
        case AdvertKind::Video:
            return Look{"Images/advert_companion", 900, 750};
        case AdvertKind::SceneAudio:
            break;
    }
    return std::nullopt;
}

Vec2 corner_point(IconPlacement::Corner corner) {
    switch (corner) {
        case IconPlacement::Corner::TopLeft:
            return {0, 1};
        case IconPlacement::Corner::TopRight:
            return {1, 1};
        case IconPlacement::Corner::BottomLeft:
            return {0, 0};
        case IconPlacement::Corner::BottomRight:
            break;
    }
    return {1, 0};
}

}  // namespace

std::vector<std::int16_t> advert_jingle(double seconds, int sample_rate) {
    // A rising arpeggio and its answer, each note with a soft attack and decay.
    constexpr double kNotes[] = {523.25, 659.25, 783.99, 1046.5, 783.99, 659.25, 587.33, 783.99};
    constexpr double kNoteSeconds = 0.25;
    const auto count = static_cast<std::size_t>(std::max(0.0, seconds) * sample_rate);
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        const auto note = static_cast<std::size_t>(t / kNoteSeconds) % std::size(kNotes);
        const double in_note = std::fmod(t, kNoteSeconds) / kNoteSeconds;
        const double envelope = std::min(1.0, in_note * 20.0) * (1.0 - in_note * 0.7);
        const double wave = std::sin(2 * std::numbers::pi * kNotes[note] * t) +
                            0.3 * std::sin(4 * std::numbers::pi * kNotes[note] * t);
        out[i] = static_cast<std::int16_t>(wave * envelope * 9000.0);
    }
    return out;
}

std::string EnginePresenter::overlay_name(AdvertKind kind) {
    switch (kind) {
        case AdvertKind::RectAudio:
            return "Advert_RectAudio";
        case AdvertKind::IconAudio:
            return "Advert_IconAudio";
        case AdvertKind::SceneAudio:
            return "Advert_SceneAudio";
        case AdvertKind::Video:
            break;
    }
    return "Advert_Video";
}

void EnginePresenter::begin(AdvertKind kind, double seconds, const IconPlacement& icon) {
    if (sound_ != nullptr) {
        samples_ = advert_jingle(seconds, kSampleRate);
        sound_->play(samples_, kSampleRate);
    }
    const auto look = look_of(kind, icon);
    if (!look || engine_.find(overlay_name(kind)) != nullptr) {
        return;
    }
    // A panel of its own above every screen, kept across scene loads while the advert plays.
    GameObject& overlay = engine_.create_object(overlay_name(kind));
    engine_.dont_destroy_on_load(overlay);
    overlay.add_component<Canvas>().sort_order = 1000;
    overlay.transform().size = {kReferenceWidth, kReferenceHeight};
    if (kind == AdvertKind::Video) {
        // The video player covers the whole screen.
        overlay.add_component<Image>().color = Color{12, 9, 16, 255};
    }
    GameObject& picture = engine_.create_object(overlay_name(kind) + "_picture", &overlay);
    picture.transform().size = {look->width, look->height};
    if (kind == AdvertKind::RectAudio) {
        picture.transform().anchor = {1, 0};
        picture.transform().pivot = {1, 0};
        picture.transform().position = {-kRectAudioSideMargin, kRectAudioBottomMargin, 0};
    } else if (kind == AdvertKind::IconAudio) {
        const Vec2 corner = corner_point(icon.corner);
        picture.transform().anchor = corner;
        picture.transform().pivot = corner;
        // Offsets run inwards from the corner; layout y points up.
        picture.transform().position = {
            corner.x > 0 ? -static_cast<float>(icon.x) : static_cast<float>(icon.x),
            corner.y > 0 ? -static_cast<float>(icon.y) : static_cast<float>(icon.y), 0};
    }
    auto& image = picture.add_component<Image>();
    image.sprite = engine_.resources().load_sprite(look->picture);
    // An audio advert plays while the player goes on: taps reach the gem and the buttons under
    // its picture. The video player takes the whole screen, its backdrop stops every tap.
    image.catches_pointer = kind == AdvertKind::Video;
}

void EnginePresenter::offer_close(AdvertKind kind, std::function<void()> close) {
    GameObject* overlay = engine_.find(overlay_name(kind));
    if (overlay == nullptr) {
        return;
    }
    const std::string base = overlay_name(kind);
    GameObject& countdown = engine_.create_object(base + "_countdown", overlay);
    countdown.transform().anchor = {0.5f, 1};
    countdown.transform().pivot = {0.5f, 1};
    countdown.transform().position = {0, -60, 0};
    countdown.transform().size = {900, 90};
    auto& text = countdown.add_component<Text>();
    text.font_size = 44;
    text.color = Color{255, 184, 0, 255};
    GameObject& button = engine_.create_object(base + "_close", overlay);
    button.transform().anchor = {1, 1};
    button.transform().pivot = {1, 1};
    button.transform().position = {-30, -40, 0};
    button.transform().size = {140, 140};
    button.add_component<Image>().color = Color{40, 28, 22, 230};
    button.add_existing(std::make_unique<AdvertCloseControl>(std::move(close)));
    auto& press = button.add_component<Button>();
    press.on_click = OperationBinding{"AdvertCloseControl", "close", base + "_close"};
    GameObject& label = engine_.create_object(base + "_close_label", &button);
    label.transform().size = {140, 140};
    auto& x = label.add_component<Text>();
    x.text = "X";
    x.font_size = 64;
    x.color = Color{255, 184, 0, 255};
}

void EnginePresenter::progress(AdvertKind kind, double remaining, bool earned) {
    GameObject* countdown = engine_.find(overlay_name(kind) + "_countdown");
    Text* text = countdown == nullptr ? nullptr : countdown->get_component<Text>();
    if (text == nullptr) {
        return;
    }
    text->text = earned
                     ? std::string("Reward earned - close the video")
                     : "Reward in " + std::to_string(static_cast<int>(std::ceil(remaining))) + " s";
}

void EnginePresenter::banner(bool shown) {
    GameObject* existing = engine_.find(kBannerName);
    if (!shown) {
        if (existing != nullptr) {
            engine_.destroy(*existing);
        }
        return;
    }
    if (existing != nullptr) {
        return;
    }
    // 320 × 50 device points at the top centre: 640 × 100 layout units. The banner belongs to the
    // screen that showed it: it is not kept across scene loads, so leaving that screen takes it
    // away even when nobody destroys it.
    GameObject& overlay = engine_.create_object(kBannerName);
    overlay.add_component<Canvas>().sort_order = 900;
    overlay.transform().size = {kReferenceWidth, kReferenceHeight};
    GameObject& picture = engine_.create_object(std::string(kBannerName) + "_picture", &overlay);
    picture.transform().anchor = {0.5f, 1};
    picture.transform().pivot = {0.5f, 1};
    picture.transform().size = {640, 100};
    picture.add_component<Image>().sprite = engine_.resources().load_sprite("Images/advert_banner");
    // A sponsor's message on the right of its picture, and the mark every advert carries.
    auto add_text = [&](const std::string& suffix, Vec2 at, Vec2 size, const char* words,
                        int font_size, Color colour) {
        GameObject& o = engine_.create_object(std::string(kBannerName) + suffix, &picture);
        o.transform().anchor = {0, 0.5f};
        o.transform().pivot = {0, 0.5f};
        o.transform().position = {at.x, at.y, 0};
        o.transform().size = size;
        auto& text = o.add_component<Text>();
        text.text = words;
        text.font_size = font_size;
        text.color = colour;
        text.align = TextAlign::Left;
    };
    add_text("_message", {190, 12}, {420, 44}, "Bramblewood Tea", 30, Color{40, 24, 8, 255});
    add_text("_tagline", {190, -24}, {420, 32}, "Brewed slowly, since 1921", 20,
             Color{70, 48, 20, 255});
    GameObject& mark = engine_.create_object(std::string(kBannerName) + "_mark", &picture);
    mark.transform().anchor = {0, 1};
    mark.transform().pivot = {0, 1};
    mark.transform().position = {6, -6, 0};
    mark.transform().size = {44, 28};
    mark.add_component<Image>().color = Color{255, 200, 40, 255};
    GameObject& ad = engine_.create_object(std::string(kBannerName) + "_mark_label", &mark);
    ad.transform().size = {44, 28};
    auto& ad_text = ad.add_component<Text>();
    ad_text.text = "Ad";
    ad_text.font_size = 20;
    ad_text.color = Color{20, 14, 8, 255};
}

void EnginePresenter::end(AdvertKind kind) {
    if (sound_ != nullptr) {
        sound_->stop();
    }
    if (GameObject* overlay = engine_.find(overlay_name(kind))) {
        engine_.destroy(*overlay);
    }
}

}  // namespace platform::ads
