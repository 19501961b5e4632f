#pragma once

// A rankings board built at most once every kRebuildSeconds and served, as built, to every
// request until the next build; built at once when the season has changed (it ended at its
// time or by an admin's command, in this process or another), so no request is answered with an
// ended season's board. The build reads through the source's connection of its own: it takes
// neither the database lock every request shares nor a player's lock, so however often peers
// ask for a board, the game path never waits for one.
//
// One request builds while the others are answered with the board before (when it is of the
// same season); a request that finds no board of the current season waits for the one being
// built (get()), or is told to ask again (try_get(): a connection's thread never waits for
// another's build). A season whose end has passed is closed first (on the shared connection: a
// write, once a season).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "devserver/realtime/PlayerRecord.h"
#include "platform/time/Clock.h"
#include "platform/time/UtcTime.h"

namespace devserver::realtime {

// Which season a board belongs to.
struct SeasonMark {
    std::int64_t open_id = 0;  // the open season (0: none is open yet)
    std::int64_t ends_at = 0;  // its planned end, Unix seconds

    [[nodiscard]] bool operator==(const SeasonMark&) const = default;
    // Whether the season must be closed (or the first opened) before a board is built.
    [[nodiscard]] bool due(std::int64_t now_unix) const {
        return open_id == 0 || ends_at <= now_unix;
    }
};

// Where boards are read from; any thread.
class SeasonSource {
  public:
    virtual ~SeasonSource() = default;
    // The open season, read cheaply on every request.
    [[nodiscard]] virtual SeasonMark season() = 0;
    // Closes the open season whose end has passed, and opens the next one (or the first).
    virtual void close_due_season(platform::UtcTime now) = 0;
};

inline constexpr double kRebuildSeconds = 5.0;

template <class Board>
class BoardCache {
  public:
    using Build = std::function<Board()>;

    BoardCache(SeasonSource& seasons, const platform::Clock& clock, Build build)
        : seasons_(seasons), clock_(clock), build_(std::move(build)) {}
    BoardCache(const BoardCache&) = delete;
    BoardCache& operator=(const BoardCache&) = delete;

    // The board to serve now.
    [[nodiscard]] std::shared_ptr<const Board> get() { return serve(true); }
    // The same, but nullptr instead of waiting for a build that another request runs.
    [[nodiscard]] std::shared_ptr<const Board> try_get() { return serve(false); }

  private:
    std::shared_ptr<const Board> serve(bool wait) {
        const auto now = clock_.utc_now();
        SeasonMark season = seasons_.season();
        if (season.due(unix_seconds(now))) {
            seasons_.close_due_season(now);
            season = seasons_.season();
        }
        std::unique_lock lock(mutex_);
        for (;;) {
            const bool current = built_ && built_season_ == season;
            if (current &&
                (building_ || clock_.monotonic_seconds() - built_at_ < kRebuildSeconds)) {
                return built_;
            }
            if (!building_) {
                break;
            }
            if (!wait) {
                return nullptr;
            }
            ready_.wait(lock);  // no board of this season yet: the one being built
        }
        building_ = true;
        const double started = clock_.monotonic_seconds();
        lock.unlock();
        std::shared_ptr<const Board> fresh;
        try {
            fresh = std::make_shared<const Board>(build_());
        } catch (...) {
            lock.lock();
            building_ = false;
            ready_.notify_all();
            throw;
        }
        lock.lock();
        building_ = false;
        built_ = fresh;
        built_at_ = started;
        built_season_ = season;
        ready_.notify_all();
        return fresh;
    }

    SeasonSource& seasons_;
    const platform::Clock& clock_;
    Build build_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool building_ = false;
    std::shared_ptr<const Board> built_;
    double built_at_ = 0;  // monotonic seconds when its build began
    SeasonMark built_season_;
};

}  // namespace devserver::realtime
