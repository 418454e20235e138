// Method 2 against the peer it follows: streams written by Debian's ncompress
// (`compress -b14`), without their 3-byte header, decode to the original bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "codec/byte_stream.h"
#include "own/torvik_methods.h"
#include "test_support.h"

using namespace torvik;
using tvtest::Bytes;
using tvtest::TempDir;

namespace {

Bytes compressed(const TempDir& dir, const Bytes& data)
{
    const std::string in = dir / "in.bin", out = dir / "in.bin.Z";
    tvtest::writeFile(in, data);
    const std::string cmd = "compress -b14 -c '" + in + "' > '" + out + "'";
    int rc = std::system(cmd.c_str());
    // compress answers 2 when the output did not shrink; it is written anyway with -c
    EXPECT_TRUE(rc == 0 || WEXITSTATUS(rc) == 2) << cmd;
    Bytes z = tvtest::readFile(out);
    EXPECT_GE(z.size(), 3u);
    EXPECT_EQ(z[0], 0x1F);
    EXPECT_EQ(z[1], 0x9D);
    EXPECT_EQ(z[2], 0x80 | 14);  // block mode, 14 bits
    return Bytes(z.begin() + 3, z.end());
}

TEST(CompressPeer, Method2DecodesCompressOutput)
{
    TempDir dir;
    auto fixture = [](const char* name) { return tvtest::readFile(tvtest::fixturePath(std::string("inputs/") + name)); };
    Bytes mixed = fixture("hamlet.txt");
    Bytes noise = tvtest::randomBytes(120'000, 11);
    mixed.insert(mixed.end(), noise.begin(), noise.end());  // the ratio drops: compress clears its table
    Bytes hamlet = fixture("hamlet.txt");
    mixed.insert(mixed.end(), hamlet.begin(), hamlet.end());
    const std::pair<const char*, Bytes> inputs[] = {
        {"one byte", {'x'}},
        {"small", fixture("small.txt")},
        {"hamlet", hamlet},
        {"binary", fixture("binary.bin")},
        {"random", fixture("random.bin")},
        {"zeros", fixture("zeros.bin")},
        {"rle", fixture("rle.bin")},
        {"packed", fixture("packed.bin")},
        {"text, noise, text", mixed},
    };
    for (const auto& [name, data] : inputs) {
        SCOPED_TRACE(name);
        Bytes stream = compressed(dir, data);
        CompressLzwDecompressor d;
        MemorySource src(stream);
        VectorSink sink;
        ASSERT_EQ(d.decode(src, sink, data.size()), CodecResult::Ok);
        EXPECT_EQ(sink.out, data);
    }
}

}  // namespace
