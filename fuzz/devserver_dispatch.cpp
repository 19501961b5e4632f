// The dev server's frame reader and message dispatch: an arbitrary byte stream, cut into frames as
// a connection's reads are, and every game frame routed through the dispatcher against a real
// database holding one account with a live session (so a stream that logs in as
// "fuzz@example.org" reaches the handlers that need a login).

#include <unistd.h>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "FuzzInput.h"
#include "devserver/realtime/Dispatcher.h"
#include "devserver/realtime/GameService.h"
#include "devserver/realtime/Session.h"
#include "devserver/storage/Accounts.h"
#include "devserver/storage/Database.h"
#include "platform/realtime/Framing.h"
#include "platform/time/Clock.h"

namespace {

namespace rt = platform::realtime;
namespace storage = devserver::storage;

constexpr std::string_view kEmail = "fuzz@example.org";
constexpr std::string_view kPeer = "127.0.0.1";
constexpr platform::UtcTime kStart = platform::from_civil_ticks(638'500'000'000'000'000);

struct World {
    World() {
        folder = std::filesystem::temp_directory_path() /
                 ("delvora-fuzz-dispatch-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        db = storage::Database::open(folder / "fuzz.db", storage::core_migrations());
        if (db == nullptr) {
            delvora::fuzz::fail("the database did not open");
        }
        game = std::make_unique<devserver::realtime::GameService>(*db, clock, folder / "fuzz.db");
        dispatcher = std::make_unique<devserver::realtime::Dispatcher>(*game);
    }
    ~World() { std::filesystem::remove_all(folder); }

    [[nodiscard]] std::int64_t world_now() const {
        return std::chrono::duration_cast<std::chrono::seconds>(clock.utc_now().time_since_epoch())
            .count();
    }

    // The account may have been deleted by the previous input's DELETE_ACCOUNT.
    void ensure_account() {
        std::scoped_lock lock(db->mutex());
        auto account = storage::find_account_by_email(*db, kEmail);
        std::int64_t id = account ? account->id : 0;
        if (!account) {
            // Any text serves as the hash: nobody logs in with a password here.
            id = storage::create_account_with_hash(*db, kEmail, "Fuzz", "fuzz-hash", 1).id;
        }
        // A fresh web login for every input: the device binding and the session's age start over.
        (void)storage::start_session(*db, id, world_now(), kPeer);
    }

    std::filesystem::path folder;
    platform::ManualClock clock{kStart};
    std::unique_ptr<storage::Database> db;
    std::unique_ptr<devserver::realtime::GameService> game;
    std::unique_ptr<devserver::realtime::Dispatcher> dispatcher;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    world.ensure_account();
    delvora::fuzz::FuzzInput input(data, size);
    const std::size_t chunk = 1 + input.byte() % 64;
    const auto stream = input.rest();

    devserver::realtime::ConnectionState connection;
    connection.peer_address = std::string(kPeer);
    rt::FrameDecoder decoder(devserver::realtime::Session::kMaxFrameLength);
    rt::Frame frame;
    for (std::size_t fed = 0; fed < stream.size() && !decoder.invalid();) {
        const std::size_t n = std::min(chunk, stream.size() - fed);
        decoder.feed(stream.subspan(fed, n));
        fed += n;
        while (decoder.next(frame) == rt::FrameDecoder::Status::FrameReady) {
            if (frame.is_command() || frame.is_ping()) {
                (void)rt::ping_code(frame);
                continue;
            }
            world.clock.advance(0.25);
            (void)world.dispatcher->handle(connection, frame.tag, frame.body,
                                           world.clock.utc_now());
        }
    }
    return 0;
}
