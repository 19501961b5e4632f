// The web server's request reading: an arbitrary byte stream read as the server reads a request
// (the head up to its empty line, then a chunked body), with the body cap taken from the input.
// Besides not crashing, what it hands on must keep the grammar's promises: a head it accepts is
// never both sized and chunked, a decoded body never passes the cap nor the bytes it came from,
// the bytes it says it consumed decode to the same body again, and a shorter stream asks for
// more instead of reading as something else.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "devserver/web/HttpRequestParser.h"

namespace {

using devserver::web::Chunks;

void check_head(std::string_view block) {
    const auto head = devserver::web::parse_request_head(block);
    if (head.bad) {
        return;
    }
    if (head.chunked && head.content_length) {
        delvora::fuzz::fail("a head both sized and chunked was accepted");
    }
    if (head.method.size() + head.target.size() > block.size()) {
        delvora::fuzz::fail("a request line longer than the head");
    }
    if (!head.http10 && (head.target.empty() || head.target.front() != '/')) {
        delvora::fuzz::fail("an HTTP/1.1 target that does not start with /");
    }
    std::multimap<std::string, std::string> fields;
    const auto question = head.target.find('?');
    (void)devserver::web::percent_decode(std::string_view(head.target).substr(0, question), false);
    if (question != std::string::npos) {
        devserver::web::parse_form_text(std::string_view(head.target).substr(question + 1), fields);
    }
}

void check_chunks(std::string_view raw, std::size_t cap, std::size_t cut) {
    std::string body;
    std::size_t consumed = 0;
    if (devserver::web::decode_chunks(raw, cap, body, consumed) != Chunks::Complete) {
        return;
    }
    if (body.size() > cap || consumed > raw.size() || body.size() > consumed) {
        delvora::fuzz::fail("a chunked body larger than its cap or its bytes");
    }
    std::string again;
    std::size_t consumed_again = 0;
    if (devserver::web::decode_chunks(raw.substr(0, consumed), cap, again, consumed_again) !=
            Chunks::Complete ||
        again != body || consumed_again != consumed) {
        delvora::fuzz::fail("the consumed bytes of a chunked body decode differently");
    }
    if (consumed > 0) {
        std::string part;
        std::size_t unused = 0;
        if (devserver::web::decode_chunks(raw.substr(0, cut % consumed), cap, part, unused) !=
            Chunks::NeedMore) {
            delvora::fuzz::fail("a cut chunked body did not ask for more");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    delvora::fuzz::FuzzInput input(data, size);
    const std::size_t cap = input.u16();
    const std::size_t cut = input.u16();
    const std::string stream = input.rest_text();

    const auto end = stream.find("\r\n\r\n");
    if (end == std::string::npos) {
        check_head(stream);
        check_chunks(stream, cap, cut);
        return 0;
    }
    check_head(std::string_view(stream).substr(0, end));
    check_chunks(std::string_view(stream).substr(end + 4), cap, cut);
    return 0;
}
