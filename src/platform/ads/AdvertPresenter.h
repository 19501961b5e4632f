#pragma once

// What a user meets while an advert plays: its sound and its picture. The networks tell the
// presenter when a play begins and ends; NullPresenter is silent and shows nothing (tests), and
// EnginePresenter draws the picture into the engine's scene and hands the sound to a SoundOutput.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {
class Engine;
class GameObject;
}  // namespace platform

namespace platform::ads {

enum class AdvertKind { RectAudio, IconAudio, SceneAudio, Video };

// Where the IconAudio icon sits: a screen corner, an offset from it in layout units and a size.
struct IconPlacement {
    enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight } corner = Corner::TopLeft;
    int x = 0;
    int y = 0;
    int size = 100;
};

class AdvertPresenter {
  public:
    virtual ~AdvertPresenter() = default;
    virtual void begin(AdvertKind kind, double seconds, const IconPlacement& icon) = 0;
    virtual void end(AdvertKind kind) = 0;
    // A full-screen advert's close control runs `close`.
    virtual void offer_close(AdvertKind /*kind*/, std::function<void()> /*close*/) {}
    // Seconds left of the advert, and whether its reward is earned.
    virtual void progress(AdvertKind /*kind*/, double /*remaining*/, bool /*earned*/) {}
    // The banner at the top centre of the screen, shown or taken away.
    virtual void banner(bool /*shown*/) {}
};

// Plays 16-bit mono samples on the device's audio output; an output without a device plays
// nothing and says so once.
class SoundOutput {
  public:
    virtual ~SoundOutput() = default;
    virtual void play(std::span<const std::int16_t> samples, int sample_rate) = 0;
    virtual void stop() = 0;
};

// A short advert jingle: a tune of soft tones repeated to fill `seconds`, at `sample_rate`.
[[nodiscard]] std::vector<std::int16_t> advert_jingle(double seconds, int sample_rate);

class EnginePresenter final : public AdvertPresenter {
  public:
    static constexpr int kSampleRate = 22050;
    // The sound goes to `sound` when given; otherwise adverts are silent.
    EnginePresenter(Engine& engine, SoundOutput* sound) : engine_(engine), sound_(sound) {}

    void begin(AdvertKind kind, double seconds, const IconPlacement& icon) override;
    void end(AdvertKind kind) override;
    void offer_close(AdvertKind kind, std::function<void()> close) override;
    void progress(AdvertKind kind, double remaining, bool earned) override;
    void banner(bool shown) override;
    static constexpr const char* kBannerName = "Advert_Banner";

    // The name of the surviving object that shows an advert of the kind while it plays.
    [[nodiscard]] static std::string overlay_name(AdvertKind kind);

  private:
    Engine& engine_;
    SoundOutput* sound_;
    std::vector<std::int16_t> samples_;  // kept while the output plays them
};

}  // namespace platform::ads
