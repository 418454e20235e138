// Inflating arbitrary bytes: any result but a crash, a hang or output beyond
// the cap; the input is also fed in small pieces, and decoded into a block the
// sink lends, which must both decode alike.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/support/lending_sink.h"
#include "zip/inflate.h"

namespace {

class PieceSource final : public torvik::ByteSource {
public:
    PieceSource(const uint8_t* data, size_t size, size_t piece) : data_(data), size_(size), piece_(piece) {}
    size_t read(uint8_t* dst, size_t max) override
    {
        size_t n = std::min({max, piece_, size_ - pos_});
        if (n) std::memcpy(dst, data_ + pos_, n);
        pos_ += n;
        return n;
    }

private:
    const uint8_t* data_;
    size_t size_, piece_, pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kCap = 1u << 20;
    torvik::Inflater inflater;
    torvik::MemorySource whole({data, size});
    torvik::VectorSink a(kCap);
    torvik::CodecResult ra = inflater.decode(whole, a, 0);

    PieceSource pieces(data, size, 1 + size % 13);
    torvik::VectorSink b(kCap);
    torvik::CodecResult rb = inflater.decode(pieces, b, 0);
    if (ra != rb) __builtin_trap();
    if (ra == torvik::CodecResult::Ok && a.out != b.out) __builtin_trap();

    // a loan of a size taken from the input: too small to take, filled part
    // way, or roomy
    torvik::MemorySource again({data, size});
    tvtest::LendingSink c(kCap, size_t(size) * 2654435761u % (kCap + 1));
    torvik::CodecResult rc = inflater.decode(again, c, 0);
    if (rc != ra) __builtin_trap();
    if (ra == torvik::CodecResult::Ok && c.output() != a.out) __builtin_trap();
    return 0;
}
