// The Zip format reader: lists an archive from its central directory and
// extracts its entries with the decompressors of zip_codecs.h.
//
// Scan: the end record must fill the last 22 bytes of the file (an archive
// comment is not looked for); the central records are listed from there.
// Decode: the end record is searched backwards; bytes before the archive (a
// self-extracting stub) are allowed; entries that need a later version than
// 2.0, an unknown method or a password are refused through the Error callback.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/format_reader.h"
#include "zip/zip_codecs.h"

namespace torvik {

// The fields of the end of central directory record the reader uses.
struct ZipEndRecord {
    uint16_t disk = 0;             // number of this disk
    uint16_t directoryDisk = 0;    // disk where the central directory starts
    uint16_t entries = 0;          // entries in the central directory (all disks)
    uint32_t directorySize = 0;
    uint32_t directoryOffset = 0;  // as recorded, relative to the first disk's start
};

// One central directory record.
struct ZipCentralEntry {
    uint16_t versionMadeBy = 0;  // high byte: the host system (3 Unix)
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0, dosDate = 0;
    uint32_t crc = 0;
    uint32_t packedSize = 0;
    uint32_t size = 0;
    uint32_t localOffset = 0;  // as recorded
    uint32_t externalAttributes = 0;
    std::string name;  // UTF-8, whatever the archive stored (zip/zip_names.h)

    // The Unix permission bits, when the archive carries them (made on Unix).
    bool hasUnixMode() const { return (versionMadeBy >> 8) == 3 && (externalAttributes >> 16) != 0; }

    bool encrypted() const { return (flags & 1) != 0; }
    bool isFolder() const { return !name.empty() && name.back() == '/'; }
    // What this reader can extract: version 2.0 or earlier, a known method, no password.
    bool extractable() const;
};

class ZipReader final : public FormatReader {
public:
    using FormatReader::FormatReader;
    bool scan() override;
    bool decode() override;

private:
    // Reads the end record at a file position (error code or 0).
    int32_t readEndRecord(uint64_t at, ZipEndRecord* end);
    // Finds the end record searching backwards; *at gets its position.
    int32_t findEndRecord(uint64_t fileSize, uint64_t* at);
    // Reads count central records from the current position (the signature
    // after them is checked as well); calls each(entry) → false stops early.
    template <class Each>
    int32_t readDirectory(unsigned count, Each each);
    int32_t readCentral(ZipCentralEntry* e);

    // Extracts one entry; returns its engine error (0 success).
    int32_t extractEntry(class Extraction& run, const ZipCentralEntry& e, int64_t shift, bool* stop);
    ZipDecompressor* decompressorFor(const ZipCentralEntry& e);

    std::array<std::unique_ptr<ZipDecompressor>, 9> decompressors_;  // by method
    uint16_t implodeFlags_ = 0;
};

std::unique_ptr<FormatReader> makeZipReader(ArchiveReader& reader, uint32_t start);

// Seconds since 1970 for an MS-DOS date and time taken as local time; -1
// when the fields do not form a date.
int64_t dosTimeToUnix(uint16_t date, uint16_t time);

}  // namespace torvik
