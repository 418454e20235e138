// Every Torvik method decoder on arbitrary bytes: the first byte picks the
// method, the next two the length to produce; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/byte_stream.h"
#include "own/torvik_methods.h"

namespace {

class BoundedSink final : public torvik::ByteSink {
public:
    explicit BoundedSink(uint64_t limit) : limit_(limit) {}
    bool write(const uint8_t*, size_t n) override
    {
        total_ += n;
        if (total_ > limit_) __builtin_trap();  // a decoder wrote past the length
        return true;
    }
    uint64_t total() const { return total_; }

private:
    uint64_t limit_;
    uint64_t total_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    static constexpr int kMethods[] = {0, 1, 2, 3, 5, 8};
    const int method = kMethods[data[0] % 6];
    const uint64_t length = uint64_t(data[1]) << 8 | data[2];
    // a few big lengths too, so that long expansions are tried
    const uint64_t want = (data[0] & 0x80) ? length << 4 : length;
    auto decoder = torvik::makeTorvikDecompressor(method);
    torvik::MemorySource src(std::span<const uint8_t>(data + 3, size - 3));
    BoundedSink sink(want);
    // success means exactly the length was produced
    if (decoder->decode(src, sink, want) == torvik::CodecResult::Ok && sink.total() != want) __builtin_trap();
    return 0;
}
