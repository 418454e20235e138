// Working state of the deflate compressor, shared by its two source files:
// deflate.cpp (window, hash chains, match finding, the fast and lazy methods)
// and deflate_trees.cpp (symbol buffer, Huffman trees, block output).
// Only deflate.h is meant for the rest of the engine.
#pragma once

#include "zip/deflate.h"

#include "codec/byte_stream.h"
#include "codec/deflate_tables.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace torvik::deflate_detail {

inline constexpr uint32_t kWindowSize = 32768;            // distance reach; half the window
inline constexpr uint32_t kWindowMask = kWindowSize - 1;
inline constexpr uint32_t kWindowBytes = 2 * kWindowSize;  // the buffer holds two halves
inline constexpr uint32_t kMinMatch = 3;
inline constexpr uint32_t kMaxMatch = 258;
inline constexpr uint32_t kMinLookahead = kMaxMatch + kMinMatch + 1;  // 262
inline constexpr uint32_t kMaxDist = kWindowSize - kMinLookahead;     // 32,506
inline constexpr uint32_t kTooFar = 4096;  // a 3-byte match further back than this is not worth it
inline constexpr uint32_t kHashBits = 15;
inline constexpr uint32_t kHashSize = 1u << kHashBits;
inline constexpr uint32_t kHashMask = kHashSize - 1;
inline constexpr uint32_t kHashShift = 5;  // (kHashBits + kMinMatch - 1) / kMinMatch
// The lazy method keeps two more chains beside the hash chain: positions whose
// first 4 bytes, and first kLongBytes bytes, hash alike. They visit the same candidates
// as the hash chain would, minus those that cannot be longer than the best
// match so far; a rank per position keeps the hash chain's count of steps.
inline constexpr uint32_t kLongHashBits = 15;
// At most 6: a position is entered up to 256 bytes after the one searched,
// which has 262 bytes read from it on; later bytes may still change.
inline constexpr uint32_t kLongBytes = 6;
inline constexpr uint32_t kLongHashSize = 1u << kLongHashBits;
// Bytes after the window that may be looked at without being data: the hash of the
// last positions, and the 8-byte loads of the match comparison near the end.
inline constexpr uint32_t kWindowSlack = 512;

inline constexpr uint32_t kLitBufSize = 0x8000;  // symbols buffered per block (one less, in fact)
// Matches are symbols too: the symbol buffer fills before the count of matches
// could reach its own limit (kLitBufSize as well), so that limit needs no test.

inline constexpr int kMaxBits = 15;    // longest literal/length or distance code
inline constexpr int kMaxBlBits = 7;   // longest code-length code
inline constexpr int kLengthCodes = 29;
inline constexpr int kLiterals = 256;
inline constexpr int kEndBlock = 256;
inline constexpr int kLCodes = kLiterals + 1 + kLengthCodes;  // 286
inline constexpr int kDCodes = 30;
inline constexpr int kBlCodes = 19;
inline constexpr int kHeapSize = 2 * kLCodes + 1;  // 573
inline constexpr int kRep3To6 = 16;                // repeat previous length 3..6 times
inline constexpr int kRepZero3To10 = 17;           // 3..10 zero lengths
inline constexpr int kRepZero11To138 = 18;         // 11..138 zero lengths

inline constexpr const uint8_t (&kExtraLBits)[kLengthCodes] = rfc1951::kLengthExtra;
inline constexpr const uint8_t (&kExtraDBits)[kDCodes] = rfc1951::kDistanceExtra;
inline constexpr uint8_t kExtraBlBits[kBlCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 0, 2, 3, 7};
inline constexpr const uint8_t (&kBlOrder)[kBlCodes] = rfc1951::kCodeLengthOrder;

// The fixed tables of RFC 1951: length and distance codes with their bases, and
// the fixed literal/length and distance trees. Computed at compile time.
struct StaticTables {
    uint8_t lengthCode[256]{};  // match length - 3 -> length code 0..28
    uint8_t distCode[512]{};    // see dCode()
    uint16_t baseLength[kLengthCodes]{};
    uint16_t baseDist[kDCodes]{};
    uint16_t lTreeCode[kLCodes + 2]{};  // bit-reversed, ready to send
    uint16_t lTreeLen[kLCodes + 2]{};
    uint16_t dTreeCode[kDCodes]{};
    uint16_t dTreeLen[kDCodes]{};
};

constexpr StaticTables makeStaticTables()
{
    StaticTables t;
    int length = 0;
    int code = 0;
    for (code = 0; code < kLengthCodes - 1; ++code) {
        t.baseLength[code] = uint16_t(length);
        for (int n = 0; n < (1 << kExtraLBits[code]); ++n) t.lengthCode[length++] = uint8_t(code);
    }
    // Length 258 could also be code 284 with 5 extra bits; code 285 is shorter.
    t.lengthCode[length - 1] = uint8_t(code);
    t.baseLength[code] = uint16_t(length - 1);
    int dist = 0;
    for (code = 0; code < 16; ++code) {
        t.baseDist[code] = uint16_t(dist);
        for (int n = 0; n < (1 << kExtraDBits[code]); ++n) t.distCode[dist++] = uint8_t(code);
    }
    dist >>= 7;  // from here on, distances are counted in steps of 128
    for (; code < kDCodes; ++code) {
        t.baseDist[code] = uint16_t(dist << 7);
        for (int n = 0; n < (1 << (kExtraDBits[code] - 7)); ++n) t.distCode[256 + dist++] = uint8_t(code);
    }
    // Fixed literal/length tree (RFC 1951, 3.2.6), codes assigned canonically.
    int count[kMaxBits + 1] = {};
    for (int n = 0; n < kLCodes + 2; ++n) {
        t.lTreeLen[n] = uint16_t(n <= 143 ? 8 : n <= 255 ? 9 : n <= 279 ? 7 : 8);
        ++count[t.lTreeLen[n]];
    }
    uint16_t next[kMaxBits + 1] = {};
    uint16_t c = 0;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
        c = uint16_t((c + count[bits - 1]) << 1);
        next[bits] = c;
    }
    for (int n = 0; n < kLCodes + 2; ++n) t.lTreeCode[n] = uint16_t(reverseBits(next[t.lTreeLen[n]]++, t.lTreeLen[n]));
    for (int n = 0; n < kDCodes; ++n) {
        t.dTreeLen[n] = 5;
        t.dTreeCode[n] = uint16_t(reverseBits(uint32_t(n), 5));
    }
    return t;
}

inline constexpr StaticTables kTables = makeStaticTables();
static_assert(kTables.lengthCode[255] == 28 && kTables.distCode[256 + (32767 >> 7)] == 29);

inline uint32_t dCode(uint32_t dist)  // dist is distance - 1
{
    // distCode[dist] below 256, distCode[256 + (dist >> 7)] above, without a
    // branch: short and long distances mix unpredictably
    const uint32_t far = dist >= 256 ? 1 : 0;
    return kTables.distCode[(dist >> (7 * far)) + (far << 8)];
}

struct LevelParams {
    uint16_t good;   // reduce the chain search to a quarter above this match length
    uint16_t lazy;   // no lazy search above this length; for levels 1-3 the longest match re-hashed
    uint16_t nice;   // stop searching at this length
    uint16_t chain;  // longest hash chain walked
};
inline constexpr LevelParams kLevels[10] = {
    {0, 0, 0, 0},          // level 0 is not offered
    {4, 4, 8, 4},          {4, 5, 16, 8},     {4, 6, 32, 32},     {4, 4, 16, 16},
    {8, 16, 32, 32},       {8, 16, 128, 128}, {8, 32, 128, 256},  {32, 128, 258, 1024},
    {32, 258, 258, 4096},
};

// One Huffman tree under construction: leaves first, then inner nodes.
struct TreeDesc {
    uint32_t* freq;
    uint16_t* code;
    uint16_t* len;
    uint16_t* dad;
    int elems;             // leaves
    int maxLength;         // longest code allowed
    int extraBase;         // first symbol with extra bits
    const uint8_t* extra;  // extra bits per symbol from extraBase
    const uint16_t* staticLen;  // lengths in the fixed tree, or null
    int maxCode = 0;       // highest symbol with a non-zero frequency
};

}  // namespace torvik::deflate_detail

namespace torvik {

struct DeflateState {
    using u8 = uint8_t;
    using u16 = uint16_t;
    using u32 = uint32_t;

    DeflateState();

    // ---- entry parameters and streams ----
    DeflateInput* in = nullptr;
    DeflateOutput* out = nullptr;
    int level = 6;
    deflate_detail::LevelParams params{};

    // ---- window and hash chains (deflate.cpp) ----
    alignas(8) u8 window[deflate_detail::kWindowBytes + deflate_detail::kWindowSlack];
    u16 prev[deflate_detail::kWindowSize];  // link to the older position with the same hash
    u16 head[deflate_detail::kHashSize];    // most recent position per hash; 0 is none
    u16 prev4[deflate_detail::kWindowSize];  // older position whose first 4 bytes hash alike
    u16 prevLong[deflate_detail::kWindowSize];  // the same for the first kLongBytes bytes
    u16 head4[deflate_detail::kLongHashSize];
    u16 headLong[deflate_detail::kLongHashSize];
    // One more than the rank of the position the hash chain links to (mod
    // 2^16): down a chain the ranks count its steps.
    u16 rank[deflate_detail::kWindowSize];
    u32 insH = 0;            // hash of the bytes at the position to insert next
    u32 strStart = 0;        // current position in the window
    u32 lookahead = 0;       // valid bytes from strStart on
    u32 matchStart = 0;      // start of the last match found
    int64_t blockStart = 0;  // window position where the block began; negative once slid out
    bool eofile = false;     // the input has ended
    u32 windowUsed = 0;      // window bytes that may be non-zero
    bool inputDrained = false;  // the last read came back short: the next one gives 0
    uint64_t inputSize = 0;

    u32 readInput(u8* dst, u32 max);
    void fillWindow();
    u32 longestMatch(u32 curMatch, u32 pos, u32 prevLen, u32& start);
    u32 longestMatchLazy(u32 hashHead, u32 pos, u32 prevLen, u32& start);
    bool deflateFast();
    bool deflateLazy();

    // ---- symbol buffer of the current block (deflate_trees.cpp) ----
    u8 lBuf[deflate_detail::kLitBufSize];   // literal, or match length - 3
    u16 dBuf[deflate_detail::kLitBufSize];  // match distance, 0 for a literal (per symbol)
    u32 lastLit = 0;   // symbols buffered
    u32 lastDist = 0;  // matches buffered

    // ---- trees ----
    u32 dynLFreq[deflate_detail::kHeapSize];
    u16 dynLCode[deflate_detail::kHeapSize];
    u16 dynLLen[deflate_detail::kHeapSize];
    u16 dynLDad[deflate_detail::kHeapSize];
    u32 dynDFreq[2 * deflate_detail::kDCodes + 1];
    u16 dynDCode[2 * deflate_detail::kDCodes + 1];
    u16 dynDLen[2 * deflate_detail::kDCodes + 1];
    u16 dynDDad[2 * deflate_detail::kDCodes + 1];
    u32 blFreq[2 * deflate_detail::kBlCodes + 1];
    u16 blCode[2 * deflate_detail::kBlCodes + 1];
    u16 blLen[2 * deflate_detail::kBlCodes + 1];
    u16 blDad[2 * deflate_detail::kBlCodes + 1];
    deflate_detail::TreeDesc lDesc, dDesc, blDesc;
    int heap[deflate_detail::kHeapSize];
    int heapLen = 0, heapMax = 0;
    u8 depth[deflate_detail::kHeapSize];
    uint64_t nodeKey[deflate_detail::kHeapSize];  // frequency << 8 | depth: the heap's order
    u16 blCount[deflate_detail::kMaxBits + 1];
    uint64_t optLen = 0;     // block length in bits with the dynamic trees
    uint64_t staticLen = 0;  // block length in bits with the fixed trees
    uint64_t compressedBits = 0;  // output of this entry so far, in bits
    bool stored = false;     // the whole entry went out raw

    void initBlock();
    // Records a literal (dist 0) or a match (dist >= 1, lc = length - 3) at
    // window position pos; true when the block should be flushed now.
    bool tally(u32 dist, u32 lc, u32 pos)
    {
        using namespace deflate_detail;
        lBuf[lastLit] = u8(lc);
        dBuf[lastLit] = u16(dist);
        ++lastLit;
        if (dist == 0) {
            ++dynLFreq[lc];
        } else {
            ++lastDist;
            ++dynLFreq[kTables.lengthCode[lc] + kLiterals + 1];
            ++dynDFreq[dCode(dist - 1)];
        }
        if (level > 2 && (lastLit & 0xfff) == 0) return worthEarlyFlush(pos);
        return lastLit == kLitBufSize - 1;
    }
    bool worthEarlyFlush(u32 pos);
    void flushBlock(bool eof);  // the block from blockStart to strStart

    void pqDownHeap(int k);
    void buildTree(deflate_detail::TreeDesc& d);
    void genBitLen(deflate_detail::TreeDesc& d);
    void genCodes(deflate_detail::TreeDesc& d);
    void scanTree(const deflate_detail::TreeDesc& d, int maxCode);
    void sendTree(const deflate_detail::TreeDesc& d, int maxCode);
    int buildBlTree();
    void sendAllTrees(int lcodes, int dcodes, int blcodes);
    void compressBlock(const u16* lCode, const u16* lLen, const u16* dCodeTab, const u16* dLen);

    // ---- bit output ----
    static constexpr u32 kOutSize = 16384;
    u8 outBuf[kOutSize + 16];
    u32 outPos = 0;
    uint64_t bitBuf = 0;
    u32 bitCount = 0;
    uint64_t written = 0;   // bytes handed to the output
    bool writeFailed = false;

    void sendBits(u32 value, u32 length)
    {
        bitBuf |= uint64_t(value) << bitCount;
        bitCount += length;
        if (bitCount >= 32) {
            u32 w = u32(bitBuf);
            outBuf[outPos] = u8(w);
            outBuf[outPos + 1] = u8(w >> 8);
            outBuf[outPos + 2] = u8(w >> 16);
            outBuf[outPos + 3] = u8(w >> 24);
            outPos += 4;
            bitBuf >>= 32;
            bitCount -= 32;
            if (outPos >= kOutSize) flushOutput();
        }
    }
    void windup();  // pads the bits to a byte boundary
    void putByte(u8 b)
    {
        outBuf[outPos++] = b;
        if (outPos >= kOutSize) flushOutput();
    }
    void putBytes(const u8* src, u32 n);
    void flushOutput();
};

}  // namespace torvik
