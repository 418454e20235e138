// Byte streams between the archive containers and the codecs. A codec pulls
// compressed bytes from a ByteSource and pushes plain bytes into a ByteSink;
// neither knows about files, so the same codec serves archives, tests and fuzzers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace torvik {

// Results of the codecs; containers map them to engine errors at their boundary.
enum class CodecResult : int32_t {
    Ok = 0,
    InvalidData,   // corrupt or truncated stream
    ReadError,     // the source failed
    WriteError,    // the sink failed
    Aborted,       // the sink asked to stop
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to max bytes into dst; 0 means the input has ended. failed() tells an
    // end caused by an error from a normal end.
    virtual size_t read(uint8_t* dst, size_t max) = 0;
    virtual bool failed() const { return false; }
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // false stops the codec: WriteError, or Aborted when aborted() says so.
    virtual bool write(const uint8_t* src, size_t n) = 0;
    virtual bool aborted() const { return false; }

    // A sink that ends in one block of memory may lend the block's free part
    // before anything is written, so that a codec builds its output in place
    // instead of copying it through write(). The codec may scribble anywhere
    // in the lent block; only the first n bytes it then commits count, as if
    // written. commit() may be called once per loan; later output goes
    // through write() as usual. Most sinks lend nothing.
    virtual std::span<uint8_t> lend() { return {}; }
    virtual bool commit(size_t n)
    {
        (void)n;
        return false;
    }
};

// The low `length` bits of code in reverse order: canonical Huffman codes are
// assigned most significant bit first but arrive lowest bit first.
constexpr uint32_t reverseBits(uint32_t code, unsigned length)
{
    uint32_t r = 0;
    for (unsigned i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// Reads from a block of memory.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> data) : data_(data) {}
    size_t read(uint8_t* dst, size_t max) override
    {
        size_t n = std::min(max, data_.size() - pos_);
        if (n) std::memcpy(dst, data_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    size_t consumed() const { return pos_; }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

// Collects into a vector; an optional limit makes runaway output fail.
class VectorSink final : public ByteSink {
public:
    explicit VectorSink(size_t limit = SIZE_MAX) : limit_(limit) {}
    bool write(const uint8_t* src, size_t n) override
    {
        if (n > limit_ - out.size()) return false;
        out.insert(out.end(), src, src + n);
        return true;
    }
    std::vector<uint8_t> out;

private:
    size_t limit_;
};

}  // namespace torvik
