// A sink that ends in a block of memory of a fixed size and lends the first
// `lent` bytes of it to the codec, as an in-memory destination does; write()
// appends after what was committed, up to the capacity. The block is filled with a marker first, so that output the
// codec left uncommitted cannot pass for output.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "codec/byte_stream.h"
#include "test_support.h"

namespace tvtest {

class LendingSink final : public torvik::ByteSink {
public:
    explicit LendingSink(size_t capacity, size_t lent = SIZE_MAX, bool commitRefused = false)
        : block_(capacity, 0xA5), lent_(std::min(lent, capacity)), commitRefused_(commitRefused)
    {
    }
    bool write(const uint8_t* src, size_t n) override
    {
        if (n > block_.size() - used_) return false;
        std::memcpy(block_.data() + used_, src, n);
        used_ += n;
        return true;
    }
    std::span<uint8_t> lend() override
    {
        if (used_ != 0) return {};
        ++loans;
        return std::span<uint8_t>(block_).first(lent_);
    }
    bool commit(size_t n) override
    {
        if (commitRefused_ || used_ != 0 || n > lent_) return false;
        used_ += n;
        return true;
    }
    Bytes output() const { return Bytes(block_.begin(), block_.begin() + std::ptrdiff_t(used_)); }
    int loans = 0;

private:
    Bytes block_;
    size_t lent_;
    size_t used_ = 0;
    bool commitRefused_;
};

}  // namespace tvtest
