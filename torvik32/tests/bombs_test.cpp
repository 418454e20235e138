// Decompression bombs and lying lengths through the Arc and Torvik readers,
// for every method of each: a stream that decodes far past its entry's length,
// and a tiny stream under a length of almost 4 GiB. Each must end with the
// format's error for damaged data, having written no more than the entry could
// hold, and leave nothing behind in the destination.
#include <gtest/gtest.h>

#include <algorithm>

#include "bomb_archives.h"
#include "file/memory/memory_platform.h"
#include "test_support.h"
#include "torvik32.h"

namespace {

using tvtest::BombCase;

constexpr size_t kExpansion = 1u << 20;  // what the overrunning streams decode to
constexpr uint32_t kDeclared = 40000;    // what their entries claim

class Bombs : public ::testing::TestWithParam<BombCase> {};

TEST_P(Bombs, EndAsDamagedDataWithoutOutput)
{
    const BombCase& c = GetParam();
    tvtest::TempDir dir;
    tvtest::writeFile(dir / c.file, c.archive);
    tvtest::makeFolders(dir / "out");

    TvArchiveReader* r = newArchiveReader();
    setReaderError([](TvError, TvArchiveReader*) -> TvBool { return 0; }, r);
    ASSERT_TRUE(openArchive((dir / c.file).c_str(), r));
    setReaderDestination((dir / "out").c_str(), r);
    bool ok;
    uint64_t written;
    {
        torvik::plat::FaultInjector counter;  // counts, fails nothing
        ok = decodeArchive(r);
        written = counter.bytesWritten();
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(getReaderError(r), c.error);
    deleteArchiveReader(r);
    // the decode stopped at the entry's length, not at the end of the stream
    EXPECT_LE(written, std::min(c.declared, c.expansion));
    EXPECT_TRUE(tvtest::listTree(dir / "out").empty());
}

std::string caseName(const ::testing::TestParamInfo<BombCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Arc, Bombs, ::testing::ValuesIn(tvtest::arcBombs(kExpansion, kDeclared)), caseName);
INSTANTIATE_TEST_SUITE_P(Torvik, Bombs, ::testing::ValuesIn(tvtest::torvikBombs(kExpansion, kDeclared)), caseName);

}  // namespace
