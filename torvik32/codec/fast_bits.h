// Helpers of the decoders' fast loops: little-endian word loads for the
// 64-bit bit buffers, and taking the low bits of a word. The loops are
// compiled twice, plainly and for processors with BMI2 (chosen at run time);
// Bmi2 selects the one-instruction form.
#pragma once

#include <bit>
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

}  // namespace torvik::fastbits
