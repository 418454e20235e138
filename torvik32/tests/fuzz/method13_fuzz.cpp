// Method 13: arbitrary bytes as a stream must decode or fail cleanly; arbitrary
// bytes as data must compress and decode back unchanged, and damaged copies of
// those streams must fail cleanly too.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/byte_stream.h"
#include "own/method13_decoder.h"
#include "own/method13_encoder.h"
#include "tests/support/lending_sink.h"

using namespace torvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    std::span<const uint8_t> rest(data + 1, size - 1);
    Method13Decoder dec;
    {
        // as a stream (the first bytes of the fixtures rarely pick a valid set: give it one)
        std::vector<uint8_t> stream(rest.begin(), rest.end());
        if (!stream.empty() && (mode & 1)) stream[0] = static_cast<uint8_t>((mode >> 1) % 6 << 4 | (stream[0] & 15));
        MemorySource src(stream);
        VectorSink sink(1 << 22);
        dec.decode(src, sink, (mode & 2) ? Method13Decoder::kUnknownLength : size * 4);
    }
    // as data
    std::span<const uint8_t> input = rest.first(std::min<size_t>(rest.size(), 1 << 16));
    MemorySource src(input);
    VectorSink packed;
    Method13Encoder enc;
    if (enc.compress(src, packed) != CodecResult::Ok) abort();
    {
        MemorySource in(packed.out);
        VectorSink out;
        if (dec.decode(in, out, input.size()) != CodecResult::Ok) abort();
        if (out.out.size() != input.size() || !std::equal(out.out.begin(), out.out.end(), input.begin())) abort();
        // and into a block the sink lends, of a size taken from the mode
        MemorySource again(packed.out);
        tvtest::LendingSink lent(input.size(), input.size() * (mode >> 4) / 15);
        if (dec.decode(again, lent, input.size()) != CodecResult::Ok) abort();
        const std::vector<uint8_t> got = lent.output();
        if (got.size() != input.size() || !std::equal(got.begin(), got.end(), input.begin())) abort();
    }
    // a damaged copy
    if (packed.out.size() > 1) {
        size_t at = (static_cast<size_t>(mode) * 2654435761u) % packed.out.size();
        packed.out[at] ^= static_cast<uint8_t>(1u << (mode % 8));
        MemorySource in(packed.out);
        if (mode & 4) {
            tvtest::LendingSink out(input.size() + 1, input.size() + 1);
            dec.decode(in, out, input.size());
        } else {
            VectorSink out(input.size() + 1);
            dec.decode(in, out, input.size());
        }
    }
    return 0;
}
