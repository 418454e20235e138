// Helpers of the decoders' fast loops: little-endian word loads for the
// 64-bit bit buffers, taking the low bits of a word, and match copies. The
// loops are compiled twice, plainly and for processors with BMI2 (chosen at
// run time); Bmi2 selects the one-instruction form.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace torvik::fastbits {

inline uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// The low (n mod 256) bits of v, n < 32.
template <bool Bmi2>
inline __attribute__((always_inline)) uint32_t lowBits(uint32_t v, uint32_t n)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if constexpr (Bmi2) {
        uint32_t r;
        __asm__("bzhi %2, %1, %0" : "=r"(r) : "r"(v), "r"(n));
        return r;
    }
#endif
    return v & ((1u << uint8_t(n)) - 1);
}

inline constexpr size_t kCopyMatchSlack = 40;

// Copies a match of length bytes from distance back (distance >= 1, the
// source already written). May write up to kCopyMatchSlack bytes past the
// match, so the output needs that much room behind it.
inline __attribute__((always_inline)) void copyMatch(uint8_t* to, uint32_t distance, uint32_t length)
{
    const uint8_t* from = to - distance;
    uint8_t* const end = to + length;
    auto word = [](uint8_t* d, const uint8_t* s) {
        uint64_t v;
        std::memcpy(&v, s, 8);
        std::memcpy(d, &v, 8);
    };
    if (distance >= 8) [[likely]] {
        // Words of 8 bytes, each read from bytes already written; most
        // matches are done after the first five.
        word(to, from);
        word(to + 8, from + 8);
        word(to + 16, from + 16);
        word(to + 24, from + 24);
        word(to + 32, from + 32);
        to += 40;
        from += 40;
        while (to < end) {
            word(to, from);
            to += 8;
            from += 8;
        }
    } else if (distance == 1) {
        const uint64_t v = uint64_t(*from) * 0x0101010101010101ull;
        do {
            std::memcpy(to, &v, 8);
            std::memcpy(to + 8, &v, 8);
            to += 16;
        } while (to < end);
    } else {
        // A word at a time, advancing by the distance: the first distance
        // bytes of each word are right, the rest are rewritten next time.
        do {
            word(to, from);
            to += distance;
            from += distance;
        } while (to < end);
    }
}

// The fast loops' match copy: most matches are short, and from 16 bytes back
// two 16-byte moves usually do, with fewer stores than words of 8 (which the
// many short matches of text feel: inflate runs 3 to 5% faster on it);
// closer sources take copyMatch. Stays within kCopyMatchSlack past the match.
inline __attribute__((always_inline)) void copyMatchBlocks(uint8_t* to, uint32_t distance, uint32_t length)
{
    if (distance < 16) [[unlikely]] {
        copyMatch(to, distance, length);
        return;
    }
    auto block = [](uint8_t* d, const uint8_t* s) {
        uint8_t v[16];
        std::memcpy(v, s, 16);
        std::memcpy(d, v, 16);
    };
    const uint8_t* from = to - distance;
    block(to, from);
    block(to + 16, from + 16);
    for (uint32_t done = 32; done < length; done += 16) block(to + done, from + done);
}
static_assert(kCopyMatchSlack >= 32);

}  // namespace torvik::fastbits
