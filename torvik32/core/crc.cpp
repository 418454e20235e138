// Table-driven CRC. The reflected mode steps eight bytes at a time with seven
// derived tables ("slicing by eight"); the result is the same as byte by byte.
// CRC-32 on x86-64 processors with carry-less multiplication folds long runs
// 64 bytes at a time first and leaves only the last bytes to the tables.
#include "core/crc.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TV_CRC_FOLDING 1
#endif

namespace torvik {

#ifdef TV_CRC_FOLDING
namespace {

// Folds whole 64-byte blocks (size a multiple of 64, at least 64) into four
// 128-bit remainders, then into one, and gives the 16 bytes whose CRC register
// from 0 equals the register after the blocks from c. In the reflected
// representation the constants are x^(512+32), x^(512-32), x^(128+32) and
// x^(128-32) modulo the CRC-32 polynomial, each bit-reversed over 33 bits.
__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const uint8_t* q)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x times the constant's two halves (x * k mod P, kept within 128 bits), plus next.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse4.1"))) void foldBlocks(uint32_t c, const uint8_t* p, size_t size, uint8_t out[16])
{
    const __m128i by64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i by16 = _mm_set_epi64x(0xccaa009e, 0x1751997d0);
    __m128i a0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(c)));
    __m128i a1 = load(p + 16), a2 = load(p + 32), a3 = load(p + 48);
    for (p += 64, size -= 64; size >= 64; p += 64, size -= 64) {
        a0 = fold(a0, by64, load(p));
        a1 = fold(a1, by64, load(p + 16));
        a2 = fold(a2, by64, load(p + 32));
        a3 = fold(a3, by64, load(p + 48));
    }
    __m128i x = fold(a0, by16, a1);
    x = fold(x, by16, a2);
    x = fold(x, by16, a3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
}

}  // namespace
#endif

CrcEngine::CrcEngine(uint32_t polynomial, uint32_t initial, uint32_t finalXor, Order order)
    : initial_(initial), finalXor_(finalXor), running_(initial), order_(order)
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c;
        if (order == Order::Reflected) {
            c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ polynomial : c >> 1;
        } else {
            c = n << 8;
            for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? ((c << 1) ^ polynomial) & 0xFFFF : (c << 1) & 0xFFFF;
        }
        table_[0][n] = c;
    }
#ifdef TV_CRC_FOLDING
    fold_ = order == Order::Reflected && polynomial == 0xEDB88320u && __builtin_cpu_supports("pclmul") &&
            __builtin_cpu_supports("sse4.1");
#endif
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = table_[0][n];
        for (int t = 1; t < 8; ++t) {
            c = order == Order::Reflected ? table_[0][c & 0xFF] ^ (c >> 8) : 0;
            table_[t][n] = c;
        }
    }
}

void CrcEngine::update(uint8_t byte)
{
    if (order_ == Order::Reflected)
        running_ = table_[0][(running_ ^ byte) & 0xFF] ^ (running_ >> 8);
    else
        running_ = ((running_ << 8) & 0xFFFF) ^ table_[0][((running_ >> 8) ^ byte) & 0xFF];
}

void CrcEngine::update(const void* data, size_t size) { running_ = advance(running_, data, size); }

uint32_t CrcEngine::advance(uint32_t c, const void* data, size_t size) const
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (order_ != Order::Reflected) {
        while (size--) c = ((c << 8) & 0xFFFF) ^ table_[0][((c >> 8) ^ *p++) & 0xFF];
        return c;
    }
#ifdef TV_CRC_FOLDING
    if (fold_ && size >= 64) {
        uint8_t rest[16];
        const size_t whole = size & ~size_t(63);
        foldBlocks(c, p, whole, rest);
        p += whole;
        size -= whole;
        c = advance(0, rest, sizeof rest);
    }
#endif
    while (size >= 8) {
        uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        c = table_[7][lo & 0xFF] ^ table_[6][(lo >> 8) & 0xFF] ^ table_[5][(lo >> 16) & 0xFF] ^
            table_[4][lo >> 24] ^ table_[3][p[4]] ^ table_[2][p[5]] ^ table_[1][p[6]] ^ table_[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size--) c = table_[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

const CrcEngine& crc32Tables()
{
    static const CrcEngine engine = CrcEngine::crc32();
    return engine;
}

const CrcEngine& crc16Tables()
{
    static const CrcEngine engine = CrcEngine::crc16();
    return engine;
}

uint32_t crc32Of(std::span<const uint8_t> bytes)
{
    return crc32Tables().advance(0xFFFFFFFFu, bytes.data(), bytes.size()) ^ 0xFFFFFFFFu;
}

uint16_t crc16Of(std::span<const uint8_t> bytes, uint16_t running)
{
    return static_cast<uint16_t>(crc16Tables().advance(running, bytes.data(), bytes.size()));
}

uint16_t macBinaryCrc(std::span<const uint8_t> bytes, bool swapped)
{
    static const CrcEngine engine(0x1021u);
    if (!swapped) return static_cast<uint16_t>(engine.advance(0, bytes.data(), bytes.size()));
    uint32_t crc = 0;
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const uint8_t pair[2] = {bytes[i + 1], bytes[i]};
        crc = engine.advance(crc, pair, 2);
    }
    if (i < bytes.size()) crc = engine.advance(crc, &bytes[i], 1);
    return static_cast<uint16_t>(crc);
}

}  // namespace torvik
