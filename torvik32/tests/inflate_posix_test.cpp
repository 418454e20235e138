// Inflating raw deflate streams made by Python's zlib (levels and strategies
// that give stored, fixed and dynamic blocks, long matches and runs) and by gzip.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/lending_sink.h"
#include "support/test_support.h"
#include "zip/inflate.h"

namespace {

using tvtest::Bytes;
using namespace torvik;

void run(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Raw deflate of a file by Python's zlib.
Bytes pythonDeflate(const std::string& file, int level, const char* strategy, const tvtest::TempDir& dir)
{
    std::string out = dir / "stream.raw";
    std::string script = "import zlib,sys; d=open(sys.argv[1],'rb').read(); c=zlib.compressobj(" +
                         std::to_string(level) + ", zlib.DEFLATED, -15, 9, zlib." + strategy +
                         "); open(sys.argv[2],'wb').write(c.compress(d)+c.flush())";
    run("python3 -c \"" + script + "\" '" + file + "' '" + out + "'");
    return tvtest::readFile(out);
}

// Hands out the input in pieces of a fixed size, as a slow reader would.
class PieceSource final : public ByteSource {
public:
    PieceSource(const Bytes& data, size_t piece) : data_(data), piece_(piece) {}
    size_t read(uint8_t* dst, size_t max) override
    {
        size_t n = std::min({max, piece_, data_.size() - pos_});
        std::memcpy(dst, data_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    const Bytes& data_;
    size_t piece_, pos_ = 0;
};

Bytes inflateAll(const Bytes& stream, size_t piece, CodecResult* result)
{
    Inflater inflater;
    PieceSource in(stream, piece);
    VectorSink out;
    *result = inflater.decode(in, out, 0);
    return std::move(out.out);
}

// A larger input mixing text, runs and noise, so that output slides through
// the history several times.
Bytes mixedInput()
{
    Bytes text = tvtest::readFile(tvtest::fixturePath("inputs/hamlet.txt"));
    Bytes all;
    for (int round = 0; round < 4; ++round) {
        all.insert(all.end(), text.begin(), text.end());
        Bytes noise = tvtest::randomBytes(70000, round + 1);
        all.insert(all.end(), noise.begin(), noise.end());
        all.insert(all.end(), 100000, uint8_t('x' + round));
    }
    return all;
}

TEST(InflatePeers, PythonZlibStreamsOfEveryKind)
{
    tvtest::TempDir dir;
    std::string big = dir / "mixed.bin";
    tvtest::writeFile(big, mixedInput());
    std::vector<std::string> files = {big};
    for (const char* name : {"hamlet.txt", "binary.bin", "random.bin", "zeros.bin", "small.txt", "rle.bin"})
        files.push_back(tvtest::fixturePath(std::string("inputs/") + name));
    struct Mode {
        int level;
        const char* strategy;
    };
    const Mode modes[] = {{0, "Z_DEFAULT_STRATEGY"}, {1, "Z_DEFAULT_STRATEGY"}, {6, "Z_DEFAULT_STRATEGY"},
                          {9, "Z_DEFAULT_STRATEGY"}, {6, "Z_FIXED"},           {6, "Z_HUFFMAN_ONLY"},
                          {6, "Z_RLE"},              {9, "Z_FILTERED"}};
    for (const auto& file : files) {
        Bytes original = tvtest::readFile(file);
        for (const Mode& m : modes) {
            SCOPED_TRACE(file + " level " + std::to_string(m.level) + " " + m.strategy);
            Bytes stream = pythonDeflate(file, m.level, m.strategy, dir);
            CodecResult r;
            Bytes out = inflateAll(stream, SIZE_MAX, &r);
            ASSERT_EQ(r, CodecResult::Ok);
            ASSERT_EQ(out, original);
        }
    }
}

TEST(InflatePeers, InputInAwkwardPieces)
{
    tvtest::TempDir dir;
    std::string file = tvtest::fixturePath("inputs/hamlet.txt");
    Bytes original = tvtest::readFile(file);
    for (int level : {0, 6}) {
        Bytes stream = pythonDeflate(file, level, "Z_DEFAULT_STRATEGY", dir);
        for (size_t piece : {size_t(1), size_t(7), size_t(31), size_t(4097)}) {
            SCOPED_TRACE("level " + std::to_string(level) + " piece " + std::to_string(piece));
            CodecResult r;
            EXPECT_EQ(inflateAll(stream, piece, &r), original);
            EXPECT_EQ(r, CodecResult::Ok);
        }
    }
}

// Output built in the sink's own block: loans too small to take, loans that
// fill up part way (the rest comes through write), exact and roomy ones, and a
// sink that refuses what was built.
TEST(InflatePeers, OutputBuiltInALentBlock)
{
    tvtest::TempDir dir;
    std::string file = dir / "mixed.bin";
    const Bytes original = mixedInput();
    tvtest::writeFile(file, original);
    const size_t size = original.size();
    struct Loan {
        size_t capacity, lent;
    };
    const Loan loans[] = {{size, 4000}, {size, 5000}, {size, 300000}, {size, size}, {size + 5000, SIZE_MAX}};
    for (int level : {0, 6}) {
        const Bytes stream = pythonDeflate(file, level, "Z_DEFAULT_STRATEGY", dir);
        for (const Loan& loan : loans) {
            SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(loan.lent) + " lent of " +
                         std::to_string(loan.capacity));
            Inflater inflater;
            MemorySource in(stream);
            tvtest::LendingSink out(loan.capacity, loan.lent);
            ASSERT_EQ(inflater.decode(in, out, 0), CodecResult::Ok);
            EXPECT_EQ(out.loans, 1);
            EXPECT_EQ(out.output(), original);
            EXPECT_EQ(inflater.produced(), size);
        }
        Inflater inflater;
        MemorySource in(stream);
        tvtest::LendingSink refusing(size, 100000, true);
        EXPECT_EQ(inflater.decode(in, refusing, 0), CodecResult::WriteError);
    }
}

TEST(InflatePeers, GzipOutputAndTruncations)
{
    tvtest::TempDir dir;
    std::string file = tvtest::fixturePath("inputs/binary.bin");
    run("gzip -6 -n -c '" + file + "' > '" + (dir / "b.gz") + "'");
    Bytes gz = tvtest::readFile(dir / "b.gz");
    // gzip header of 10 bytes (no name with -n), 8-byte trailer
    Bytes stream(gz.begin() + 10, gz.end() - 8);
    CodecResult r;
    EXPECT_EQ(inflateAll(stream, SIZE_MAX, &r), tvtest::readFile(file));
    EXPECT_EQ(r, CodecResult::Ok);

    // Every cut of the stream ends in InvalidData, never in success.
    for (size_t cut = 0; cut < stream.size(); cut += 1 + cut / 50) {
        Bytes part(stream.begin(), stream.begin() + cut);
        inflateAll(part, SIZE_MAX, &r);
        ASSERT_EQ(r, CodecResult::InvalidData) << "cut at " << cut;
    }
}

}  // namespace
