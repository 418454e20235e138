// The Zip reader on arbitrary archives, through the engine's C interface:
// scan and decode, all in memory. Nothing may be written outside the
// destination and no file may stay open.
#include <cstddef>
#include <cstdint>

#include "memory_reader.h"
#include "torvik32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::runReaderInMemory(data, size, [](const char* archive, const char* dest) {
        TvArchiveReader* r = newArchiveReader();
        if (openArchive(archive, r)) {
            setReaderDestination(dest, r);
            if (scanArchive(r) && getReaderArchiveFormat(r) == formatZip) decodeArchive(r);
        }
        deleteArchiveReader(r);
    });
    return 0;
}
