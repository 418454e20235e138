// Layout of Torvik archives: the 22-byte archive header and the 112-byte entry
// record that serves files, folder start records and folder end records. All
// numbers are big-endian; times are seconds since 1904-01-01.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/byte_order.h"
#include "core/times.h"

namespace torvik {

inline constexpr uint32_t kTorvikHeaderSize = 22;
inline constexpr uint32_t kTorvikRecordSize = 112;
inline constexpr uint8_t kTorvikVersion = 2;
inline constexpr size_t kTorvikMaxName = 31;
inline constexpr uint8_t kMethodFolderStart = 32;
inline constexpr uint8_t kMethodFolderEnd = 33;
inline constexpr uint8_t kMethodStored = 0;
inline constexpr uint8_t kMethod13 = 13;
inline constexpr uint32_t kUnknownFourCC = 0x3F3F3F3F;  // "????"

// Attribute flags (offset 36) and finder flags (offset 74).
inline constexpr uint16_t kTorvikReadOnly = 0x8000;
inline constexpr uint16_t kTorvikSystem = 0x4000;
inline constexpr uint16_t kTorvikArchive = 0x2000;
inline constexpr uint16_t kTorvikHidden = 0x4000;  // finder flags

using TorvikHeaderBytes = std::array<uint8_t, kTorvikHeaderSize>;
using TorvikRecordBytes = std::array<uint8_t, kTorvikRecordSize>;


struct TorvikArchiveHeader {
    uint16_t entryCount = 0;     // top-level entries
    uint32_t archiveLength = kTorvikHeaderSize;
    uint8_t version = kTorvikVersion;
    uint32_t firstEntry = kTorvikHeaderSize;
    bool magicOk = true;         // "TRV!" and "qWox" (parse only)

    TorvikHeaderBytes toBytes() const;
    static TorvikArchiveHeader parse(const uint8_t* b);
};

// One 112-byte record. For a folder start, dataLength and dataCompressed hold
// the totals below it, itemCount its direct items and firstItem its first
// item's offset; for a folder end, prev is the folder's last item and parent
// its start record.
struct TorvikRecord {
    uint8_t resourceMethod = 0;
    uint8_t dataMethod = 0;
    std::string name;            // at most 31 characters
    uint16_t nameCrc = 0;        // CRC-16 of bytes 2..33
    uint16_t attributes = 0;
    uint16_t itemCount = 0;
    uint32_t prev = 0, next = 0, parent = 0, firstItem = 0;
    uint32_t fileType = 0, creator = 0;
    uint16_t finderFlags = 0;
    uint32_t created = 0, modified = 0;
    uint32_t resourceLength = 0, dataLength = 0, resourceCompressed = 0, dataCompressed = 0;
    uint16_t resourceCrc = 0, dataCrc = 0;
    uint16_t headerCrc = 0;      // CRC-16 of bytes 0..109

    // Bytes with the name CRC and header CRC filled in (and stored back here).
    TorvikRecordBytes toBytes();
    static TorvikRecord parse(const uint8_t* b);

    // a first method byte of 33 or 49 closes a folder; any other with bit 5 opens one
    bool isFolderEnd() const { return resourceMethod == 33 || resourceMethod == 49; }
    bool isFolderStart() const { return !isFolderEnd() && (resourceMethod & 0x20) != 0; }
    bool isFile() const { return (resourceMethod & 0x20) == 0; }
};

}  // namespace torvik
