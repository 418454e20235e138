// Decoding speed of the Torvik methods 1, 2, 3, 5 and 8 on the same inputs in
// one run, beside zlib's inflate (deflate level 6 streams of the same data) and,
// for method 2, beside the peer it follows (`compress -d`, timed as a process).
// Streams for the methods no peer writes come from the test encoders.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "codec/byte_stream.h"
#include "own/torvik_methods.h"
// The test-only encoders are plain standard C++; the benchmark builds them in.
#include "../torvik32/tests/support/torvik_method_encoders.cpp"

using Bytes = std::vector<uint8_t>;
using namespace torvik;

namespace {

void writeAll(const std::string& path, const Bytes& b)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

double bestSeconds(const std::function<void()>& f)
{
    using clock = std::chrono::steady_clock;
    double best = 1e9;
    for (int rep = 0; rep < 3; ++rep) {
        auto start = clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(clock::now() - start).count());
    }
    return best;
}

class CountSink final : public ByteSink {
public:
    bool write(const uint8_t*, size_t n) override { return count += n, true; }
    size_t count = 0;
};

void row(const char* input, const char* codec, size_t plain, size_t packed, double secs, bool ok)
{
    std::printf("%-8s %-22s %9zu -> %9zu (%5.1f%%)  %8.1f MB/s%s\n", input, codec, plain, packed,
                100.0 * double(packed) / double(plain), double(plain) / secs / 1e6, ok ? "" : "  MISMATCH");
}

void benchInput(const char* name, const Bytes& data)
{
    struct Method {
        int number;
        const char* label;
        Bytes (*encode)(const Bytes&);
    };
    const Method methods[] = {
        {1, "method 1 (rle)", tvtest::encodeRunLength},
        {2, "method 2 (lzw 14)", [](const Bytes& d) { return tvtest::encodeCompressLzw(d); }},
        {3, "method 3 (huffman)", tvtest::encodeStaticHuffman},
        {5, "method 5 (lzss+ahuff)", tvtest::encodeLzssHuffman},
        {8, "method 8 (joined lzw)", tvtest::encodeJoinedLzw},
    };
    for (const Method& m : methods) {
        const Bytes stream = m.encode(data);
        size_t produced = 0;
        bool ok = true;
        double secs = bestSeconds([&] {
            auto d = makeTorvikDecompressor(m.number);
            MemorySource src(stream);
            CountSink sink;
            ok = d->decode(src, sink, data.size()) == CodecResult::Ok;
            produced = sink.count;
        });
        row(name, m.label, data.size(), stream.size(), secs, ok && produced == data.size());
    }

    // zlib inflate of a level-6 stream of the same data
    uLongf zlen = compressBound(uLong(data.size()));
    Bytes z(zlen);
    compress2(z.data(), &zlen, data.data(), uLong(data.size()), 6);
    z.resize(zlen);
    Bytes back(data.size());
    double secs = bestSeconds([&] {
        uLongf n = uLongf(back.size());
        uncompress(back.data(), &n, z.data(), uLong(z.size()));
    });
    row(name, "zlib inflate (level 6)", data.size(), z.size(), secs, back == data);

    // the peer of method 2, as a process: compress -b14, then time compress -d
    const std::string in = "/tmp/tv_methods_bench.bin";
    writeAll(in, data);
    std::string cmd = "compress -b14 -c " + in + " > " + in + ".Z";
    if (std::system(cmd.c_str()) == -1) return;
    const size_t zsize = bench::readFile(in + ".Z").size();
    cmd = "compress -d -c " + in + ".Z > " + in + ".out";
    secs = bestSeconds([&] { (void)std::system(cmd.c_str()); });
    row(name, "compress -d (process)", data.size(), zsize, secs, bench::readFile(in + ".out") == data);
    std::remove(in.c_str());
    std::remove((in + ".Z").c_str());
    std::remove((in + ".out").c_str());
}

}  // namespace

int main()
{
    const std::string inputs = std::string(TV_FIXTURES_DIR) + "/inputs/";
    Bytes text;
    const Bytes hamlet = bench::readFile(inputs + "hamlet.txt");
    while (text.size() < 4'000'000) text.insert(text.end(), hamlet.begin(), hamlet.end());
    Bytes binary;
    const Bytes bin = bench::readFile(inputs + "binary.bin");
    while (binary.size() < 4'000'000) binary.insert(binary.end(), bin.begin(), bin.end());
    std::printf("Decoding speed (output bytes per second, best of 3)\n");
    std::printf("Working tables: method 2 %zu KB, method 5 %zu KB, method 8 %zu KB\n",
                size_t(16384 * (2 + 1 + 1) / 1024), size_t((628 + 941 + 627) * 2 + 4096) / 1024,
                size_t((16384 + 3000) * 2 / 1024));
    benchInput("text", text);
    benchInput("binary", binary);
    return 0;
}
