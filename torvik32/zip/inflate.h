// Inflating (Zip method 8, RFC 1951) from a ByteSource into a ByteSink.
//
// Output is gathered in one linear buffer: the 32 KB of history that
// distances may reach, followed by a chunk of fresh output. When the chunk is
// full it goes to the sink and its last 32 KB slide to the front, so matches
// never wrap. A sink that lends its memory gets the output built in place
// until the loan is nearly full, and only the rest through the buffer. Huffman codes are decoded through two-level tables (11 bits for
// literals and lengths, 8 for distances, one further level for longer codes)
// from a 64-bit bit buffer that is refilled with whole words while enough
// input is buffered and a byte at a time near the end of the input.
//
// Memory: about 340 KB per object, whatever the size of the stream.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "zip/zip_codecs.h"

namespace torvik {

class Inflater final : public Decompressor {
public:
    Inflater();

    // Decodes one raw deflate stream up to and including its final block.
    // Input after the final block is left unused. size is not consulted.
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;

    // Bytes produced by the last decode.
    uint64_t produced() const { return produced_; }

    // Table sizes: the primary table plus room for every second-level table
    // (each at most 2^(15 - primary bits) entries, at most one per code).
    static constexpr unsigned kLitBits = 11;
    static constexpr unsigned kDistBits = 8;
    static constexpr unsigned kLitTableSize = (1u << kLitBits) + 288 * (1u << (15 - kLitBits));
    static constexpr unsigned kDistTableSize = (1u << kDistBits) + 32 * (1u << (15 - kDistBits));
    static constexpr unsigned kTablesSize = kLitTableSize + kDistTableSize;
    // Input the fast loop needs buffered ahead of its next byte.
    static constexpr size_t kFastInput = 32;

private:
    // Output buffer geometry.
    static constexpr size_t kHistory = 32768;
    static constexpr size_t kChunk = 256 * 1024;
    static constexpr size_t kSlack = 258 + 48;  // a whole match plus word-copy overrun
    static constexpr size_t kInSize = 64 * 1024;

    enum class Step { Ok, Done, Error };

    // Input
    void topUp();
    bool needBits(unsigned n);  // slow path: one byte at a time, zero padding after the end
    uint32_t takeBits(unsigned n);
    bool overran() const { return bitCount_ < padBytes_ * 8; }

    // Output
    // Hands fresh output to the sink and slides the history; a full loan is
    // committed and the history moves into our buffer, unless last.
    bool flushChunk(bool last = false);

    CodecResult blockLoop();
    CodecResult storedBlock();
    CodecResult dynamicTables();
    CodecResult huffmanBlock();
    CodecResult truncated() const { return source_->failed() ? CodecResult::ReadError : CodecResult::InvalidData; }

    ByteSource* source_ = nullptr;
    ByteSink* sink_ = nullptr;
    CodecResult sinkError_ = CodecResult::Ok;

    std::vector<uint8_t> in_;   // kInSize + 8
    size_t inNext_ = 0, inEnd_ = 0;
    bool sourceEnded_ = false;
    uint64_t bitBuf_ = 0;       // pending bits, next bit lowest
    unsigned bitCount_ = 0;     // valid bits in bitBuf_
    unsigned padBytes_ = 0;     // zero bytes appended after the end of the input

    std::vector<uint8_t> out_;  // kHistory + kChunk + kSlack
    uint8_t* base_ = nullptr;   // the output: out_, or the sink's lent block
    size_t end_ = 0;            // flush once output reaches base_ + end_
    bool lent_ = false;
    size_t outPos_ = 0;         // next byte to write at base_
    size_t flushedTo_ = 0;      // bytes of out_ already with the sink
    uint64_t produced_ = 0;

    // Current decoding tables and the fixed-code ones built at construction.
    // Each holds the literal/length table followed by the distance table.
    std::vector<uint32_t> tables_, fixedTables_;
    const uint32_t* curTables_ = nullptr;
    bool bmi2_ = false;  // the processor has BMI2: the fast loop uses it
};

// Builds a decoding table for code lengths (exposed for the tests). kind is
// 0 literal/length, 1 distance, 2 code-length code. Returns false for lengths
// that over-subscribe the code, or leave it incomplete (allowed only for a
// code with no symbols or a single 1-bit symbol, and never for kind 2).
bool buildInflateTable(const uint8_t* lengths, unsigned count, int kind, uint32_t* table);

}  // namespace torvik
