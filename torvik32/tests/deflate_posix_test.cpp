// The deflate compressor against gzip as a black box: for every entry that stays
// deflated, our stream is byte for byte what `gzip -N -n` writes between its
// 10-byte header and its 8-byte trailer, at every level.
#include <gtest/gtest.h>

#include <cstdlib>

#include "deflate_test_util.h"
#include "test_support.h"
#include "zip/deflate.h"

using namespace torvik;
using namespace dftest;

namespace {

// gzip's raw deflate data for a file.
Bytes gzipRaw(const std::string& path, int level)
{
    tvtest::TempDir dir;
    std::string out = dir / "out.gz";
    std::string cmd = "gzip -" + std::to_string(level) + " -n -c '" + path + "' > '" + out + "'";
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "gzip failed: " << cmd;
        return {};
    }
    Bytes gz = tvtest::readFile(out);
    if (gz.size() < 18 || gz[0] != 0x1f || gz[1] != 0x8b || gz[3] != 0) {
        ADD_FAILURE() << "unexpected gzip header";
        return {};
    }
    return Bytes(gz.begin() + 10, gz.end() - 8);
}

void expectSameAsGzip(const std::string& name, const Bytes& data, const std::string& path,
                      std::initializer_list<int> levels)
{
    Deflater d;
    for (int level : levels) {
        SCOPED_TRACE(name + " level " + std::to_string(level));
        Compressed ours = compress(d, data, level, /*reposition=*/false);
        ASSERT_EQ(ours.status, DeflateStatus::Ok);
        Bytes theirs = gzipRaw(path, level);
        ASSERT_EQ(ours.bytes.size(), theirs.size());
        EXPECT_TRUE(ours.bytes == theirs) << "same length, different bytes";
        // with a way back the entry is stored only when the stream is not shorter
        Compressed seekable = compress(d, data, level, /*reposition=*/true);
        if (seekable.outcome.stored)
            EXPECT_LE(data.size(), ours.bytes.size());
        else
            EXPECT_EQ(seekable.bytes, ours.bytes);
    }
}

void expectSameAsGzip(const std::string& name, const Bytes& data, std::initializer_list<int> levels)
{
    tvtest::TempDir dir;
    std::string path = dir / "input.bin";
    tvtest::writeFile(path, data);
    expectSameAsGzip(name, data, path, levels);
}

TEST(DeflateVsGzip, FixtureInputsAtEveryLevel)
{
    for (const char* f : {"hamlet.txt", "binary.bin", "rle.bin", "packed.bin", "random.bin", "small.txt",
                          "zeros.bin"}) {
        std::string path = tvtest::fixturePath(std::string("inputs/") + f);
        expectSameAsGzip(f, tvtest::readFile(path), path, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    }
}

TEST(DeflateVsGzip, GeneratedInputsAtLevel6)
{
    const Kind kinds[] = {Kind::Text,  Kind::Binary,       Kind::Runs,          Kind::Random,
                          Kind::Mixed, Kind::ShortMatches, Kind::SharedPrefixes};
    const size_t sizes[] = {1,     2,     3,     4,     9,     10,    11,     100,    4096,   32768,
                            65273, 65274, 65275, 65400, 65535, 65536, 65537, 98304, 200000, 3000000};
    for (Kind k : kinds)
        for (size_t n : sizes) {
            if (k == Kind::Random && n > 200000) continue;
            expectSameAsGzip(std::string(kindName(k)) + "/" + std::to_string(n), generate(k, n, uint32_t(n)), {6});
        }
}

TEST(DeflateVsGzip, GeneratedInputsAtEveryLevel)
{
    const Kind kinds[] = {Kind::Text, Kind::Binary, Kind::Runs, Kind::Mixed, Kind::ShortMatches, Kind::SharedPrefixes};
    for (Kind k : kinds)
        for (size_t n : {5u, 1000u, 65400u, 1500000u})
            expectSameAsGzip(std::string(kindName(k)) + "/" + std::to_string(n), generate(k, n, 77),
                             {1, 2, 3, 4, 5, 7, 8, 9});
    expectSameAsGzip("zeros/5000000", Bytes(5000000, 0), {1, 6, 9});
}

TEST(DeflateVsGzip, EndsOfInputWhereStaleWindowBytesCouldDecide)
{
    for (size_t n : {70001u, 100000u, 136072u})
        for (size_t staleFrom : {32768u, 65536u})
            expectSameAsGzip("stale tail " + std::to_string(n) + "/" + std::to_string(staleFrom),
                             staleTailCase(n, staleFrom, uint32_t(n + staleFrom)), {1, 6, 9});
}

}  // namespace
