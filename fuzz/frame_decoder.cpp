// The client's frame decoder and body reader against an arbitrary byte stream, fed in chunks of
// arbitrary sizes as a socket would hand them over.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "platform/realtime/Framing.h"
#include "platform/realtime/MessageReader.h"

namespace rt = platform::realtime;
using delvora::fuzz::fail;

namespace {

// Reads the body as a sequence of values chosen by the body's own bytes, as a handler might.
void read_body(const std::vector<std::uint8_t>& body, std::uint8_t plan) {
    rt::MessageReader reader(body);
    std::int32_t number = 0;
    double real = 0;
    std::string text;
    std::vector<std::string> texts;
    std::vector<double> reals;
    for (int step = 0; step < 64 && !reader.failed(); ++step) {
        const std::size_t before = reader.remaining();
        switch ((plan >> (step % 4 * 2)) & 3) {
            case 0:
                (void)reader.read_int(number);
                break;
            case 1:
                (void)reader.read_double(real);
                break;
            case 2:
                (void)reader.read_string(text);
                break;
            default:
                (void)(step % 2 == 0 ? reader.read_string_array(texts)
                                     : reader.read_double_array(reals));
        }
        if (reader.remaining() > before) {
            fail("a read made the body longer");
        }
        if (!reader.failed() && reader.remaining() == before &&
            ((plan >> (step % 4 * 2)) & 3) < 2) {
            fail("a fixed-size read consumed nothing");
        }
    }
    if (reader.failed() && reader.remaining() != 0) {
        fail("a failed reader still offers bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    delvora::fuzz::FuzzInput input(data, size);
    const std::uint8_t plan = input.byte();
    const std::size_t chunk = 1 + input.byte() % 64;
    // Limits from the smallest frame up to 64 KiB, so refusals at the limit are met too.
    const std::uint32_t max_frame_length = rt::kMinFrameLength + input.u16();
    const auto stream = input.rest();

    rt::FrameDecoder decoder(max_frame_length);
    rt::Frame frame;
    std::size_t fed = 0;
    std::size_t taken = 0;
    while (fed < stream.size()) {
        const std::size_t n = std::min(chunk, stream.size() - fed);
        decoder.feed(stream.subspan(fed, n));
        fed += n;
        for (;;) {
            const auto status = decoder.next(frame);
            if (status != rt::FrameDecoder::Status::FrameReady) {
                break;
            }
            if (frame.body.size() + rt::kMinFrameLength > max_frame_length) {
                fail("a frame larger than the limit");
            }
            taken += rt::kLengthPrefixSize + rt::kMinFrameLength + frame.body.size();
            (void)rt::handshake_client_id(frame);
            (void)rt::ping_code(frame);
            read_body(frame.body, plan);
        }
        if (!decoder.invalid() && decoder.buffered() + taken != fed) {
            fail("the decoder lost or invented bytes");
        }
        if (decoder.buffered() > fed) {
            fail("the decoder holds more than it was fed");
        }
    }
    return 0;
}
