// Method 13 compressor. One object holds all working storage (window, hash
// chains, token buffer, frequencies), so several encoders can run at once on
// different threads.
//
// Use:
//     torvik::Method13Encoder enc;            // check enc.ready()
//     CodecResult r = enc.compress(source, sink, &spill);
// The whole input is tokenised first (the token buffer spills into `spill`
// once it holds more than 32,754 bytes; without a spill store the tokens stay
// in memory), then the tables are chosen and the stream is written to the
// sink: first byte, tables, codes, end symbol, zero bits up to a 32-bit
// boundary. A sink that refuses a write ends the run with WriteError (a writer
// uses that to stop as soon as the stream stops paying off).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/byte_stream.h"
#include "own/method13_tables.h"

namespace torvik {

// Temporary storage for tokens that do not fit the token buffer.
class TokenStore {
public:
    virtual ~TokenStore() = default;
    virtual bool append(const uint8_t* data, size_t n) = 0;
    // Start reading from the first byte appended.
    virtual bool rewind() = 0;
    // Up to max bytes; 0 at the end or on failure.
    virtual size_t read(uint8_t* dst, size_t max) = 0;
};

class MemoryTokenStore final : public TokenStore {
public:
    bool append(const uint8_t* data, size_t n) override;
    bool rewind() override;
    size_t read(uint8_t* dst, size_t max) override;

private:
    std::vector<uint8_t> data_;
    size_t readPos_ = 0;
};

namespace m13 {

// How a stream codes its tables.
enum class TableChoice { Predefined, TwoTables, SharedTable };

// Huffman code lengths for the frequencies (a single used symbol gets length
// 1), limited to maxLength.
void buildCodeLengths(std::span<const uint32_t> freq, std::span<uint8_t> lengths, int maxLength = kMaxCodeLength);

// Code-length symbols for consecutive tables; `prev` carries from table to table.
struct LengthSymbol {
    uint8_t symbol;
    uint8_t extraBits;
    uint8_t extra;
};
void encodeLengths(std::span<const uint8_t> lengths, int* prev, std::vector<LengthSymbol>* out);

// The text test on the sample of the window.
bool looksLikeText(std::span<const uint8_t> window);

}  // namespace m13

class Method13Encoder {
public:
    Method13Encoder();
    ~Method13Encoder();
    Method13Encoder(const Method13Encoder&) = delete;
    Method13Encoder& operator=(const Method13Encoder&) = delete;

    bool ready() const { return work_ != nullptr; }
    CodecResult compress(ByteSource& in, ByteSink& out, TokenStore* spill = nullptr);

    // Facts of the last run.
    uint64_t inputLength() const { return inputLength_; }
    uint64_t outputLength() const { return outputLength_; }  // 1 + bits rounded up to 32, in bytes
    uint8_t firstByte() const { return firstByte_; }
    m13::TableChoice choice() const { return choice_; }
    bool isText() const { return isText_; }
    bool spilled() const { return spilled_; }

private:
    struct Work;
    CodecResult tokenize(ByteSource& in);
    void takeByte(uint32_t p, uint8_t c);
    void endMatch(uint32_t p);
    void putLiteral(uint8_t c);
    void putMatch(uint32_t length, uint32_t distance);
    bool putTokenBytes(const uint8_t* b, size_t n, bool isMatch);
    CodecResult writeStream(ByteSink& out);

    std::unique_ptr<Work> work_;
    TokenStore* spill_ = nullptr;
    bool spillFailed_ = false;
    bool spilled_ = false;
    uint64_t inputLength_ = 0;
    uint64_t outputLength_ = 0;
    uint8_t firstByte_ = 0;
    m13::TableChoice choice_ = m13::TableChoice::TwoTables;
    bool isText_ = false;
};

}  // namespace torvik
