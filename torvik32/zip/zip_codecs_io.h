// The output side shared by the legacy Zip decompressors (unshrink, unreduce,
// explode): a 32 KB circular history that passes every full round to a
// ByteSink. Their input is the codecs' LsbBitReader (codec/bit_reader.h).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/bit_reader.h"
#include "codec/byte_stream.h"

namespace torvik::zipcodec {

// Output history of the last 32,768 bytes. Bytes that reach back before the
// start of the output read as zeros, as the legacy formats require.
class HistoryWindow {
public:
    static constexpr uint32_t kSize = 32768;
    static constexpr uint32_t kMask = kSize - 1;

    explicit HistoryWindow(ByteSink& sink) : sink_(sink), data_(kSize, 0) {}

    // false when the sink refused a round; the caller reports writeFailure().
    bool put(uint8_t byte)
    {
        data_[pos_ & kMask] = byte;
        ++pos_;
        if ((pos_ & kMask) == 0) return flushRound();
        return true;
    }

    // Copies length bytes starting distance bytes back (distance >= 1,
    // at most kSize); a copy may overlap the bytes it produces.
    bool copy(uint32_t distance, uint32_t length)
    {
        for (uint32_t i = 0; i < length; ++i) {
            uint8_t byte = pos_ >= distance ? data_[(pos_ - distance) & kMask] : 0;
            if (!put(byte)) return false;
        }
        return true;
    }

    uint64_t produced() const { return pos_; }

    // Hands the bytes of the current round to the sink.
    bool finish()
    {
        uint32_t pending = uint32_t(pos_ & kMask);
        if (pending == 0) return true;
        if (!sink_.write(data_.data() + flushed_, pending - flushed_)) return false;
        flushed_ = pending;
        return true;
    }

    CodecResult writeFailure() const { return sink_.aborted() ? CodecResult::Aborted : CodecResult::WriteError; }

private:
    bool flushRound()
    {
        bool ok = sink_.write(data_.data() + flushed_, kSize - flushed_);
        flushed_ = 0;
        return ok;
    }

    ByteSink& sink_;
    std::vector<uint8_t> data_;
    uint64_t pos_ = 0;       // bytes produced so far
    uint32_t flushed_ = 0;   // bytes of the current round already written
};

}  // namespace torvik::zipcodec
