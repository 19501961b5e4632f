#pragma once

// What the main screen's feature controllers (the wallet, the NFT link, the prize popups, the
// rankings, the account deletion, the outward links, the advertising consent) see of the screen.
// The screen implements it and owns them; a controller never sees the screen's class, so it
// cannot reach another controller's state, and its tests stand on this face alone.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class Behaviour;
}

namespace game {

class Library;
class NetworkingManager;
class WebCalls;

// One operation a layout's button (or the headless driver's "call") names, and what it runs.
// A controller lists its own; the screen registers them under these names.
struct ScreenOperation {
    std::string name;
    std::function<void()> run;
};
using ScreenOperations = std::vector<ScreenOperation>;

class MainScreenHost {
  public:
    // The behaviour that runs the controllers' routines and owns their subscriptions: they end
    // with the screen.
    [[nodiscard]] virtual platform::Behaviour& behaviour() = 0;
    // The blackboard; null until the screen has started, and on a scene without "Library".
    [[nodiscard]] virtual Library* library() = 0;
    // The realtime connection's manager; null only while the scene has no "Library" object.
    [[nodiscard]] virtual NetworkingManager* network() = 0;
    // The screen's web-call table, where each controller registers its re-runnable routines.
    [[nodiscard]] virtual WebCalls& web() = 0;
    // Closes every navigation panel and list (a panel about to open takes the screen).
    virtual void hideAll() = 0;
    virtual void showLoading() = 0;
    virtual void hideLoading() = 0;
    virtual void leave_for_title_screen() = 0;
    // Shows the season countdown now and has the loop refresh it once a game second from now.
    virtual void restart_season_countdown() = 0;

  protected:
    MainScreenHost() = default;
    ~MainScreenHost() = default;
    MainScreenHost(const MainScreenHost&) = default;
    MainScreenHost& operator=(const MainScreenHost&) = default;
};

// A press guard: set by the press that starts something, cleared by the end of what it started
// or by the screen's ten-second sweep. A second press while it is set does nothing.
class PressGuard {
  public:
    // Sets the guard; false (and nothing changes) when it was set already.
    bool take() { return !std::exchange(held_, true); }
    void set() { held_ = true; }
    void release() { held_ = false; }
    [[nodiscard]] bool held() const { return held_; }

  private:
    bool held_ = false;
};

// Releases a guard when the routine that holds it ends, whatever ends it.
class ReleasesOnEnd {
  public:
    explicit ReleasesOnEnd(PressGuard& guard) : guard_(guard) {}
    ~ReleasesOnEnd() { guard_.release(); }
    ReleasesOnEnd(const ReleasesOnEnd&) = delete;
    ReleasesOnEnd& operator=(const ReleasesOnEnd&) = delete;

  private:
    PressGuard& guard_;
};

}  // namespace game
