// Explicit little- and big-endian readers and writers for on-disk fields:
// Zip and Arc numbers are little-endian, Torvik numbers big-endian.
#pragma once

#include <cstdint>

namespace torvik {

// Each reader builds the value from single bytes with shifts, so the result depends on neither the
// host's byte order nor the pointer's alignment; p needs 2 or 4 readable bytes.
inline uint16_t getLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t getLE32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint16_t getBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t getBE32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

inline void putLE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Writes the low half first, so putLE32(p, 0x01020304) stores 04 03 02 01.
inline void putLE32(uint8_t* p, uint32_t v)
{
    putLE16(p, static_cast<uint16_t>(v));
    putLE16(p + 2, static_cast<uint16_t>(v >> 16));
}
inline void putBE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
// Writes the high half first, so putBE32(p, 0x01020304) stores 01 02 03 04.
inline void putBE32(uint8_t* p, uint32_t v)
{
    putBE16(p, static_cast<uint16_t>(v >> 16));
    putBE16(p + 2, static_cast<uint16_t>(v));
}

}  // namespace torvik
