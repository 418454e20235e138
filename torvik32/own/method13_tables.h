// Method 13 shared tables: the fixed 37-symbol code that carries transmitted
// code lengths, the five predefined table sets, and canonical code helpers used
// by both the encoder and the decoder.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/byte_stream.h"  // reverseBits

namespace torvik::m13 {

inline constexpr int kLitSymbols = 321;     // 256 literals, 62 short lengths, 318, 319, end
inline constexpr int kEndSymbol = 320;
inline constexpr int kLongLen10 = 318;      // 65 + 10 extra bits
inline constexpr int kLongLen15 = 319;      // 65 + 15 extra bits
inline constexpr int kFirstLenSymbol = 256; // 256..317: lengths 3..64
inline constexpr int kMaxDistSymbols = 17;  // distances up to 65,536
inline constexpr int kMinDistSymbols = 10;
inline constexpr int kMaxCodeLength = 31;   // longest length the length code can send
inline constexpr uint32_t kHistory = 65536; // farthest a distance may reach

// Fixed code for code lengths: 37 symbols, code values as read (bit 0 first).
struct FixedCode {
    uint16_t code;
    uint8_t length;
};
extern const std::array<FixedCode, 37> kLengthCode;

// Length-code symbols with a special meaning.
inline constexpr int kLenUnused = 31;  // symbol not used
inline constexpr int kLenPlusOne = 32;
inline constexpr int kLenMinusOne = 33;
inline constexpr int kLenRepeat1 = 34;   // 1 bit: previous length 1 or 2 times
inline constexpr int kLenRepeat3 = 35;   // 3 bits: 3..10 times
inline constexpr int kLenRepeat11 = 36;  // 6 bits: 11..74 times

// The code lengths of one predefined set (1 to 5).
struct PredefinedSet {
    std::array<uint8_t, kLitSymbols> first;
    std::array<uint8_t, kLitSymbols> second;
    std::vector<uint8_t> distance;  // 11, 13, 14, 11 or 11 symbols
};
const PredefinedSet& predefinedSet(int set);

// Canonical code values (not yet bit-reversed) for the given lengths; unused
// symbols get 0. Returns false when the lengths over-subscribe the code space.
bool canonicalCodes(std::span<const uint8_t> lengths, std::span<uint32_t> codes);

// Kraft sum of the lengths, scaled so that a complete code gives 1 << kMaxCodeLength.
uint64_t kraftSum(std::span<const uint8_t> lengths);

// Distance symbol and its extra bits for a distance of 1..65,536.
struct DistanceCode {
    int symbol;
    int extraBits;
    uint32_t extra;
};
inline DistanceCode distanceCode(uint32_t distance)
{
    if (distance <= 1) return {0, 0, 0};
    const uint32_t d = distance - 1;  // 1..65,535
    const int extra = std::bit_width(d) - 1;  // floor(log2(d))
    return {extra + 1, extra, d - (1u << extra)};
}
// Smallest distance of a symbol (k = 0: 1; else 2^(k-1) + 1).
inline uint32_t distanceBase(int symbol) { return symbol == 0 ? 1u : (1u << (symbol - 1)) + 1u; }
inline int distanceExtraBits(int symbol) { return symbol == 0 ? 0 : symbol - 1; }

}  // namespace torvik::m13
