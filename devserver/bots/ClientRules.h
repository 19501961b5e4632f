#pragma once

// How the game client keeps its realtime connection, which every bot follows:
//
// - The main screen pings every 5 seconds and sends its tap batches; neither request reconnects.
//   While the link is down they are dropped.
// - A lost link is noticed only by a request that reconnects. The one the main screen sends by
//   itself is the update request (FETCH_UPDATE), a minute after the last update request or the
//   last tap batch.
// - The reconnect opens a new connection, waits for the server's handshake (10 seconds at most),
//   logs the player back in with RECONNECT_ME (answered by nothing when accepted) and sends the
//   request. When the connection cannot be opened or the handshake does not come, the request is
//   dropped; nothing is tried again until the next request that reconnects. There is no retry
//   loop and no back-off.
// - A first login lost before its snapshot arrives is not tried again: the main screen does not
//   send its update request before the first snapshot.
//
// One point differs from the client: a tap batch puts the update request off only when it went
// out. The client puts it off for every batch, sent or dropped, so a player who goes on tapping
// while the link is down is never reconnected by the main screen.

#include <chrono>

namespace devserver::bots {

struct ClientTimings {
    std::chrono::milliseconds ping_every{5'000};
    std::chrono::milliseconds update_after{60'000};
    std::chrono::milliseconds handshake_wait{10'000};
};

}  // namespace devserver::bots
