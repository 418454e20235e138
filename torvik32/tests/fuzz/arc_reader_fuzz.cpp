// Fuzz target for the Arc reader and its decompressors.
//  1. Every entry that a lenient walk finds is decoded by its own method and
//     by the other eight, in memory.
//  2. The whole input is decoded by each method.
//  3. The input is written to a file and extracted through the reader
//     interface into a scratch folder; nothing may appear outside it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "decode/arc_codecs.h"
#include "decode/arc_header.h"
#include "torvik32.h"

namespace fs = std::filesystem;
using namespace torvik;

namespace {

void decodeAll(const uint8_t* data, size_t size, uint64_t declared)
{
    for (int method = 1; method <= 9; ++method) {
        auto decoder = makeArcDecompressor(method);
        MemorySource src({data, size});
        VectorSink sink(16u << 20);
        decoder->decode(src, sink, std::min<uint64_t>(declared, 8u << 20));
    }
}

struct Scratch {
    Scratch() : dir(fs::temp_directory_path() / ("arc-fuzz-" + std::to_string(getpid()))) { fs::create_directories(dir); }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

const fs::path& scratch()
{
    static const Scratch s;
    return s.dir;
}

void extract(const uint8_t* data, size_t size)
{
    const fs::path archive = scratch() / "in.arc";
    const fs::path dest = scratch() / "out" / "inner";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    fs::create_directories(dest);
    TvArchiveReader* r = newArchiveReader();
    if (openArchive(archive.string().c_str(), r)) {
        setReaderDestination(dest.string().c_str(), r);
        decodeArchive(r);
    }
    deleteArchiveReader(r);
    // only the archive and the destination's own tree may exist
    for (const auto& e : fs::directory_iterator(scratch()))
        if (e.path() != archive && e.path() != scratch() / "out") abort();
    for (const auto& e : fs::directory_iterator(scratch() / "out"))
        if (e.path() != dest) abort();
    fs::remove_all(scratch() / "out");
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
