// Decompressors for the data of Arc entries, methods 1 to 9. The data end with
// the source, or, successfully, once `size` bytes have been produced: ARC
// itself stops at the entry's length, and its packer can leave a surplus
// repeat at the end of a squeezed entry. The caller checks the entry's length
// and CRC-16. A corrupt stream ends with InvalidData.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/decompressor.h"

namespace torvik {

class ByteInput;
class ArcOutput;

// Methods 1 and 2: the bytes as they are.
class ArcStoredDecoder final : public Decompressor {
public:
    using Decompressor::decode;
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;
};

// Method 3: run-length packing only (0x90 n repeats the previous byte so that
// it occurs n times in all; 0x90 0 is a literal 0x90).
class ArcPackedDecoder final : public Decompressor {
public:
    using Decompressor::decode;
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;
};

// Method 4: Huffman coding over run-length packed data. The tree comes first:
// a 16-bit node count, then per node two 16-bit children (a negative child -(v+1)
// is the leaf for value v; value 256 ends the data). Bits are read from the
// lowest bit of each byte up; bit 0 takes the first child.
class ArcSqueezedDecoder final : public Decompressor {
public:
    using Decompressor::decode;
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;

private:
    std::vector<int16_t> children_;  // two per node
};

// Methods 5, 6 and 7: LZW with a fixed 12-bit code and a 4,096-slot table whose
// slots are found by hashing (predecessor, byte); the slot number is the code.
// Two codes fill three bytes, most significant bits first.
class ArcCrunchedDecoder final : public Decompressor {
public:
    enum class Hash { Original, Newer };
    ArcCrunchedDecoder(Hash hash, bool runLength);
    using Decompressor::decode;
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;

    static constexpr int kTableSize = 4096;
    static constexpr uint16_t kNoPredecessor = 0xFFFF;

    // Slot of a new string (predecessor code, final byte) given the slots in use.
    // Exposed for the tests' encoder, which must place strings the same way.
    struct Table {
        uint16_t pred[kTableSize];
        uint16_t next[kTableSize];
        // Shortcuts kept by path halving, so that a hostile stream cannot make
        // every addition walk the whole table: toward the end of a slot's
        // chain, and toward the first unused slot from a slot on.
        uint16_t chainEnd[kTableSize];
        uint16_t freeFrom[kTableSize];
        uint8_t last[kTableSize];
        bool used[kTableSize];
        int count;
    };
    static void resetTable(Table* t, Hash hash);
    // Adds the string; returns its slot, or -1 when the table is full.
    static int addString(Table* t, Hash hash, uint16_t pred, uint8_t last);

private:
    Hash hash_;
    bool runLength_;
    std::unique_ptr<Table> table_;
    std::vector<uint8_t> stack_;
};

// Methods 8 and 9: LZW in the manner of Unix compress, block mode: codes of
// 9 bits growing to maxBits, least significant bit first, read in groups of as
// many bytes as the code width; code 256 clears the table. Method 8 starts with
// a byte holding its maximum width (12) and is run-length packed; method 9 uses
// 13 bits and no packing.
class ArcLzwDecoder final : public Decompressor {
public:
    ArcLzwDecoder(int maxBits, bool widthByte, bool runLength);
    using Decompressor::decode;
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;
    // Clear codes met by the last decode.
    int clears() const { return clears_; }

private:
    int nextCode(ByteInput& in);

    int maxBits_;
    bool widthByte_;
    bool runLength_;
    std::vector<uint16_t> prefix_;
    std::vector<uint8_t> suffix_;
    std::vector<uint8_t> stack_;
    // code reader state
    uint8_t group_[16] = {};
    int bits_ = 9;
    int maxCode_ = 511;
    int maxMaxCode_ = 0;
    int freeCode_ = 257;
    size_t groupOffset_ = 0;  // in bits
    size_t groupBits_ = 0;    // bits of the group that can start a code
    bool clear_ = false;
    int width_ = 12;
    int clears_ = 0;
};

// The decompressor for an entry method, or null for a method outside 1 to 9.
std::unique_ptr<Decompressor> makeArcDecompressor(int method);

}  // namespace torvik
