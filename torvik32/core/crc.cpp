// Table-driven CRC. The reflected mode steps eight bytes at a time with seven
// derived tables ("slicing by eight"); the result is the same as byte by byte.
#include "core/crc.h"

namespace torvik {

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
