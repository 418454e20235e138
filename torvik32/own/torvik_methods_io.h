// The output side shared by the Torvik method decoders: a buffered output that
// stops at the fork's length. Their input is the codecs' ByteInput and bit
// readers (codec/bit_reader.h).
#pragma once

#include <cstdint>
#include <vector>

#include "codec/bit_reader.h"
#include "codec/byte_stream.h"

namespace torvik::methods {

// Collects the decoded bytes and hands them to the sink in large pieces; knows
// how many bytes the fork still needs.
class OutputBytes {
public:
    OutputBytes(ByteSink& sink, uint64_t size) : sink_(sink), remaining_(size) { buf_.reserve(kPiece); }

    bool done() const { return remaining_ == 0; }
    // false when the sink refused (see failure()); call only while !done()
    bool put(uint8_t b)
    {
        buf_.push_back(b);
        --remaining_;
        return buf_.size() < kPiece || flush();
    }
    bool flush()
    {
        if (buf_.empty()) return true;
        bool ok = sink_.write(buf_.data(), buf_.size());
        buf_.clear();
        return ok;
    }
    CodecResult failure() const { return sink_.aborted() ? CodecResult::Aborted : CodecResult::WriteError; }
    // The end of a decode: flushes what is left.
    CodecResult finish() { return flush() ? CodecResult::Ok : failure(); }

private:
    static constexpr size_t kPiece = 16384;
    ByteSink& sink_;
    uint64_t remaining_;
    std::vector<uint8_t> buf_;
};

}  // namespace torvik::methods
