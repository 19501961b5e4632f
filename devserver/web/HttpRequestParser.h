#pragma once

// Reading an HTTP/1.1 request as the web server accepts it (bytes, never text decoding).
//
//   request      := head CRLF CRLF body
//   head         := request-line *( CRLF header )
//   request-line := method SP target SP version
//                   method: the text before the first space; target: between the first and the
//                   last space, starting with "/"; version: "HTTP/1.1" or "HTTP/1.0"
//   header       := name ":" OWS value OWS          name: one byte or more, no ":"
//                   Content-Length      := 1*DIGIT; repeated only with the same value
//                   Transfer-Encoding   := "chunked" (any other coding is not implemented)
//                   Connection          := "close" | "keep-alive"
//                   Expect              := "100-continue"
//                   Content-Type        := type [";" parameters]; a form body is
//                                          "application/x-www-form-urlencoded"
//                   names and the values above compare without regard to case; other headers
//                   are skipped. A head both sized and chunked is refused.
//   body         := Content-Length bytes | chunked | nothing
//   chunked      := *chunk last-chunk trailers CRLF
//   chunk        := size [";" extension] CRLF size-bytes CRLF
//   size         := OWS 1*8HEXDIG OWS                more than 8 digits is too large
//   last-chunk   := OWS 1*8"0" OWS [";" extension] CRLF
//   trailers     := *( any-bytes-but-CRLF CRLF )    skipped
//   OWS          := *( SP | HTAB )
//
// The query of the target and a form body are application/x-www-form-urlencoded:
//   form         := [pair *( "&" pair )]            empty pairs are skipped
//   pair         := name [ "=" value ]              "+" is a space, "%" HEXDIG HEXDIG a byte;
//                                                   a "%" not followed by two hex digits stays

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace devserver::web {

// The request line and the headers the server acts on.
struct RequestHead {
    std::string method;
    std::string target;
    bool http10 = false;
    std::optional<std::size_t> content_length;
    bool chunked = false;
    bool close = false;
    bool keep_alive = false;  // HTTP/1.0 asked to keep the connection
    bool expect_continue = false;
    bool form_body = false;
    bool bad = false;
    bool unsupported_coding = false;
};

// block: the head without its closing empty line.
[[nodiscard]] RequestHead parse_request_head(std::string_view block);

enum class Chunks { Complete, NeedMore, TooLarge, Malformed };

// Decodes a chunked body from the start of raw into body, at most cap bytes of it; consumed: the
// bytes of raw it took, set when Complete.
[[nodiscard]] Chunks decode_chunks(std::string_view raw, std::size_t cap, std::string& body,
                                   std::size_t& consumed);

// Decodes a form text ("a=1&b=x+y%21") into fields, in order.
void parse_form_text(std::string_view text, std::multimap<std::string, std::string>& fields);
// Percent-decoding; "+" becomes a space only when plus_is_space.
[[nodiscard]] std::string percent_decode(std::string_view text, bool plus_is_space);

}  // namespace devserver::web
