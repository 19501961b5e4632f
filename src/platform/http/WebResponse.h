#pragma once

#include <string>
#include <vector>

#include "platform/engine/Sprite.h"

namespace platform::http {

// How a web request ended. A connection error means no HTTP reply arrived (no connection, a broken
// one, a TLS failure, a time-out, a redirect to a scheme we do not follow). An HTTP error status is
// a reply like any other: its body is there to read. A data error means a reply arrived but could
// not be used (too large, or a download that is not a picture).
enum class Outcome { Success, HttpError, ConnectionError, DataError };

[[nodiscard]] const char* to_string(Outcome outcome);

// The reply to a form post or a plain GET. Not a Result: an HTTP error reply still carries a body
// the game reads, so the outcome, the error text and the body travel together.
struct Response {
    Outcome outcome = Outcome::ConnectionError;
    long status = 0;    // the HTTP status; 0 when no reply arrived
    std::string body;   // the reply body as received (HTTP error statuses included)
    std::string error;  // why the request failed; empty on success
    [[nodiscard]] bool connection_error() const { return outcome == Outcome::ConnectionError; }
    [[nodiscard]] bool ok() const { return outcome == Outcome::Success; }
};

// A picture download: the encoded bytes as a sprite a front end turns into a texture.
struct PictureResponse {
    Outcome outcome = Outcome::ConnectionError;
    long status = 0;
    SpritePtr sprite;  // set on success only
    std::string error;
    [[nodiscard]] bool ok() const { return outcome == Outcome::Success; }
};

// One field of a form post, owned (the request outlives the caller's strings).
struct FormField {
    std::string name;
    std::string value;
};
using Form = std::vector<FormField>;

}  // namespace platform::http
