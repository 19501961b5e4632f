#pragma once

// The volume of the music stream, in steps from 0 to max_level(), as a phone's audio manager
// gives it. SimulatedAudioManager is the desktop stand-in with a phone's 15 steps; it remembers
// whether the last change asked for the system's volume panel.

#include <algorithm>

namespace platform::device {

class AudioManager {
  public:
    virtual ~AudioManager() = default;
    [[nodiscard]] virtual int max_level() const = 0;
    [[nodiscard]] virtual int level() const = 0;
    // Sets the level, clamped to 0..max_level(); show_ui asks for the system's volume panel.
    virtual void set_level(int level, bool show_ui) = 0;
};

class SimulatedAudioManager final : public AudioManager {
  public:
    static constexpr int kMaxLevel = 15;

    explicit SimulatedAudioManager(int initial_level = kMaxLevel / 2)
        : level_(std::clamp(initial_level, 0, kMaxLevel)) {}

    [[nodiscard]] int max_level() const override { return kMaxLevel; }
    [[nodiscard]] int level() const override { return level_; }
    void set_level(int level, bool show_ui) override {
        level_ = std::clamp(level, 0, kMaxLevel);
        last_show_ui_ = show_ui;
        ++set_count_;
    }

    [[nodiscard]] bool last_show_ui() const { return last_show_ui_; }
    [[nodiscard]] int set_count() const { return set_count_; }

  private:
    int level_;
    bool last_show_ui_ = false;
    int set_count_ = 0;
};

}  // namespace platform::device
