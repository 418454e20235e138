// The Torvik method decoders: tiny streams worked out by hand, round trips
// through the test encoders, truncated and corrupt streams, and the sink and
// source behaving awkwardly.
#include <gtest/gtest.h>

#include <thread>

#include "codec/byte_stream.h"
#include "own/torvik_methods.h"
#include "test_support.h"
#include "torvik_method_encoders.h"

using namespace torvik;
using tvtest::Bytes;

namespace {

// Hands out the data a few bytes at a time (1 to 7), as a file reader might.
class DribbleSource final : public ByteSource {
public:
    explicit DribbleSource(const Bytes& data) : data_(data) {}
    size_t read(uint8_t* dst, size_t max) override
    {
        size_t n = std::min({max, data_.size() - pos_, size_t(1 + (step_++ % 7))});
        std::copy_n(data_.begin() + pos_, n, dst);
        pos_ += n;
        return n;
    }

private:
    const Bytes& data_;
    size_t pos_ = 0;
    unsigned step_ = 0;
};

struct Decoded {
    CodecResult result;
    Bytes out;
};

Decoded decode(int method, const Bytes& stream, uint64_t size, bool dribble = false)
{
    auto d = makeTorvikDecompressor(method);
    EXPECT_NE(d, nullptr);
    VectorSink sink(size_t(std::min<uint64_t>(size, 1u << 28)));
    Decoded r;
    if (dribble) {
        DribbleSource src(stream);
        r.result = d->decode(src, sink, size);
    } else {
        MemorySource src(stream);
        r.result = d->decode(src, sink, size);
    }
    r.out = std::move(sink.out);
    return r;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes encode(int method, const Bytes& data)
{
    switch (method) {
    case 0: return data;
    case 1: return tvtest::encodeRunLength(data);
    case 2: return tvtest::encodeCompressLzw(data);
    case 3: return tvtest::encodeStaticHuffman(data);
    case 5: return tvtest::encodeLzssHuffman(data);
    case 8: return tvtest::encodeJoinedLzw(data);
    }
    return {};
}

constexpr int kMethods[] = {0, 1, 2, 3, 5, 8};

TEST(TorvikMethods, FactoryKnowsItsMethodsOnly)
{
    for (int m : kMethods) EXPECT_NE(makeTorvikDecompressor(m), nullptr) << m;
    for (int m : {4, 6, 7, 9, 13, 255}) EXPECT_EQ(makeTorvikDecompressor(m), nullptr) << m;
}

struct HandCase {
    const char* what;
    int method;
    Bytes stream;
    Bytes expected;
    CodecResult result;
};

TEST(TorvikMethods, HandComputedStreams)
{
    const HandCase cases[] = {
        // method 1: run of A to 4 in all, a literal 0x90, a run of 0x90
        {"rle run and literal", 1, {0x41, 0x90, 0x04, 0x90, 0x00, 0x42}, {0x41, 0x41, 0x41, 0x41, 0x90, 0x42}, CodecResult::Ok},
        {"rle run of marker", 1, {0x90, 0x00, 0x90, 0x03}, {0x90, 0x90, 0x90}, CodecResult::Ok},
        {"rle count 1 adds nothing", 1, {0x41, 0x90, 0x01, 0x42}, text("AB"), CodecResult::Ok},
        {"rle run before any byte", 1, {0x90, 0x05}, {}, CodecResult::InvalidData},
        // method 2: 9-bit codes 65 66 257 259 (259 is the code being defined)
        {"lzw kwkwk", 2, {0x41, 0x84, 0x04, 0x1C, 0x08}, text("ABABABA"), CodecResult::Ok},
        // 65, clear, the rest of the 9-byte group skipped, then 66
        {"lzw clear skips its group", 2, {0x41, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0x42, 0x00}, text("AB"), CodecResult::Ok},
        {"lzw code beyond the table", 2, {0x41, 0x06, 0x04}, {}, CodecResult::InvalidData},  // 65, 259
        // method 3: tree (inner, leaf a, leaf b), then a b b a
        {"huffman two leaves", 3, {0x58, 0x6C, 0x4C}, text("abba"), CodecResult::Ok},
        {"huffman single leaf", 3, {0xBD, 0x00}, text("zzzzz"), CodecResult::Ok},
        {"huffman tree cut short", 3, {0x00}, {}, CodecResult::InvalidData},
        // method 5: 'A' in the starting tree (code 111001101)
        {"lzss first literal", 5, {0xE6, 0x80}, text("A"), CodecResult::Ok},
        // match of 3 (code 10001100) at position 0: the spaces before the start
        {"lzss match into the spaces", 5, {0x8C, 0x00, 0x00}, text("   "), CodecResult::Ok},
        // method 8: 65, 66, 256 where 256 is A followed by B
        {"joined lzw", 8, {0x41, 0x84, 0x00, 0x04}, text("ABAB"), CodecResult::Ok},
        // 65, 66, reset (257), then 67 is a first code again
        {"joined lzw reset", 8, {0x41, 0x84, 0x04, 0x1C, 0x02}, text("ABC"), CodecResult::Ok},
        {"joined lzw code above L+1", 8, {0x41, 0x58, 0x02}, {}, CodecResult::InvalidData},  // 65, 300
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t size = c.result == CodecResult::Ok ? c.expected.size() : 100;
        Decoded d = decode(c.method, c.stream, size);
        EXPECT_EQ(d.result, c.result);
        if (c.result == CodecResult::Ok) {
            EXPECT_EQ(d.out, c.expected);
        }
    }
}

std::vector<std::pair<std::string, Bytes>> samples()
{
    auto fixture = [](const char* name, size_t max) {
        Bytes b = tvtest::readFile(tvtest::fixturePath(std::string("inputs/") + name));
        if (b.size() > max) b.resize(max);
        return b;
    };
    Bytes runs;
    for (int i = 0; i < 300; ++i) runs.insert(runs.end(), size_t(i % 7 == 0 ? 600 : i % 5), uint8_t(i * 37));
    return {
        {"empty", {}},
        {"one byte", {0x90}},
        {"small text", fixture("small.txt", 1 << 20)},
        {"hamlet", fixture("hamlet.txt", 1 << 20)},
        {"binary", fixture("binary.bin", 1 << 20)},
        {"random", tvtest::randomBytes(70'000, 5)},
        {"zeros", fixture("zeros.bin", 1 << 20)},
        {"rle", fixture("rle.bin", 1 << 20)},
        {"runs of all lengths", runs},
    };
}

TEST(TorvikMethods, RoundTripsThroughTheTestEncoders)
{
    for (const auto& [name, data] : samples()) {
        for (int m : kMethods) {
            SCOPED_TRACE(name + " method " + std::to_string(m));
            Bytes stream = encode(m, data);
            Decoded d = decode(m, stream, data.size(), m == 5 || m == 2);
            ASSERT_EQ(d.result, CodecResult::Ok);
            ASSERT_EQ(d.out, data);
        }
    }
}

TEST(TorvikMethods, TruncatedStreamsAreInvalid)
{
    const Bytes data = tvtest::readFile(tvtest::fixturePath("inputs/small.txt"));
    Bytes sample = data;
    sample.insert(sample.end(), data.begin(), data.end());
    for (int m : kMethods) {
        Bytes stream = encode(m, sample);
        for (size_t cut = 0; cut < stream.size(); ++cut) {
            SCOPED_TRACE("method " + std::to_string(m) + " cut at " + std::to_string(cut));
            Decoded d = decode(m, Bytes(stream.begin(), stream.begin() + cut), sample.size());
            EXPECT_EQ(d.result, CodecResult::InvalidData);
        }
    }
}

TEST(TorvikMethods, GarbageNeverOverrunsTheLength)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Bytes junk = tvtest::randomBytes(2000, seed);
        for (int m : kMethods) {
            Decoded d = decode(m, junk, 5000);
            EXPECT_LE(d.out.size(), 5000u);
            if (d.result == CodecResult::Ok) {
                EXPECT_EQ(d.out.size(), 5000u);
            }
        }
    }
}

// Sets of codes for method 8 written with the width the decoder expects.
class JoinedCodes {
public:
    void put(uint32_t code)
    {
        unsigned width = 0;
        for (uint32_t v = last_ + 1; v; v >>= 1) ++width;
        for (unsigned i = 0; i < width; ++i) bit((code >> i) & 1);
        if (code == last_ + 1) {
            last_ = 255, first_ = true;
        } else if (first_) {
            first_ = false;
        } else {
            ++last_;
        }
    }
    uint32_t last() const { return last_; }
    Bytes bytes() const
    {
        Bytes b = out_;
        if (count_) b.push_back(cur_);
        return b;
    }

private:
    void bit(unsigned b)
    {
        cur_ |= uint8_t(b << count_);
        if (++count_ == 8) out_.push_back(cur_), cur_ = 0, count_ = 0;
    }
    Bytes out_;
    uint8_t cur_ = 0;
    unsigned count_ = 0;
    uint32_t last_ = 255;
    bool first_ = true;
};

class CountingSink final : public ByteSink {
public:
    bool write(const uint8_t*, size_t n) override { return count += n, true; }
    uint64_t count = 0;
};

TEST(TorvikMethods, JoinedLzwExpansionStackIsBounded)
{
    // Alternating codes 65 and L make every other entry two bytes longer than
    // the one three slots before it, and its expansion one level deeper: about
    // (L - 256) / 3 levels.
    auto run = [](uint32_t upTo, uint64_t size, uint64_t* expected, uint64_t* produced) {
        JoinedCodes codes;
        std::vector<uint64_t> length(16384, 1);
        std::vector<uint32_t> slot(16384, 0);
        auto put = [&](uint32_t c) {
            uint32_t at = codes.last() + 1;
            codes.put(c);
            if (at > 256 || codes.last() == 256) slot[codes.last()] = c;
            *expected += c < 256 ? 1 : length[c];
            if (codes.last() >= 256) length[codes.last()] = length[slot[codes.last() - 1]] + length[c];
        };
        *expected = 0;
        codes.put(65);
        slot[255] = 65;
        *expected = 1;
        while (codes.last() < upTo) {
            put(65);
            put(codes.last());
        }
        Bytes stream = codes.bytes();
        JoinedLzwDecompressor d;
        MemorySource src(stream);
        CountingSink sink;
        CodecResult r = d.decode(src, sink, size ? size : *expected);
        *produced = sink.count;
        return r;
    };
    uint64_t shallow = 0, expected = 0, produced = 0;
    // Shallow enough (about 1,900 levels): everything decodes.
    EXPECT_EQ(run(6000, 0, &shallow, &produced), CodecResult::Ok);
    EXPECT_EQ(produced, shallow);
    // Deeper than 3,000 levels: the decode stops at the first code that needs more.
    EXPECT_EQ(run(12000, 0, &expected, &produced), CodecResult::InvalidData);
    EXPECT_LT(produced, expected);
    EXPECT_GE(produced, shallow - shallow % 16384);
}

TEST(TorvikMethods, JoinedLzwStoresStopAtTheLastSlot)
{
    JoinedCodes codes;
    codes.put(65);
    while (codes.last() < 16383) codes.put(66);  // slots 256 .. 16,383 all filled
    Bytes full = codes.bytes();
    const uint64_t produced = 1 + (16383 - 255);
    JoinedLzwDecompressor d;
    {
        MemorySource src(full);
        CountingSink sink;
        EXPECT_EQ(d.decode(src, sink, produced), CodecResult::Ok);
    }
    codes.put(66);  // a store into slot 16,384
    Bytes over = codes.bytes();
    MemorySource src(over);
    CountingSink sink;
    EXPECT_EQ(d.decode(src, sink, produced + 1), CodecResult::InvalidData);
}

class RefusingSink final : public ByteSink {
public:
    explicit RefusingSink(bool abort) : abort_(abort) {}
    bool write(const uint8_t*, size_t) override { return false; }
    bool aborted() const override { return abort_; }

private:
    bool abort_;
};

class FailingSource final : public ByteSource {
public:
    size_t read(uint8_t*, size_t) override { return 0; }
    bool failed() const override { return true; }
};

TEST(TorvikMethods, SinkAndSourceFailuresPassThrough)
{
    const Bytes data = tvtest::randomBytes(100, 3);
    for (int m : kMethods) {
        SCOPED_TRACE(m);
        Bytes stream = encode(m, data);
        for (bool abort : {false, true}) {
            MemorySource src(stream);
            RefusingSink sink(abort);
            EXPECT_EQ(makeTorvikDecompressor(m)->decode(src, sink, data.size()),
                      abort ? CodecResult::Aborted : CodecResult::WriteError);
        }
        FailingSource bad;
        VectorSink sink;
        EXPECT_EQ(makeTorvikDecompressor(m)->decode(bad, sink, 10), CodecResult::ReadError);
    }
}

TEST(TorvikMethods, DecodersRunSideBySide)
{
    const Bytes data = tvtest::readFile(tvtest::fixturePath("inputs/hamlet.txt"));
    std::vector<Bytes> streams;
    for (int m : kMethods) streams.push_back(encode(m, data));
    bool ok[2] = {false, false};
    auto work = [&](int t) {
        bool good = true;
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < std::size(kMethods); ++i) {
                auto d = makeTorvikDecompressor(kMethods[i]);
                MemorySource src(streams[i]);
                VectorSink sink;
                good = good && d->decode(src, sink, data.size()) == CodecResult::Ok && sink.out == data;
            }
        ok[t] = good;
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
}

}  // namespace
