// Method 13 decoder: LZ77 with Huffman tables (literal/length tables chosen by
// the previous token, one distance table), either sent in the stream or taken
// from one of the five predefined sets.
//
// Use: one Method13Decoder per fork (or reuse it; decode() starts afresh).
//     torvik::Method13Decoder dec;
//     CodecResult r = dec.decode(source, sink, entryLength);
// decode() reads the first byte and the tables, then codes until the end
// symbol. With a known length, a stream that ends early or runs past it is
// InvalidData; pass kUnknownLength to stop only at the end symbol. Output goes
// to the sink in pieces of about 256 KiB, or is built in place in a block the
// sink lends (committed when nearly full, the rest in pieces); a refused write
// or commit gives WriteError (or Aborted when the sink says so). Corrupt
// streams end with InvalidData, never with a read or write outside the
// decoder's buffers. History: 64 KiB.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/decompressor.h"

namespace torvik {

namespace m13 {

// Lookup on the next 12 bits, with a canonical walk for longer codes.
class DecodeTable {
public:
    static constexpr int kFastBits = 12;
    // false when the lengths over-subscribe the code space (or exceed 31)
    bool build(std::span<const uint8_t> lengths);
    // Fixed code given as (code as read, length) pairs.
    void buildFixed();

    // entry: symbol | length << 16; length 0 = no code; kLong = code longer than 12 bits
    static constexpr uint32_t kLong = 0xFFu;
    std::array<uint32_t, 1u << kFastBits> fast{};
    std::array<uint16_t, 32> count{};  // codes per length
    std::vector<uint16_t> sorted;      // symbols by (length, symbol)
};

}  // namespace m13

class Method13Decoder final : public Decompressor {
public:
    static constexpr uint64_t kUnknownLength = kUnknownSize;

    Method13Decoder();
    ~Method13Decoder() override;
    Method13Decoder(const Method13Decoder&) = delete;
    Method13Decoder& operator=(const Method13Decoder&) = delete;

    bool ready() const override { return window_ != nullptr; }
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t length = kUnknownLength) override;
    uint64_t produced() const { return produced_; }
    uint8_t firstByte() const { return firstByte_; }

    struct FastTables;

private:
    struct Bits;
    CodecResult run(Bits& bits, ByteSink& out, uint64_t length);
    CodecResult readTables(Bits& bits, uint8_t first);
    bool flush(ByteSink& out, bool keepHistory);

    std::unique_ptr<uint8_t[]> window_;  // history followed by fresh output
    uint8_t* base_ = nullptr;            // where output goes: window_, or a block the sink lent
    std::unique_ptr<uint8_t[]> input_;
    std::unique_ptr<FastTables> fast_;   // the fast loop's tables, built from lit_ and dist_
    bool bmi2_ = false;                       // the processor has BMI2: the fast loop uses it
    size_t pos_ = 0;                     // next write position in window_
    size_t flushed_ = 0;                 // window_[flushed_, pos_) not yet in the sink
    uint64_t produced_ = 0;
    uint8_t firstByte_ = 0;
    m13::DecodeTable lit_[2], dist_, lengthCode_;
};

}  // namespace torvik
