// The driver of bench/deflate_ab.sh: side A (a git revision) and side B (the
// working tree) compress the same corpora in one process, in alternation,
// with zlib -6 beside them; prints the best CPU time of each and whether the
// two sides wrote the same bytes.
//
//   deflate_ab <fixtures dir> [rounds] [level] [corpus MB]
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_harness.h"

void ab_side_a(const uint8_t* data, size_t size, int level, uint64_t* outSize, uint64_t* outHash);
void ab_side_b(const uint8_t* data, size_t size, int level, uint64_t* outSize, uint64_t* outHash);

namespace {

double zlibOnce(const bench::Bytes& data, bench::Bytes& out, int level)
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    const double t0 = bench::threadCpuSeconds();
    zs.next_in = const_cast<uint8_t*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
    const double t = bench::threadCpuSeconds() - t0;
    deflateEnd(&zs);
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: deflate_ab <fixtures dir> [rounds] [level] [corpus MB]\n");
        return 2;
    }
    const std::string fixtures = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const int level = argc > 3 ? std::atoi(argv[3]) : 6;
    const size_t size = size_t(argc > 4 ? std::atoi(argv[4]) : 8) * 1000000;
    bool allSame = true;
    std::printf("corpus   A (s)   B (s)   zlib (s)   A/zlib   B/zlib   B over A   output\n");
    for (const std::string kind : {"text", "binary", "mixed"}) {
        const bench::Bytes data = bench::comparisonCorpus(fixtures, kind, size);
        if (data.size() != size) {
            std::fprintf(stderr, "deflate_ab: no %s corpus (fixtures under %s)\n", kind.c_str(), fixtures.c_str());
            return 1;
        }
        bench::Bytes zout(compressBound(uLong(size)));
        double ta = 1e30, tb = 1e30, tz = 1e30;
        uint64_t sizeA = 0, hashA = 0, sizeB = 0, hashB = 0;
        auto runA = [&] {
            const double t0 = bench::threadCpuSeconds();
            ab_side_a(data.data(), data.size(), level, &sizeA, &hashA);
            ta = std::min(ta, bench::threadCpuSeconds() - t0);
        };
        auto runB = [&] {
            const double t0 = bench::threadCpuSeconds();
            ab_side_b(data.data(), data.size(), level, &sizeB, &hashB);
            tb = std::min(tb, bench::threadCpuSeconds() - t0);
        };
        for (int r = 0; r < rounds; ++r) {
            // the order turns every round, so neither side always runs first
            if (r % 2 == 0) {
                runA();
                runB();
            } else {
                runB();
                runA();
            }
            tz = std::min(tz, zlibOnce(data, zout, level));
        }
        const bool same = sizeA == sizeB && hashA == hashB;
        allSame = allSame && same;
        std::printf("%-7s  %6.3f  %6.3f  %8.3f  %7.2f  %7.2f  %9.3f   %s\n", kind.c_str(), ta, tb, tz, tz / ta, tz / tb,
                    ta / tb, same ? "same" : "DIFFERENT");
    }
    return allSame ? 0 : 1;
}
