// The records of a Zip archive as this writer fills them: one ZipEntry per
// written entry, serialised into local headers, data descriptors, central
// headers and the end record (PKWARE application note layout, little-endian).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace torvik {

inline constexpr uint16_t kZipMethodStored = 0;
inline constexpr uint16_t kZipMethodDeflated = 8;
inline constexpr uint16_t kZipFlagSizesFollow = 0x0008;  // bit 3: a data descriptor follows the data
inline constexpr uint32_t kZipLocalHeaderSize = 30;
inline constexpr uint32_t kZipCentralHeaderSize = 46;
inline constexpr uint32_t kZipDescriptorSize = 16;
inline constexpr uint32_t kZipEndRecordSize = 22;
// The end record counts entries in 16 bits; sizes and offsets are 32 bits.
inline constexpr uint32_t kZipMaxEntries = 0xFFFF;
inline constexpr uint64_t kZipMaxSize = 0xFFFFFFFFu;

// "Version made by": natively Unix (host 3, version 2.0), so that readers
// restore the permission bits kept in the upper half of the external
// attributes; on Windows MS-DOS (0).
#if defined(_WIN32)
inline constexpr uint16_t kZipVersionMadeBy = 0;
#else
inline constexpr uint16_t kZipVersionMadeBy = 3 << 8 | 20;
#endif

struct ZipEntry {
    uint16_t versionNeeded = 10;  // 20 deflated, 10 stored
    uint16_t flags = 0;
    uint16_t method = kZipMethodStored;
    uint32_t dosTime = 0;  // time in the low word, date in the high word
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
    std::string name;  // '/' separated, no drive, no leading separator
};

using ZipBytes = std::vector<uint8_t>;

void appendLocalHeader(const ZipEntry& e, ZipBytes* out);
void appendDataDescriptor(const ZipEntry& e, ZipBytes* out);
void appendCentralHeader(const ZipEntry& e, ZipBytes* out);
void appendEndRecord(uint32_t entryCount, uint32_t centralSize, uint32_t centralOffset, ZipBytes* out);

// MS-DOS date and time of broken-down local time; years before 1980 give
// 1980-01-01 00:00:00 and years after 2107 (the last the 7-bit year holds)
// 2107-12-31 23:59:58.
uint32_t packDosTime(const std::tm& local);
// A file time (seconds since 1970, UTC): odd seconds rounded up, made local, packed.
uint32_t dosTimeOf(int64_t time);

}  // namespace torvik
