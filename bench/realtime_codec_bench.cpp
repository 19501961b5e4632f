// Writing and reading a snapshot-sized body (111 numeric fields, a few texts) against a plain
// copy of the same bytes, reported as bytes per second. Writing makes a new body, so its baseline
// is BM_CopyBody (a new buffer holding a copy); reading fills values that exist, so its baseline is
// BM_MemcpyBody (a copy into a buffer that exists).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/realtime/Framing.h"
#include "platform/realtime/MessageReader.h"
#include "platform/realtime/MessageWriter.h"

namespace {

using platform::realtime::FrameDecoder;
using platform::realtime::MessageReader;
using platform::realtime::MessageWriter;

// The benchmarks share the one body that write_body lays out, so writing, reading and copying are
// timed over the same bytes. typical_body builds it before the timed loop, and its size, or the
// size of the stream of frames made from it, gives the bytes counted per iteration. BM_ReadBody
// repeats the layout by hand, two strings and then kFields numbers, so a change of order or type
// in write_body needs the same change there.
constexpr int kFields = 111;

void write_body(MessageWriter& writer) {
    writer.write_string("player@example.org").write_string("0x5aF3107A4000");
    // Even k writes an int and odd k a double: k = 0 to 110 gives 56 ints, the largest 110,000,
    // and 55 doubles.
    for (int k = 0; k < kFields; ++k) {
        if (k % 2 == 0) {
            writer.write_int(k * 1000);
        } else {
            writer.write_double(k * 1234.5678);
        }
    }
}

std::vector<std::uint8_t> typical_body() {
    MessageWriter writer;
    write_body(writer);
    return writer.take();
}

void BM_WriteBody(benchmark::State& state) {
    const auto size = typical_body().size();
    for (auto _ : state) {
        MessageWriter writer;
        write_body(writer);
        benchmark::DoNotOptimize(writer.bytes().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteBody);

void BM_ReadBody(benchmark::State& state) {
    const auto body = typical_body();
    for (auto _ : state) {
        MessageReader reader(body);
        std::string email;
        std::string wallet;
        bool ok = reader.read_string(email) && reader.read_string(wallet);
        // A failed read clears ok and ends the loop, so no later field is read from the wrong
        // place.
        for (int k = 0; k < kFields && ok; ++k) {
            if (k % 2 == 0) {
                std::int32_t i = 0;
                ok = reader.read_int(i);
                benchmark::DoNotOptimize(i);
            } else {
                double d = 0;
                ok = reader.read_double(d);
                benchmark::DoNotOptimize(d);
            }
        }
        if (!ok) {
            state.SkipWithError("typical body did not read back");
            // SkipWithError does not leave a range-based loop by itself, so the break is needed.
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadBody);

void BM_DecodeFrames(benchmark::State& state) {
    const auto body = typical_body();
    const auto frame_bytes = platform::realtime::encode_frame(0, 3, body);
    std::vector<std::uint8_t> stream;
    for (int k = 0; k < 64; ++k) {
        stream.insert(stream.end(), frame_bytes.begin(), frame_bytes.end());
    }
    // One decoder serves all iterations. The inner loop takes frames until next gives another
    // status, so the 64 frames of one feed are drained before the next feed adds more.
    FrameDecoder decoder(1u << 20);
    platform::realtime::Frame frame;
    for (auto _ : state) {
        decoder.feed(stream);
        while (decoder.next(frame) == FrameDecoder::Status::FrameReady) {
            benchmark::DoNotOptimize(frame.body.data());
        }
    }
    // Counts the whole stream, framing included, not the bodies alone.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_DecodeFrames);

void BM_MemcpyBody(benchmark::State& state) {
    const auto body = typical_body();
    std::vector<std::uint8_t> copy(body.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), body.data(), body.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as observed, so it can't drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_MemcpyBody);

void BM_CopyBody(benchmark::State& state) {
    const auto body = typical_body();
    for (auto _ : state) {
        std::vector<std::uint8_t> copy(body);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_CopyBody);

}  // namespace
