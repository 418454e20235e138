// One side of bench/deflate_ab.sh: the deflate compressor of one source tree,
// compiled with its namespace renamed (-Dtorvik=...) so that two trees can
// live in one process, behind a plain entry named by AB_ENTRY.
#include "zip/deflate.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Input : torvik::DeflateInput {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    Input(const uint8_t* d, size_t n) : data(d), size(n) {}
    uint32_t read(uint8_t* buf, uint32_t max) override
    {
        const uint32_t n = uint32_t(std::min<size_t>(max, size - pos));
        std::memcpy(buf, data + pos, n);
        pos += n;
        return n;
    }
};

// Keeps the size and an FNV-1a hash of the output: enough to tell two
// compressors' bytes apart without holding them.
struct Output : torvik::DeflateOutput {
    uint64_t size = 0;
    uint64_t hash = 1469598103934665603ull;
    bool write(const uint8_t* s, uint32_t n) override
    {
        size += n;
        for (uint32_t i = 0; i < n; ++i) hash = (hash ^ s[i]) * 1099511628211ull;
        return true;
    }
    bool canReposition() const override { return false; }
};

}  // namespace

void AB_ENTRY(const uint8_t* data, size_t size, int level, uint64_t* outSize, uint64_t* outHash)
{
    static torvik::Deflater deflater;  // one per side, reused as the engine reuses its own
    Input in(data, size);
    Output out;
    if (deflater.compress(level, nullptr, in, out, nullptr) != torvik::DeflateStatus::Ok) std::abort();
    *outSize = out.size;
    *outHash = out.hash;
}
