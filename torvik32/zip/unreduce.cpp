#include "zip/unreduce.h"

#include "zip/zip_codecs_io.h"

namespace torvik {

using zipcodec::HistoryWindow;

namespace {

constexpr uint8_t kDle = 144;

// Bits of a follower index for a set of n bytes: enough for n - 1, and at
// least one.
unsigned indexBits(unsigned n)
{
    unsigned bits = 1;
    while ((1u << bits) < n) ++bits;
    return bits;
}

}  // namespace

Unreducer::Unreducer(unsigned factor) : factor_(factor) {}

CodecResult Unreducer::decode(ByteSource& in, ByteSink& sink, uint64_t size)
{
    ByteInput input(in, 4096);
    LsbBitReader bits(input);
    HistoryWindow out(sink);
    auto inputEnded = [&] { return bits.sourceFailed() ? CodecResult::ReadError : CodecResult::InvalidData; };

    for (int set = 255; set >= 0; --set) {
        uint32_t n;
        if (!bits.bits(6, &n)) return inputEnded();
        if (n > kMaxFollowers) return CodecResult::InvalidData;
        followerCount_[set] = uint8_t(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t byte;
            if (!bits.bits(8, &byte)) return inputEnded();
            followers_[set][i] = uint8_t(byte);
        }
    }

    // Run expander parameters: the low bits of the byte after DLE hold the
    // length, the high bits the upper part of the distance.
    const unsigned lengthBits = 8 - factor_;
    const uint32_t lengthMask = (1u << lengthBits) - 1;

    uint8_t last = 0;        // previous byte of the follower stage
    int state = 0;           // 0 plain, 1 after DLE, 2 length byte follows, 3 distance byte follows
    uint32_t lead = 0;       // the byte after DLE
    uint32_t length = 0;
    while (out.produced() < size) {
        uint32_t value;
        unsigned n = followerCount_[last];
        if (n == 0) {
            if (!bits.bits(8, &value)) return inputEnded();
        } else {
            uint32_t plain;
            if (!bits.bits(1, &plain)) return inputEnded();
            if (plain) {
                if (!bits.bits(8, &value)) return inputEnded();
            } else {
                uint32_t index;
                if (!bits.bits(indexBits(n), &index)) return inputEnded();
                if (index >= n) return CodecResult::InvalidData;
                value = followers_[last][index];
            }
        }
        last = uint8_t(value);

        switch (state) {
        case 0:
            if (value == kDle) {
                state = 1;
            } else if (!out.put(uint8_t(value))) {
                return out.writeFailure();
            }
            break;
        case 1:
            if (value == 0) {
                if (!out.put(kDle)) return out.writeFailure();
                state = 0;
            } else {
                lead = value;
                length = value & lengthMask;
                state = length == lengthMask ? 2 : 3;
            }
            break;
        case 2:
            length += value;
            state = 3;
            break;
        default: {
            uint32_t distance = ((lead >> lengthBits) << 8) + value + 1;
            uint64_t left = size - out.produced();
            uint32_t count = uint32_t(std::min<uint64_t>(length + 3, left));
            if (!out.copy(distance, count)) return out.writeFailure();
            state = 0;
            break;
        }
        }
    }
    if (!out.finish()) return out.writeFailure();
    return CodecResult::Ok;
}

}  // namespace torvik
