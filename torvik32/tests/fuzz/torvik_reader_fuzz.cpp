// Fuzz target: the reader stages and the Torvik reader on arbitrary bytes.
// Inputs of 22 bytes or more get a valid Torvik archive header (magic,
// signature, version 1 or 2, a length within the input) so that the entry
// walk, the extraction rules and the decompressors see the mutated records;
// byte 15 picks the text and MacBinary output modes. All of it runs in memory;
// every output must stay inside the destination folder.
#include <cstdint>
#include <cstring>
#include <vector>

#include "memory_reader.h"
#include "torvik32.h"

namespace {

TvBool TORVIK_CALL goOn(TvError, TvArchiveReader*) { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    int32_t textOut = 0, macBinaryOut = 0;
    if (bytes.size() >= 22) {
        std::memcpy(bytes.data(), "TRV!", 4);
        std::memcpy(bytes.data() + 10, "qWox", 4);
        bytes[14] = 1 + (bytes[14] & 1);
        uint32_t length = uint32_t(bytes[6]) << 24 | uint32_t(bytes[7]) << 16 | uint32_t(bytes[8]) << 8 | bytes[9];
        if (length > bytes.size()) length = static_cast<uint32_t>(bytes.size());
        bytes[6] = uint8_t(length >> 24), bytes[7] = uint8_t(length >> 16);
        bytes[8] = uint8_t(length >> 8), bytes[9] = uint8_t(length);
        textOut = bytes[15] & 7;
        macBinaryOut = (bytes[15] >> 3) & 3;
    }

    fuzzsupport::runReaderInMemory(bytes.data(), bytes.size(), [&](const char* archive, const char* dest) {
        TvArchiveReader* r = newArchiveReader();
        setReaderError(goOn, r);
        setReaderTextOut(textOut, r);
        setReaderMacBinaryOut(macBinaryOut, r);
        if (openArchive(archive, r)) {
            setReaderDestination(dest, r);
            // up to three archives in a row, as a caller going through a file would
            for (int i = 0; i < 3; ++i) {
                if (!decodeArchive(r)) break;
                if (getReaderArchiveFormat(r) == formatEOF) break;
            }
        }
        deleteArchiveReader(r);
    });
    return 0;
}
