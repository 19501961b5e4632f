/*
 * Checks frames made of a four-byte big-endian length, a flags byte, a two-byte tag and a body,
 * where the length counts everything after itself. Encoders are compared with literal bytes; the
 * decoder gets bytes through feed() and yields at most one frame for each next(), or says that it
 * needs more or that the stream is invalid. The tests vary how the bytes are split and push the
 * length to both its limits. Once invalid, a decoder stays so until reset().
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/realtime/Framing.h"

namespace platform::realtime {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Status = FrameDecoder::Status;

// Each side of the connection sets its own limit; the decoder holds to whichever it is given.
constexpr std::uint32_t kLimit = 1u << 20;
// The limit applies to the length field, which includes the flags byte and the tag. With three
// bytes for those, the largest body is 1,048,576 - 3 = 1,048,573 bytes.
constexpr std::size_t kMaxBodySize = kLimit - kMinFrameLength;
constexpr std::uint32_t kMaxFrameLength = kLimit;

Bytes be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

TEST(EncodeFrame, PrefixesTheLengthOfFlagsTagAndBody) {
    const Bytes body{0xAA, 0xBB};
    // One flags byte, two tag bytes and two body bytes give the length 5; the four prefix bytes
    // are not counted.
    EXPECT_EQ(encode_frame(0, 0x0122, body), (Bytes{0, 0, 0, 5, 0, 0x01, 0x22, 0xAA, 0xBB}));
    EXPECT_EQ(encode_frame(0, 4, {}), (Bytes{0, 0, 0, 3, 0, 0, 4}));
}

TEST(EncodeFrame, HandshakeAndPingHelpers) {
    EXPECT_EQ(encode_handshake(0x1234), (Bytes{0, 0, 0, 5, 0x80, 0, 0, 0x12, 0x34}));
    EXPECT_EQ(encode_ping(kPingReplyTag, 0xBEEF), (Bytes{0, 0, 0, 5, 0x40, 0, 1, 0xBE, 0xEF}));

    FrameDecoder decoder(kLimit);
    decoder.feed(encode_handshake(0x1234));
    Frame frame;
    ASSERT_EQ(decoder.next(frame), Status::FrameReady);
    EXPECT_TRUE(frame.is_command());
    EXPECT_EQ(handshake_client_id(frame), 0x1234);
    // Each helper checks the kind of frame before it reads the body. Both kinds carry two bytes,
    // so the body size alone could not tell them apart.
    EXPECT_EQ(ping_code(frame), std::nullopt);

    decoder.feed(encode_ping(kPingRequestTag, 7));
    ASSERT_EQ(decoder.next(frame), Status::FrameReady);
    EXPECT_TRUE(frame.is_ping());
    EXPECT_EQ(ping_code(frame), 7);
    EXPECT_EQ(handshake_client_id(frame), std::nullopt);
}

TEST(HandshakeClientId, RefusesFramesThatAreNotAWellFormedHandshake) {
    // Each row breaks one condition and keeps the others, so a check dropped from the helper shows
    // up in its own row.
    const Frame cases[] = {
        {0, kHandshakeTag, {0, 1}},                // not a command
        {kCommandFlag, 3, {0, 1}},                 // another command
        {kCommandFlag, kHandshakeTag, {1}},        // id too short
        {kCommandFlag, kHandshakeTag, {0, 1, 2}},  // id too long
    };
    for (const auto& frame : cases) {
        EXPECT_EQ(handshake_client_id(frame), std::nullopt)
            << int(frame.flags) << " " << frame.tag << " " << frame.body.size();
    }
}

TEST(FrameDecoder, DecodesFramesFedOneByteAtATime) {
    Bytes stream = encode_frame(0, 3, Bytes{1, 2, 3});
    const Bytes second = encode_frame(0, 34, {});
    stream.insert(stream.end(), second.begin(), second.end());

    FrameDecoder decoder(kLimit);
    std::vector<Frame> frames;
    Frame frame;
    for (std::uint8_t byte : stream) {
        // The variable lasts for one turn of the loop, so the decoder has to copy the byte instead
        // of keeping the span.
        decoder.feed(std::span(&byte, 1));
        // Draining after each byte proves that a partial frame is kept between calls. The second
        // frame has no body and is complete with the last byte of its tag.
        while (decoder.next(frame) == Status::FrameReady) {
            frames.push_back(frame);
        }
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].flags, 0);
    EXPECT_EQ(frames[0].tag, 3);
    EXPECT_EQ(frames[0].body, (Bytes{1, 2, 3}));
    EXPECT_EQ(frames[1].tag, 34);
    EXPECT_TRUE(frames[1].body.empty());
    EXPECT_EQ(decoder.buffered(), 0u);
}

TEST(FrameDecoder, DecodesManyFramesFedAtOnceInOrder) {
    Bytes stream;
    for (std::uint16_t tag = 0; tag < 2000; ++tag) {
        // Sizes run from 0 to 49 and the fill is the low byte of the tag, so a slip in the frame
        // boundaries shows as a wrong tag or body. Tag 1999, for one, has 49 bytes of 0xCF.
        const Bytes body(tag % 50, static_cast<std::uint8_t>(tag));
        const Bytes f = encode_frame(0, tag, body);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    FrameDecoder decoder(kLimit);
    decoder.feed(stream);
    Frame frame;
    for (std::uint16_t tag = 0; tag < 2000; ++tag) {
        ASSERT_EQ(decoder.next(frame), Status::FrameReady) << tag;
        ASSERT_EQ(frame.tag, tag);
        ASSERT_EQ(frame.body, Bytes(tag % 50, static_cast<std::uint8_t>(tag)));
    }
    EXPECT_EQ(decoder.next(frame), Status::NeedMore);
}

TEST(FrameDecoder, AcceptsTheLargestFrame) {
    const Bytes body(kMaxBodySize, 0x5A);
    FrameDecoder decoder(kLimit);
    decoder.feed(encode_frame(0, 9, body));
    Frame frame;
    ASSERT_EQ(decoder.next(frame), Status::FrameReady);
    EXPECT_EQ(frame.body.size(), kMaxBodySize);
}

TEST(FrameDecoder, TellsTheSizeOfTheFrameUnderWayAndTheLengthItRefused) {
    FrameDecoder decoder(kLimit);
    EXPECT_EQ(decoder.pending_frame_size(), std::nullopt);
    decoder.feed(Bytes{0, 0, 0});
    EXPECT_EQ(decoder.pending_frame_size(), std::nullopt);  // the length is not whole yet
    // The 9 completes the length, and the size becomes 4 + 9 = 13. Six bytes have been fed by now,
    // so the seven that follow finish the frame exactly.
    decoder.feed(Bytes{9, 0, 0});
    EXPECT_EQ(decoder.pending_frame_size(), 13u);  // prefix included
    decoder.feed(Bytes(7, 1));
    Frame frame;
    ASSERT_EQ(decoder.next(frame), Status::FrameReady);
    EXPECT_EQ(decoder.pending_frame_size(), std::nullopt);
    EXPECT_EQ(decoder.refused_length(), 0u);

    // The four length bytes are enough for a refusal. refused_length() keeps the offending value
    // until reset(), and 0 stands for no refusal.
    decoder.feed(be32(kLimit + 1));
    EXPECT_EQ(decoder.pending_frame_size(), std::nullopt);  // never a size it will not take
    EXPECT_EQ(decoder.next(frame), Status::Invalid);
    EXPECT_EQ(decoder.refused_length(), kLimit + 1);
    decoder.reset();
    EXPECT_EQ(decoder.refused_length(), 0u);
}

struct LengthCase {
    const char* name;
    // The test list and failure messages show the case by its name, not as raw bytes.
    friend void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }
    Bytes stream;
    Status expected;
};

class DecoderLimits : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DecoderLimits, JudgesTheLengthFromTheHeaderAlone) {
    const auto& c = GetParam();
    FrameDecoder decoder(kLimit);
    decoder.feed(c.stream);
    Frame frame;
    EXPECT_EQ(decoder.next(frame), c.expected);
    if (c.expected == Status::Invalid) {
        // Invalid is for good: nothing is kept, and later well-formed bytes do not revive it.
        EXPECT_EQ(decoder.buffered(), 0u);
        decoder.feed(encode_frame(0, 1, {}));
        EXPECT_EQ(decoder.buffered(), 0u);
        EXPECT_EQ(decoder.next(frame), Status::Invalid);
        EXPECT_TRUE(decoder.invalid());
        decoder.reset();
        decoder.feed(encode_frame(0, 1, {}));
        EXPECT_EQ(decoder.next(frame), Status::FrameReady);
    }
}

// The first argument is taken by value, so appending leaves the caller's bytes unchanged.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lengths from 3 up to the limit are accepted, both ends included, and wait for their bytes. A
// ping also needs two bytes of code, so its length must be at least 5: the row with length 4 is
// refused as soon as the flags byte is there, although the rest of the frame has not arrived.
INSTANTIATE_TEST_SUITE_P(
    Table, DecoderLimits,
    ::testing::Values(
        LengthCase{"empty", {}, Status::NeedMore},
        LengthCase{"partial_length", {0, 0, 0}, Status::NeedMore},
        LengthCase{"zero_length", be32(0), Status::Invalid},
        LengthCase{"length_two", be32(2), Status::Invalid},
        LengthCase{"minimum_waits_for_bytes", be32(kMinFrameLength), Status::NeedMore},
        LengthCase{"maximum_waits_for_bytes", be32(kMaxFrameLength), Status::NeedMore},
        LengthCase{"one_over_maximum", be32(kMaxFrameLength + 1), Status::Invalid},
        LengthCase{"garbage_length", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}, Status::Invalid},
        LengthCase{"ping_without_room_for_code", concat(be32(3), {kPingFlag, 0, 0}),
                   Status::Invalid},
        LengthCase{"ping_with_half_a_code", concat(be32(4), {kPingFlag}), Status::Invalid},
        LengthCase{"minimum_frame", concat(be32(3), {0, 0, 7}), Status::FrameReady}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::realtime
