// Decompressors for the Torvik compression methods 0 (stored), 1, 2, 3, 5 and 8.
// (Method 13 has its own decoder.)
//
// Usage, once per fork:
//     std::unique_ptr<Decompressor> d = makeTorvikDecompressor(method);
//     if (!d) ...                                  // not one of these methods
//     CodecResult r = d->decode(source, sink, uncompressedLength);
// decode() reads the fork's compressed bytes from the source and writes exactly
// `size` bytes into the sink, stopping as soon as they are produced (bytes the
// source holds beyond that are not read on purpose, but may have been buffered).
// A stream that is corrupt, refers outside its tables, or ends before `size`
// bytes were produced gives InvalidData (an invalid-format archive); a failed
// source ReadError; a refusing sink WriteError or Aborted. The CRC and any text
// conversion are the caller's: the sink sees the bytes as stored.
//
// Each decompressor owns its tables; one object may decode several forks in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/decompressor.h"

namespace torvik {

// A decompressor for method 0, 1, 2, 3, 5 or 8; null for any other method.
std::unique_ptr<Decompressor> makeTorvikDecompressor(int method);

// Method 0: the bytes as they are.
class StoredDecompressor final : public Decompressor {
public:
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;
};

// Method 1: run-length coding with the marker 0x90.
class RunLengthDecompressor final : public Decompressor {
public:
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;
};

// Method 2: LZW as Unix compress writes it in block mode with at most 14-bit codes.
class CompressLzwDecompressor final : public Decompressor {
public:
    static constexpr unsigned kMaxBits = 14;
    static constexpr uint32_t kTableSize = 1u << kMaxBits;  // 16,384 codes
    CompressLzwDecompressor();
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;

private:
    std::vector<uint16_t> prefix_;  // code of the string without its last byte
    std::vector<uint8_t> suffix_;   // last byte of the string
    std::vector<uint8_t> stack_;    // one string, last byte first
};

// Method 3: static Huffman code whose tree is stored in front of the data.
class StaticHuffmanDecompressor final : public Decompressor {
public:
    static constexpr size_t kMaxNodes = 511;  // a full tree over 256 byte values
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;

private:
    struct Node {
        int16_t child[2] = {-1, -1};
        int16_t value = -1;  // byte value of a leaf; -1 for an inner node
    };
    std::vector<Node> nodes_;
};

// Method 5: LZSS with a 4,096-byte window and adaptive Huffman coding.
class LzssHuffmanDecompressor final : public Decompressor {
public:
    static constexpr unsigned kWindow = 4096;
    static constexpr unsigned kLongest = 60;
    static constexpr unsigned kThreshold = 2;                              // a match is longer than this
    static constexpr unsigned kSymbols = 256 - kThreshold + kLongest;     // 314: bytes and match lengths
    static constexpr unsigned kNodes = 2 * kSymbols - 1;                  // 627
    static constexpr unsigned kRoot = kNodes - 1;
    static constexpr uint16_t kRebuildAt = 0x8000;                        // root frequency
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;
};

// Method 8: LZW whose entries join the whole strings of two successive codes.
class JoinedLzwDecompressor final : public Decompressor {
public:
    static constexpr uint32_t kDictionarySize = 16384;  // slots 256 .. 16,383
    static constexpr size_t kStackSize = 3000;          // codes pending expansion
    JoinedLzwDecompressor();
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;

private:
    std::vector<uint16_t> slots_;  // slot 255 holds the first code after a reset
    std::vector<uint16_t> stack_;
};

}  // namespace torvik
