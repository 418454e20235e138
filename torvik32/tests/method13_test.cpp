#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "deflate_test_util.h"
#include "lending_sink.h"
#include "own/method13_decoder.h"
#include "own/method13_encoder.h"
#include "own/method13_tables.h"
#include "test_support.h"

namespace {

using namespace torvik;
using tvtest::Bytes;

// ---- Test-side stream tools, written independently of the codec -------------

class TestBitWriter {
public:
    void put(uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i) {
            if (count_ % 8 == 0) bytes.push_back(0);
            if ((v >> i) & 1) bytes.back() |= static_cast<uint8_t>(1u << (count_ % 8));
            ++count_;
        }
    }
    // a Huffman code arrives most significant bit first
    void putCode(uint32_t code, int len)
    {
        for (int i = len - 1; i >= 0; --i) put((code >> i) & 1, 1);
    }
    Bytes bytes;

private:
    size_t count_ = 0;
};

class TestBitReader {
public:
    TestBitReader(const Bytes& b, size_t start) : b_(b), pos_(start * 8) {}
    uint32_t bit()
    {
        if (pos_ / 8 >= b_.size()) throw std::out_of_range("stream ended");
        uint32_t v = (b_[pos_ / 8] >> (pos_ % 8)) & 1;
        ++pos_;
        return v;
    }
    uint32_t bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= bit() << i;
        return v;
    }
    // the fixed length code: code values are given as read, first bit = bit 0
    int lengthSymbol()
    {
        uint32_t v = 0;
        for (int len = 1; len <= 12; ++len) {
            v |= bit() << (len - 1);
            for (size_t s = 0; s < m13::kLengthCode.size(); ++s)
                if (m13::kLengthCode[s].length == len && m13::kLengthCode[s].code == v) return static_cast<int>(s);
        }
        throw std::runtime_error("no length code");
    }

private:
    const Bytes& b_;
    size_t pos_;
};

struct Token {
    int symbol;          // literal/length symbol, or -1 for a match given by length/distance
    uint32_t length = 0, distance = 0;
};

// Writes a stream with the given tables. set != 0 uses a predefined set.
Bytes buildStream(uint8_t first, std::span<const uint8_t> l1, std::span<const uint8_t> l2,
                  std::span<const uint8_t> ld, const std::vector<Token>& tokens, bool sendTables)
{
    // the first byte is whole; bits continue in the next bytes
    TestBitWriter bits;
    bits.put(first, 8);
    if (sendTables) {
        std::vector<m13::LengthSymbol> syms;
        int prev = 0;
        m13::encodeLengths(l1, &prev, &syms);
        if (!(first & 8)) m13::encodeLengths(l2, &prev, &syms);
        m13::encodeLengths(ld, &prev, &syms);
        for (auto s : syms) {
            bits.put(m13::kLengthCode[s.symbol].code, m13::kLengthCode[s.symbol].length);
            bits.put(s.extra, s.extraBits);
        }
    }
    std::vector<uint32_t> c1(l1.size()), c2(l2.size()), cd(ld.size());
    m13::canonicalCodes(l1, c1);
    m13::canonicalCodes(l2, c2);
    m13::canonicalCodes(ld, cd);
    bool afterMatch = false;
    auto putSym = [&](int s) {
        if (afterMatch) bits.putCode(c2[s], l2[s]);
        else bits.putCode(c1[s], l1[s]);
    };
    for (const Token& t : tokens) {
        if (t.symbol >= 0) {
            putSym(t.symbol);
            afterMatch = false;
            continue;
        }
        if (t.length <= 64) {
            putSym(static_cast<int>(t.length + 253));
        } else if (t.length < 65 + 1024) {
            putSym(318);
            bits.put(t.length - 65, 10);
        } else {
            putSym(319);
            bits.put(t.length - 65, 15);
        }
        auto d = m13::distanceCode(t.distance);
        bits.putCode(cd[d.symbol], ld[d.symbol]);
        bits.put(d.extra, d.extraBits);
        afterMatch = true;
    }
    putSym(m13::kEndSymbol);
    return bits.bytes;
}

CodecResult decodeBytes(const Bytes& stream, Bytes* out, uint64_t length = Method13Decoder::kUnknownLength)
{
    MemorySource src(stream);
    VectorSink sink(1 << 26);
    Method13Decoder dec;
    CodecResult r = dec.decode(src, sink, length);
    *out = std::move(sink.out);
    return r;
}

struct Compressed {
    Bytes stream;
    uint8_t first = 0;
    m13::TableChoice choice{};
    bool spilled = false;
    uint64_t reportedLength = 0;
};

Compressed compressBytes(const Bytes& data, TokenStore* spill = nullptr)
{
    MemorySource src(data);
    VectorSink sink;
    Method13Encoder enc;
    EXPECT_TRUE(enc.ready());
    EXPECT_EQ(enc.compress(src, sink, spill), CodecResult::Ok);
    return {std::move(sink.out), enc.firstByte(), enc.choice(), enc.spilled(), enc.outputLength()};
}

Bytes fixture(const std::string& name) { return tvtest::readFile(tvtest::fixturePath("inputs/" + name)); }

Bytes textOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---- Tables ---------------------------------------------------------------------

TEST(Method13Tables, LengthCodeIsACompletePrefixCodeWhenReadBitZeroFirst)
{
    std::vector<int> owner(4096, -1);
    for (size_t s = 0; s < m13::kLengthCode.size(); ++s) {
        const auto& c = m13::kLengthCode[s];
        for (uint32_t i = c.code; i < 4096; i += 1u << c.length) {
            ASSERT_EQ(owner[i], -1) << "symbols " << owner[i] << " and " << s << " overlap";
            owner[i] = static_cast<int>(s);
        }
    }
    for (int o : owner) ASSERT_NE(o, -1) << "a bit pattern has no code";
}

TEST(Method13Tables, EveryPredefinedTableIsACompletePrefixCode)
{
    const size_t distSizes[] = {11, 13, 14, 11, 11};
    const uint64_t complete = uint64_t{1} << m13::kMaxCodeLength;
    for (int set = 1; set <= 5; ++set) {
        SCOPED_TRACE(set);
        const auto& p = m13::predefinedSet(set);
        EXPECT_EQ(m13::kraftSum(p.first), complete);
        EXPECT_EQ(m13::kraftSum(p.second), complete);
        EXPECT_EQ(p.distance.size(), distSizes[set - 1]);
        EXPECT_EQ(m13::kraftSum(p.distance), complete);
        for (uint8_t len : p.first) EXPECT_GT(len, 0);
        for (uint8_t len : p.second) EXPECT_GT(len, 0);
    }
}

TEST(Method13Tables, DistanceSymbolsAndExtraBits)
{
    struct Case { uint32_t distance; int symbol, extraBits; uint32_t extra; };
    const Case cases[] = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 2, 1, 0}, {4, 2, 1, 1}, {5, 3, 2, 0},
                          {1024, 10, 9, 511}, {32768, 15, 14, 16383}, {32769, 16, 15, 0}, {65536, 16, 15, 32767}};
    for (const Case& c : cases) {
        auto d = m13::distanceCode(c.distance);
        EXPECT_EQ(d.symbol, c.symbol) << c.distance;
        EXPECT_EQ(d.extraBits, c.extraBits) << c.distance;
        EXPECT_EQ(d.extra, c.extra) << c.distance;
        EXPECT_EQ(m13::distanceBase(d.symbol) + d.extra, c.distance);
    }
}

TEST(Method13Tables, CodeLengthsOfALoneSymbolAndOfSkewedCounts)
{
    std::vector<uint32_t> freq(321, 0);
    std::vector<uint8_t> len(321);
    m13::buildCodeLengths(freq, len);
    for (uint8_t l : len) EXPECT_EQ(l, 0);
    freq[320] = 1;
    m13::buildCodeLengths(freq, len);
    EXPECT_EQ(len[320], 1);  // must still be sendable
    // Fibonacci counts would make a code deeper than the length code can carry
    uint32_t a = 1, b = 1;
    for (int s = 0; s < 45; ++s) {
        freq[static_cast<size_t>(s)] = a;
        uint32_t c = a + b;
        a = b;
        b = c > 2000000000u ? 2000000000u : c;
    }
    m13::buildCodeLengths(freq, len);
    int deepest = 0;
    for (uint8_t l : len) deepest = std::max<int>(deepest, l);
    EXPECT_LE(deepest, m13::kMaxCodeLength);
    EXPECT_LE(m13::kraftSum(len), uint64_t{1} << m13::kMaxCodeLength);
}

// ---- Round trips -----------------------------------------------------------------

TEST(Method13RoundTrip, FixtureInputsAndShortDataDecodeToTheOriginal)
{
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const char* name : {"hamlet.txt", "binary.bin", "random.bin", "zeros.bin", "small.txt", "rle.bin", "packed.bin"})
        inputs.emplace_back(name, fixture(name));
    inputs.emplace_back("empty", Bytes{});
    inputs.emplace_back("one byte", Bytes{'x'});
    inputs.emplace_back("two bytes", Bytes{'x', 'y'});
    inputs.emplace_back("three equal", Bytes{7, 7, 7});
    inputs.emplace_back("four equal", Bytes{7, 7, 7, 7});
    inputs.emplace_back("run of 40000", Bytes(40000, 'a'));
    Bytes periodic;
    for (int i = 0; i < 200000; ++i) periodic.push_back(static_cast<uint8_t>((i * 7) % 251 ^ (i >> 12)));
    inputs.emplace_back("periodic", periodic);
    for (const auto& [name, data] : inputs) {
        SCOPED_TRACE(name);
        Compressed c = compressBytes(data);
        EXPECT_EQ(c.stream.size(), c.reportedLength);
        EXPECT_EQ((c.stream.size() - 1) % 4, 0u) << "bit stream rounded to 32 bits";
        Bytes back;
        // Ok with an unknown length means the decoder met the end symbol
        ASSERT_EQ(decodeBytes(c.stream, &back), CodecResult::Ok);
        EXPECT_EQ(back, data);
        ASSERT_EQ(decodeBytes(c.stream, &back, data.size()), CodecResult::Ok);
    }
}

// The streams the compressor writes are part of what it promises: a faster
// match finder must not change a bit. Sizes and CRC-32s of today's streams.
TEST(Method13RoundTrip, StreamsStayByteForByteTheSame)
{
    struct Case {
        const char* name;
        size_t size;
        uint32_t crc;
    };
    const Case cases[] = {
        {"hamlet.txt", 81861, 0x6dbbc03bu},
        {"binary.bin", 60977, 0xe1eecea7u},
        {"random.bin", 5041, 0x54da528du},
        {"zeros.bin", 21, 0xeddd0a85u},
        {"small.txt", 21, 0xc55048e0u},
        {"rle.bin", 1525, 0x5b8fa3cfu},
        {"packed.bin", 2089, 0x778c5b91u},
        {"text", 110053, 0xa71139d0u},
        {"binary", 134729, 0x47ae979du},
        {"mixed", 317325, 0x81026fd1u},
        {"shared prefixes", 70937, 0x2733bc61u},
        {"runs", 3085, 0x9bdbe2a3u},
        {"repeated block", 5069, 0xa46bf225u},
    };
    Bytes period = dftest::generate(dftest::Kind::Random, 5000, 8);
    Bytes repeated;
    while (repeated.size() < 200000) repeated.insert(repeated.end(), period.begin(), period.end());
    auto input = [&](const std::string& name) -> Bytes {
        using dftest::Kind;
        if (name == "text") return dftest::generate(Kind::Text, 300000, 3);
        if (name == "binary") return dftest::generate(Kind::Binary, 300000, 4);
        if (name == "mixed") return dftest::generate(Kind::Mixed, 700000, 5);
        if (name == "shared prefixes") return dftest::generate(Kind::SharedPrefixes, 300000, 6);
        if (name == "runs") return dftest::generate(Kind::Runs, 300000, 7);
        if (name == "repeated block") return repeated;
        return fixture(name);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = compressBytes(input(c.name)).stream;
        EXPECT_EQ(stream.size(), c.size);
        EXPECT_EQ(dftest::crc32(stream), c.crc);
    }
}

TEST(Method13RoundTrip, CompressesTypicalDataWell)
{
    EXPECT_LT(compressBytes(fixture("hamlet.txt")).stream.size(), 204908u * 40 / 100);
    EXPECT_LT(compressBytes(fixture("zeros.bin")).stream.size(), 200u);
}

TEST(Method13RoundTrip, SpilledTokensGiveTheSameStream)
{
    Bytes data = fixture("hamlet.txt");
    MemoryTokenStore store;
    Compressed spilled = compressBytes(data, &store);
    EXPECT_TRUE(spilled.spilled);
    Compressed inMemory = compressBytes(data);
    EXPECT_EQ(spilled.stream, inMemory.stream);
    Compressed small = compressBytes(fixture("small.txt"), &store);
    EXPECT_FALSE(small.spilled);
}

// Hands out its data a few bytes at a time.
class TrickleSource final : public ByteSource {
public:
    TrickleSource(const Bytes& d, size_t step) : d_(d), step_(step) {}
    size_t read(uint8_t* dst, size_t max) override
    {
        size_t n = std::min({max, step_, d_.size() - pos_});
        std::copy_n(d_.begin() + static_cast<ptrdiff_t>(pos_), n, dst);
        pos_ += n;
        return n;
    }

private:
    const Bytes& d_;
    size_t step_, pos_ = 0;
};

TEST(Method13RoundTrip, InputInOddPiecesGivesTheSameResults)
{
    Bytes data = fixture("binary.bin");
    Compressed whole = compressBytes(data);
    for (size_t step : {1u, 7u, 4093u}) {
        TrickleSource src(data, step);
        VectorSink sink;
        Method13Encoder enc;
        ASSERT_EQ(enc.compress(src, sink), CodecResult::Ok);
        EXPECT_EQ(sink.out, whole.stream);
        TrickleSource in(whole.stream, step);
        VectorSink out;
        Method13Decoder dec;
        ASSERT_EQ(dec.decode(in, out, data.size()), CodecResult::Ok);
        EXPECT_EQ(out.out, data);
    }
}

TEST(Method13RoundTrip, TwoEncodersOnTwoThreads)
{
    Bytes a = fixture("hamlet.txt"), b = fixture("binary.bin");
    Bytes expectA = compressBytes(a).stream, expectB = compressBytes(b).stream;
    for (int round = 0; round < 2; ++round) {
        Bytes gotA, gotB;
        std::thread t1([&] { gotA = compressBytes(a).stream; });
        std::thread t2([&] { gotB = compressBytes(b).stream; });
        t1.join();
        t2.join();
        EXPECT_EQ(gotA, expectA);
        EXPECT_EQ(gotB, expectB);
    }
}

// ---- Table choice -----------------------------------------------------------------

TEST(Method13Choice, ShortTextTakesSetFiveAndShortBinarySetFour)
{
    Bytes text = textOf("Dear team,\r\nthe quarterly figures are attached. Please read them before "
                        "Thursday's meeting and send your remarks to the list.\r\nRegards,\r\nMara\r\n");
    Compressed t = compressBytes(text);
    EXPECT_EQ(t.first, 0x50);
    EXPECT_EQ(t.choice, m13::TableChoice::Predefined);
    Bytes back;
    ASSERT_EQ(decodeBytes(t.stream, &back), CodecResult::Ok);
    EXPECT_EQ(back, text);

    Bytes binary;
    for (int i = 0; i < 600; ++i) binary.push_back(static_cast<uint8_t>(i % 3 == 0 ? 0 : (i * 37) & 0xFF));
    Compressed b = compressBytes(binary);
    EXPECT_EQ(b.first, 0x40);
    ASSERT_EQ(decodeBytes(b.stream, &back), CodecResult::Ok);
    EXPECT_EQ(back, binary);
}

TEST(Method13Choice, LargerDataCarryTheirOwnTables)
{
    Compressed two = compressBytes(fixture("hamlet.txt"));
    EXPECT_EQ(two.first >> 4, 0);
    EXPECT_EQ(two.choice, m13::TableChoice::TwoTables);
    EXPECT_EQ(two.first & 8, 0);

    // a long stream of few symbols after literals and matches alike: one table serves both
    Bytes few;
    for (int i = 0; i < 3000; ++i) few.push_back(static_cast<uint8_t>("ab"[(i * 2654435761u >> 7) & 1]));
    Compressed shared = compressBytes(few);
    EXPECT_EQ(shared.first >> 4, 0);
    EXPECT_EQ(shared.choice, m13::TableChoice::SharedTable);
    EXPECT_EQ(shared.first & 8, 8);
    Bytes back;
    ASSERT_EQ(decodeBytes(shared.stream, &back), CodecResult::Ok);
    EXPECT_EQ(back, few);
}

TEST(Method13Choice, TransmittedLengthsUseTheRunSymbols)
{
    Compressed c = compressBytes(fixture("hamlet.txt"));
    ASSERT_EQ(c.first >> 4, 0);
    TestBitReader r(c.stream, 1);
    std::vector<int> used(37, 0);
    size_t total = 321 * 2 + (c.first & 7) + 10;
    size_t got = 0;
    while (got < total) {
        int s = r.lengthSymbol();
        ++used[s];
        if (s == 34) got += 1 + r.bits(1);
        else if (s == 35) got += 3 + r.bits(3);
        else if (s == 36) got += 11 + r.bits(6);
        else ++got;
    }
    EXPECT_EQ(got, total) << "no run crosses the end of the tables";
    for (int s = 32; s <= 36; ++s) EXPECT_GT(used[s], 0) << "symbol " << s;
}

// ---- Hand-made streams -------------------------------------------------------------

TEST(Method13Decode, EachPredefinedSetDecodes)
{
    const std::string text = "abracadabra, abracadabra!";
    std::vector<Token> tokens;
    for (char ch : std::string("abracad")) tokens.push_back({static_cast<uint8_t>(ch)});
    tokens.push_back({-1, 4, 7});   // abra
    tokens.push_back({','});
    tokens.push_back({' '});
    tokens.push_back({-1, 11, 13});  // abracadabra
    tokens.push_back({'!'});
    for (int set = 1; set <= 5; ++set) {
        SCOPED_TRACE(set);
        const auto& p = m13::predefinedSet(set);
        Bytes stream = buildStream(static_cast<uint8_t>(set << 4), p.first, p.second, p.distance, tokens, false);
        Bytes back;
        ASSERT_EQ(decodeBytes(stream, &back, text.size()), CodecResult::Ok);
        EXPECT_EQ(back, textOf(text));
    }
}

TEST(Method13Decode, OverlappingCopiesOfEveryShortPeriod)
{
    const auto& p = m13::predefinedSet(3);
    for (uint32_t d = 1; d <= 17; ++d) {
        SCOPED_TRACE(d);
        std::vector<Token> tokens;
        Bytes expect;
        for (uint32_t k = 0; k < d; ++k) {
            tokens.push_back({static_cast<int>('a' + k)});
            expect.push_back(static_cast<uint8_t>('a' + k));
        }
        for (uint32_t len : {3u, 9u, 64u, 1000u}) {
            tokens.push_back({-1, len, d});
            for (uint32_t k = 0; k < len; ++k) expect.push_back(expect[expect.size() - d]);
        }
        Bytes stream = buildStream(0x30, p.first, p.second, p.distance, tokens, false);
        Bytes back;
        ASSERT_EQ(decodeBytes(stream, &back, expect.size()), CodecResult::Ok);
        EXPECT_EQ(back, expect);
    }
}

TEST(Method13Decode, SeventeenDistanceCodesReachBack65536Bytes)
{
    Bytes data = tvtest::randomBytes(65536, 5);
    std::vector<Token> tokens;
    for (uint8_t b : data) tokens.push_back({b});
    tokens.push_back({-1, 32832, 65536});  // the longest length, the farthest distance
    tokens.push_back({-1, 1000, 65536});
    std::vector<uint8_t> lit(321, 9), dist(17, 5);
    // 256 literals at 9 bits, 65 other symbols at 10: an incomplete code, which decoders accept
    for (size_t s = 256; s < 321; ++s) lit[s] = 10;
    Bytes stream = buildStream(7, lit, lit, dist, tokens, true);
    Bytes back;
    ASSERT_EQ(decodeBytes(stream, &back), CodecResult::Ok);
    ASSERT_EQ(back.size(), 65536u + 32832 + 1000);
    Bytes expect = data;
    for (uint32_t k = 0; k < 32832 + 1000; ++k) expect.push_back(expect[expect.size() - 65536]);
    EXPECT_EQ(back, expect);
}

// Codes of 1 to 20 bits in all three tables, every length form and every
// distance symbol, in a stream long enough for the fast loop: long codes
// hand symbols to the slow path and back, after literals and after matches.
TEST(Method13Decode, CodesOfEveryLengthInEveryTable)
{
    std::vector<uint8_t> first(321), second(321), dist(17);
    for (size_t s = 0; s < 321; ++s) {
        first[s] = static_cast<uint8_t>(8 + s % 13);
        second[s] = static_cast<uint8_t>(8 + s * 7 % 13);
    }
    for (size_t k = 0; k < 16; ++k) dist[k] = static_cast<uint8_t>(16 - k);
    dist[16] = 16;
    // the most bits one match can take: a length code of 12 bits with 15
    // extra bits, a distance code of 10 bits with 15 extra bits
    first[m13::kLongLen15] = second[m13::kLongLen15] = 12;
    std::swap(dist[6], dist[16]);
    std::mt19937 rng(77);
    std::vector<Token> tokens;
    Bytes expect;
    while (expect.size() < 400000) {
        if (expect.empty() || rng() % 8 < 5) {
            const int b = static_cast<int>(rng() % 256);
            tokens.push_back({b});
            expect.push_back(static_cast<uint8_t>(b));
            continue;
        }
        const uint32_t pick = rng() % 64;
        const uint32_t length = pick < 61 ? 3 + rng() % 62 : pick < 63 ? 65 + rng() % 1024 : 1089 + rng() % 4000;
        const uint32_t sym = rng() % 17;
        const uint32_t base = m13::distanceBase(static_cast<int>(sym));
        const uint32_t reach = static_cast<uint32_t>(std::min<size_t>(expect.size(), m13::kHistory));
        if (base > reach) continue;
        const uint32_t span = std::min(1u << m13::distanceExtraBits(static_cast<int>(sym)), reach - base + 1);
        const uint32_t distance = base + rng() % span;
        tokens.push_back({-1, length, distance});
        for (uint32_t k = 0; k < length; ++k) expect.push_back(expect[expect.size() - distance]);
    }
    for (uint8_t firstByte : {uint8_t{7}, uint8_t{8 | 7}}) {
        SCOPED_TRACE(int(firstByte));
        Bytes stream = buildStream(firstByte, first, firstByte & 8 ? first : second, dist, tokens, true);
        Bytes back;
        ASSERT_EQ(decodeBytes(stream, &back, expect.size()), CodecResult::Ok);
        EXPECT_TRUE(back == expect);
    }
}

TEST(Method13Decode, MalformedStreamsEndWithAnError)
{
    const auto& p5 = m13::predefinedSet(5);
    std::vector<uint8_t> lit(321, 9), dist(10, 4);
    for (size_t s = 256; s < 321; ++s) lit[s] = 10;
    std::vector<uint8_t> overfull(321, 1);
    struct Case { const char* what; Bytes stream; uint64_t length; };
    std::vector<Case> cases = {
        {"empty input", {}, Method13Decoder::kUnknownLength},
        {"set 6", {0x60, 0, 0, 0, 0}, Method13Decoder::kUnknownLength},
        {"set 15", {0xF0, 0, 0, 0, 0}, Method13Decoder::kUnknownLength},
        {"distance before the start",
         buildStream(0x50, p5.first, p5.second, p5.distance, {{'a'}, {-1, 3, 2}}, false), 4},
        {"match right at the start", buildStream(0x50, p5.first, p5.second, p5.distance, {{-1, 3, 1}}, false), 3},
        {"over-subscribed literal table", buildStream(0, overfull, overfull, dist, {{'a'}}, true), 1},
        {"more output than the entry holds", buildStream(0x50, p5.first, p5.second, p5.distance, {{'a'}, {'b'}}, false), 1},
        {"less output than the entry holds", buildStream(0x50, p5.first, p5.second, p5.distance, {{'a'}}, false), 2},
        {"length minus one below zero", {0x00, 0x02 /* symbol 33 = bits 0,1 */, 0, 0, 0}, Method13Decoder::kUnknownLength},
    };
    // a repeat that runs past the distance table: lengths given symbol by symbol, then a long run
    {
        TestBitWriter w;
        w.bytes.push_back(0);
        TestBitWriter bits;
        for (int i = 0; i < 321 * 2 + 5; ++i) bits.put(m13::kLengthCode[8].code, m13::kLengthCode[8].length);
        bits.put(m13::kLengthCode[36].code, m13::kLengthCode[36].length);
        bits.put(63, 6);
        Bytes s = w.bytes;
        s.insert(s.end(), bits.bytes.begin(), bits.bytes.end());
        cases.push_back({"run past the table", s, Method13Decoder::kUnknownLength});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes back;
        EXPECT_EQ(decodeBytes(c.stream, &back, c.length), CodecResult::InvalidData);
    }
}

// Long streams are decoded mostly by the decoder's fast loop: it must keep the
// same checks as the symbol-by-symbol path.
TEST(Method13Decode, LongStreamsCheckTheDeclaredLengthAndTheDistances)
{
    const Bytes data = fixture("hamlet.txt");
    const Compressed c = compressBytes(data);
    for (uint64_t wrong : {data.size() - 1, data.size() - 3, data.size() - 1000, data.size() - 40000,
                           data.size() / 2, data.size() + 1, data.size() + 70000}) {
        Bytes back;
        EXPECT_EQ(decodeBytes(c.stream, &back, wrong), CodecResult::InvalidData) << "declared " << wrong;
    }

    // a match after 300 literals, followed by enough input for the fast loop
    const auto& p5 = m13::predefinedSet(5);
    auto stream = [&](uint32_t distance) {
        std::vector<Token> tokens;
        for (int i = 0; i < 300; ++i) tokens.push_back({'a' + i % 26});
        tokens.push_back({-1, 10, distance});
        for (int i = 0; i < 300; ++i) tokens.push_back({'a' + i % 26});
        return buildStream(0x50, p5.first, p5.second, p5.distance, tokens, false);
    };
    Bytes back;
    EXPECT_EQ(decodeBytes(stream(300), &back, 610), CodecResult::Ok);
    EXPECT_EQ(decodeBytes(stream(301), &back, 610), CodecResult::InvalidData);
    EXPECT_EQ(decodeBytes(stream(301), &back), CodecResult::InvalidData);
}

TEST(Method13Decode, EveryTruncationIsAnError)
{
    Compressed c = compressBytes(fixture("packed.bin"));
    Bytes hamlet = fixture("hamlet.txt");
    hamlet.resize(30000);
    Compressed big = compressBytes(hamlet);
    for (const Compressed* s : {&c, &big}) {
        const size_t step = s->stream.size() > 5000 ? 97 : 1;
        // the last 4 bytes may be padding only; anything shorter loses real bits
        for (size_t cut = 0; cut + 4 < s->stream.size(); cut += step) {
            Bytes part(s->stream.begin(), s->stream.begin() + static_cast<ptrdiff_t>(cut));
            Bytes back;
            ASSERT_NE(decodeBytes(part, &back), CodecResult::Ok) << "cut at " << cut;
        }
    }
}

TEST(Method13Decode, RandomBytesNeverCrash)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        Bytes junk = tvtest::randomBytes(64 + seed * 7, seed);
        junk[0] = static_cast<uint8_t>(seed % 6 << 4 | (seed & 15));
        Bytes back;
        decodeBytes(junk, &back, 1 << 20);
    }
}

// Output built in the sink's own block: loans too small to take, loans that
// fill up part way (the rest comes through write), exact and roomy ones, with
// the length known and not; a declared length the stream does not keep, and a
// sink that refuses what was built.
TEST(Method13Decode, OutputBuiltInALentBlock)
{
    const Bytes text = fixture("hamlet.txt");
    Bytes data;
    while (data.size() < 400000) data.insert(data.end(), text.begin(), text.end());
    for (size_t i = 0; i < data.size(); i += 997) data[i] = static_cast<uint8_t>(i >> 3);
    const Compressed c = compressBytes(data);
    const size_t size = data.size();
    struct Loan {
        size_t capacity, lent;
    };
    const Loan loans[] = {{size, 60000}, {size, 140000}, {size, size - 1}, {size, size}, {size + 70000, SIZE_MAX}};
    for (uint64_t length : {uint64_t{size}, Method13Decoder::kUnknownLength}) {
        for (const Loan& loan : loans) {
            SCOPED_TRACE(std::to_string(loan.lent) + " lent of " + std::to_string(loan.capacity) +
                         (length == size ? ", length known" : ""));
            Method13Decoder dec;
            MemorySource in(c.stream);
            tvtest::LendingSink out(loan.capacity, loan.lent);
            ASSERT_EQ(dec.decode(in, out, length), CodecResult::Ok);
            EXPECT_EQ(out.loans, 1);
            EXPECT_TRUE(out.output() == data);
            EXPECT_EQ(dec.produced(), size);
        }
    }
    Method13Decoder dec;
    for (uint64_t wrong : {uint64_t{size - 1}, uint64_t{size + 1}}) {
        MemorySource in(c.stream);
        tvtest::LendingSink out(size + 70000);
        EXPECT_EQ(dec.decode(in, out, wrong), CodecResult::InvalidData) << "declared " << wrong;
    }
    MemorySource in(c.stream);
    tvtest::LendingSink refusing(size, 200000, true);
    EXPECT_EQ(dec.decode(in, refusing, size), CodecResult::WriteError);
}

TEST(Method13Decode, RefusingSinkStopsTheDecoder)
{
    Bytes data = fixture("hamlet.txt");
    Compressed c = compressBytes(data);
    MemorySource src(c.stream);
    VectorSink small(100000);
    Method13Decoder dec;
    EXPECT_EQ(dec.decode(src, small, data.size()), CodecResult::WriteError);
}

}  // namespace
