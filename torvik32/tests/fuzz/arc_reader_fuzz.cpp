// Fuzz target for the Arc reader and its decompressors.
//  1. Every entry that a lenient walk finds is decoded by its own method and
//     by the other eight, in memory.
//  2. The whole input is decoded by each method.
//  3. The input is extracted through the reader interface in a file system
//     in memory; nothing may appear outside the destination.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>


#include "decode/arc_codecs.h"
#include "decode/arc_header.h"
#include "memory_reader.h"
#include "torvik32.h"

using namespace torvik;

namespace {

void decodeAll(const uint8_t* data, size_t size, uint64_t declared)
{
    for (int method = 1; method <= 9; ++method) {
        auto decoder = makeArcDecompressor(method);
        MemorySource src({data, size});
        // a megabyte shows every cut and limit; more only repeats the runs
        VectorSink sink(2u << 20);
        decoder->decode(src, sink, std::min<uint64_t>(declared, 1u << 20));
    }
}

void extract(const uint8_t* data, size_t size)
{
    fuzzsupport::runReaderInMemory(data, size, [](const char* archive, const char* dest) {
        TvArchiveReader* r = newArchiveReader();
        if (openArchive(archive, r)) {
            setReaderDestination(dest, r);
            decodeArchive(r);
        }
        deleteArchiveReader(r);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t pos = 0;
    while (pos + 2 <= size && data[pos] == kArcMarker && data[pos + 1] != 0 && data[pos + 1] <= 9) {
        const int method = data[pos + 1];
        const size_t length = arcFieldsLength(method);
        if (pos + 2 + length > size) break;
        ArcEntryHeader h;
        parseArcFields(method, data + pos + 2, &h);
        pos += 2 + length;
        size_t n = std::min<size_t>(h.compressedSize, size - pos);
        decodeAll(data + pos, n, h.uncompressedSize);
        pos += n;
    }
    if (size < 65536) decodeAll(data, size, UINT64_MAX);
    extract(data, size);
    return 0;
}
