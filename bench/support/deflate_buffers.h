// Deflate input and output over whole buffers, for the benchmarks that time the
// compressor without any file in between.
#pragma once

#include <algorithm>
#include <cstring>

#include "bench_harness.h"
#include "zip/deflate.h"

namespace bench {

class BufferInput final : public torvik::DeflateInput {
public:
    explicit BufferInput(const Bytes& b) : b_(b) {}
    uint32_t read(uint8_t* dst, uint32_t max) override
    {
        size_t n = std::min<size_t>(max, b_.size() - pos_);
        std::memcpy(dst, b_.data() + pos_, n);
        pos_ += n;
        return uint32_t(n);
    }

private:
    const Bytes& b_;
    size_t pos_ = 0;
};

// Collects the stream; never repositions, so the output is a plain deflate stream.
class BufferOutput final : public torvik::DeflateOutput {
public:
    explicit BufferOutput(Bytes& b) : b_(b) { b_.clear(); }
    bool write(const uint8_t* src, uint32_t n) override
    {
        b_.insert(b_.end(), src, src + n);
        return true;
    }
    bool canReposition() const override { return false; }

private:
    Bytes& b_;
};

}  // namespace bench
