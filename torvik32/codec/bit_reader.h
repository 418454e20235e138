// Buffered input for the codecs: bytes from a ByteSource, and the two bit
// orders the methods use. LsbBitReader takes the bits of each byte lowest
// first (LZW of compress and of the Zip legacy methods, implode); MsbBitReader
// takes them highest first (the Torvik Huffman methods).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/byte_stream.h"

namespace torvik {

class ByteInput {
public:
    explicit ByteInput(ByteSource& source, size_t bufferSize = 8192) : source_(source), buffer_(bufferSize) {}

    // false at the end of the input (or when the source failed)
    bool next(uint8_t* out)
    {
        if (next_ == fill_ && !refill()) return false;
        *out = buffer_[next_++];
        return true;
    }
    // The next byte, or -1 at the end of the input.
    int get()
    {
        if (next_ == fill_ && !refill()) return -1;
        return buffer_[next_++];
    }
    // Up to n bytes; fewer only at the end of the input.
    size_t read(uint8_t* dst, size_t n);

    bool failed() const { return source_.failed(); }
    // What running out of input means: a failed source, else a truncated stream.
    CodecResult endResult() const { return failed() ? CodecResult::ReadError : CodecResult::InvalidData; }

private:
    bool refill();

    ByteSource& source_;
    std::vector<uint8_t> buffer_;
    size_t next_ = 0, fill_ = 0;
    bool ended_ = false;
};

class LsbBitReader {
public:
    explicit LsbBitReader(ByteInput& in) : in_(in) {}

    // The next n bits (n <= 24), the first bit read lowest; false when the
    // input ends (or fails) before n bits were there.
    bool bits(unsigned n, uint32_t* value)
    {
        if (peekable(n) < n) return false;
        *value = buffer_ & ((1u << n) - 1);
        drop(n);
        return true;
    }
    bool read(unsigned n, uint32_t* value) { return bits(n, value); }

    // Makes sure at least n bits (n <= 24) are buffered, if the input has them;
    // returns how many are buffered (fewer only at the end of the input).
    unsigned peekable(unsigned n)
    {
        uint8_t b;
        while (count_ < n && in_.next(&b)) {
            buffer_ |= uint32_t(b) << count_;
            count_ += 8;
        }
        return count_;
    }
    uint32_t peek() const { return buffer_; }
    void drop(unsigned n)
    {
        buffer_ >>= n;
        count_ -= n;
        consumed_ += n;
    }

    // Eight bits, after the bits buffered so far; false at the end of the input.
    bool byte(uint8_t* out)
    {
        uint32_t v;
        if (!bits(8, &v)) return false;
        *out = uint8_t(v);
        return true;
    }

    // Skips to the end of the current group of `groupBytes` bytes, counted
    // from the last restart, and restarts the count there. An input that ends
    // inside the skipped part is not an error here: the next read reports it.
    void skipRestOfGroup(unsigned groupBytes)
    {
        const uint64_t groupBits = uint64_t(groupBytes) * 8;
        uint64_t rest = (groupBits - consumed_ % groupBits) % groupBits;
        uint32_t ignored;
        while (rest > 0) {
            unsigned step = rest > 16 ? 16 : unsigned(rest);
            if (!bits(step, &ignored)) break;
            rest -= step;
        }
        consumed_ = 0;
    }

    bool sourceFailed() const { return in_.failed(); }

private:
    ByteInput& in_;
    uint32_t buffer_ = 0;    // bits not yet handed out, lowest first
    unsigned count_ = 0;     // how many of them are valid
    uint64_t consumed_ = 0;  // bits taken since the last restart of the grouping
};

// Keeps up to 64 bits ahead, so that codes can be looked up before they are taken.
class MsbBitReader {
public:
    explicit MsbBitReader(ByteInput& in) : in_(in) {}

    bool bit(unsigned* out)
    {
        if (count_ == 0 && !fill()) return false;
        *out = unsigned(buffer_ >> 63);
        buffer_ <<= 1;
        --count_;
        return true;
    }
    bool bits(unsigned width, unsigned* out)
    {
        unsigned v = 0, b;
        for (unsigned i = 0; i < width; ++i) {
            if (!bit(&b)) return false;
            v = v << 1 | b;
        }
        *out = v;
        return true;
    }
    // The next `width` (1..32) bits without taking them; bits past the end of
    // the input read as 0.
    uint32_t peek(unsigned width)
    {
        if (count_ < width) fill();
        return uint32_t(buffer_ >> (64 - width));
    }
    // Takes `width` bits that peek() showed; false when the input has fewer.
    bool take(unsigned width)
    {
        if (count_ < width) return false;
        buffer_ <<= width;
        count_ -= width;
        return true;
    }

private:
    // Tops the buffer up a byte at a time; false when nothing could be added.
    bool fill()
    {
        bool added = false;
        uint8_t b;
        while (count_ <= 56 && in_.next(&b)) {
            buffer_ |= uint64_t(b) << (56 - count_);
            count_ += 8;
            added = true;
        }
        return added;
    }

    ByteInput& in_;
    uint64_t buffer_ = 0;  // next bit in the top position
    unsigned count_ = 0;
};

}  // namespace torvik
