// Serialising the Zip records and packing MS-DOS times.
#include "zip/zip_writer_records.h"

namespace torvik {

namespace {

// Writes the low 16 bits of v low byte first, so 0x1234 becomes 0x34 then 0x12; higher bits are
// dropped.
void put16(ZipBytes* out, uint32_t v)
{
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

// Low half then high half, which gives all four bytes in little-endian order.
void put32(ZipBytes* out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Every record starts with "PK" and two bytes that tell which record follows.
void putSignature(ZipBytes* out, uint8_t a, uint8_t b)
{
    out->insert(out->end(), {'P', 'K', a, b});
}

void putName(ZipBytes* out, const std::string& name) { out->insert(out->end(), name.begin(), name.end()); }

}  // namespace

void appendLocalHeader(const ZipEntry& e, ZipBytes* out)
{
    putSignature(out, 3, 4);
    put16(out, e.versionNeeded);
    put16(out, e.flags);
    put16(out, e.method);
    // One 32-bit write covers both fields: the time is the low half and the date the high half, as
    // packDosTime builds them.
    put32(out, e.dosTime);
    put32(out, e.crc);
    put32(out, e.compressedSize);
    put32(out, e.uncompressedSize);
    // The length is cut to 16 bits here, so names longer than 0xFFFF must be kept out before this
    // point.
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);  // no extra field
    putName(out, e.name);
}

void appendDataDescriptor(const ZipEntry& e, ZipBytes* out)
{
    putSignature(out, 7, 8);
    put32(out, e.crc);
    put32(out, e.compressedSize);
    put32(out, e.uncompressedSize);
}

void appendCentralHeader(const ZipEntry& e, ZipBytes* out)
{
    putSignature(out, 1, 2);
    put16(out, kZipVersionMadeBy);
    put16(out, e.versionNeeded);
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, e.dosTime);
    put32(out, e.crc);
    put32(out, e.compressedSize);
    put32(out, e.uncompressedSize);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);  // extra field
    put16(out, 0);  // comment
    put16(out, 0);  // disk number
    put16(out, 0);  // internal attributes
    put32(out, e.externalAttributes);
    put32(out, e.localHeaderOffset);
    putName(out, e.name);
}

void appendEndRecord(uint32_t entryCount, uint32_t centralSize, uint32_t centralOffset, ZipBytes* out)
{
    putSignature(out, 5, 6);
    put16(out, 0);  // this disk
    put16(out, 0);  // disk of the central directory
    // The same count goes in both the disk and total fields, and only its low 16 bits are written.
    put16(out, entryCount);
    put16(out, entryCount);
    put32(out, centralSize);
    put32(out, centralOffset);
    put16(out, 0);  // no archive comment
}

uint32_t packDosTime(const std::tm& t)
{
    int year = t.tm_year + 1900;
    // Years before 1980 become the earliest DOS moment: month 1, day 1, midnight.
    if (year < 1980) return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
    // Years after 2107 become the latest DOS moment, ending at 23:59:58 because the seconds field
    // holds 29.
    if (year > 2107) return ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);
    uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(t.tm_mon + 1) << 5 | uint32_t(t.tm_mday);
    // Seconds are stored halved, so 13:45:07 packs as 13<<11 | 45<<5 | 3.
    uint32_t time = uint32_t(t.tm_hour) << 11 | uint32_t(t.tm_min) << 5 | uint32_t(t.tm_sec / 2);
    return date << 16 | time;
}

uint32_t dosTimeOf(int64_t time)
{
    time += time & 1;  // two-second steps: odd seconds go up
    std::time_t tt = static_cast<std::time_t>(time);
    std::tm local{};
#if defined(_WIN32)
    // A failed conversion packs a zeroed tm, which is year 1900 and so falls into the clamp to
    // 1980.
    if (localtime_s(&local, &tt) != 0) return packDosTime(std::tm{});
#else
    if (!localtime_r(&tt, &local)) return packDosTime(std::tm{});
#endif
    return packDosTime(local);
}

}  // namespace torvik
