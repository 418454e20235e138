// Buffered output shared by the Arc decompressors (their input is the codecs'
// ByteInput). It can undo ARC's run-length packing (marker 0x90) on the way out, which
// methods 3, 4, 6, 7 and 8 apply after their own decoding.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "codec/bit_reader.h"
#include "codec/byte_stream.h"

namespace torvik {

class ArcOutput {
public:
    static constexpr uint8_t kRepeatMarker = 0x90;

    // Output beyond limit bytes is dropped and ends the decoding (more() false).
    ArcOutput(ByteSink& sink, bool runLength, uint64_t limit = UINT64_MAX, size_t bufferSize = 32768)
        : sink_(sink), buffer_(bufferSize), remaining_(limit), runLength_(runLength)
    {
        setStop();
    }

    // One decoded byte; expanded when run-length packing is on.
    void put(uint8_t c)
    {
        if (!runLength_) {
            emit(c);
            return;
        }
        if (repeatNext_) {
            repeatNext_ = false;
            if (c == 0) {
                emit(kRepeatMarker);  // the marker itself; the repeated byte stays
            } else {
                for (unsigned n = c; n > 1; --n) emit(last_);
            }
            return;
        }
        if (c == kRepeatMarker) {
            repeatNext_ = true;
            return;
        }
        emit(last_ = c);
    }

    // A string held back to front (as an LZW decoder unwinds it): s[n-1] first.
    void putReversed(const uint8_t* s, size_t n)
    {
        if (!runLength_ && stop_ - fill_ >= n) {
            uint8_t* d = buffer_.data() + fill_;
            for (size_t i = 0; i < n; ++i) d[i] = s[n - 1 - i];
            fill_ += n;
            return;
        }
        while (n) put(s[--n]);
    }

    // Decoded bytes without run-length expansion (the stored methods).
    void putRaw(const uint8_t* src, size_t n);

    // False once the sink refused a write.
    bool ok() const { return !failed_; }
    // False once the sink refused a write or the limit was reached.
    bool more() const { return !failed_ && !full_; }
    // Hands out what is buffered; the result of the whole output.
    CodecResult finish();
    // The result to report after a refused write.
    CodecResult failure() const { return sink_.aborted() ? CodecResult::Aborted : CodecResult::WriteError; }

private:
    void emit(uint8_t c)
    {
        if (fill_ == stop_ && !makeRoom()) return;
        buffer_[fill_++] = c;
    }
    // Flushes a full buffer; false when the limit has been reached.
    bool makeRoom();
    void flush();
    void setStop() { stop_ = size_t(std::min<uint64_t>(buffer_.size(), remaining_)); }

    ByteSink& sink_;
    std::vector<uint8_t> buffer_;
    size_t fill_ = 0;
    size_t stop_ = 0;          // fill_ at which the buffer is full or the limit reached
    uint64_t remaining_;       // bytes the limit allows, those in the buffer included
    bool failed_ = false;
    bool full_ = false;
    bool runLength_;
    bool repeatNext_ = false;
    uint8_t last_ = 0;
};

}  // namespace torvik
