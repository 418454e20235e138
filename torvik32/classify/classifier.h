// Format classifier: which of the engine's formats begins at a position of a
// file, and exactly where.
//
// Usage (the archive reader):
//     ClassifyResult r = classifyFile(archiveFile, readerPosition, classifierSpan);
//     reader.error = r.error;
//     if (r.error == noEngineError) {
//         reader.format = r.format;
//         reader.position = r.position;              // may have moved forward
//         if (r.torvikHeader) info = *r.torvikHeader;
//         if (r.segmentHeader) info = decode(*r.segmentHeader);
//         if (r.fireArchiveInfo) callArchiveInfo();    // answer not consulted
//     }
//
// At most `span` bytes from `start` are read into memory once; the 26 signature
// records are tried at the start, then 128 bytes later (behind a MacBinary
// header), then, for the records that may float, at every later position. When
// the start moved forward, the skipped bytes are classified again so that the
// earliest recognisable format wins. classifyBytes() does the same on bytes
// already in memory (tests, fuzzing).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "own/torvik_format.h"

namespace torvik {

class EngineFile;

inline constexpr size_t kSegmentHeaderSize = 100;

struct ClassifyResult {
    int32_t error = 0;      // engine error code; 0 on success (also when nothing was recognised)
    int32_t format = 0;     // format code (formatUnknown .. formatKestrane)
    uint64_t position = 0;  // absolute position at which the format starts
    // Set for Torvik archives, Arj archives, MacBinary files and both kinds of
    // Torvik segments: the reader calls its ArchiveInfo callback.
    bool fireArchiveInfo = false;
    std::optional<TorvikArchiveHeader> torvikHeader;  // format Torvik
    // Formats TorvikSegment and TorvikSegmentN: the first 100 bytes of the
    // segment header as stored (numbers big-endian).
    std::optional<std::array<uint8_t, kSegmentHeaderSize>> segmentHeader;
};

// Classifies `file` (open for reading) from `start`, looking at no more than
// `span` bytes. The file's read position is left at the found position.
ClassifyResult classifyFile(EngineFile& file, uint64_t start, uint32_t span);

// The same on bytes in memory: `bytes` are the bytes read from `start`, and
// `fileSize` is the size of the whole file they came from (some checks
// compare stored lengths with it). Sets no error.
ClassifyResult classifyBytes(std::span<const uint8_t> bytes, uint64_t start, uint64_t fileSize);

}  // namespace torvik
