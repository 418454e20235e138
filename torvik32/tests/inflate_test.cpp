// Inflating small deflate streams written bit by bit: the block kinds, and a
// table of malformed streams that must end in InvalidData.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lending_sink.h"
#include "support/test_support.h"
#include "zip/inflate.h"

namespace {

using tvtest::Bytes;
using namespace torvik;

class Bits {
public:
    Bits& put(uint32_t value, unsigned count)  // lowest bit first
    {
        for (unsigned i = 0; i < count; ++i) {
            if (used_ == 0) out.push_back(0);
            out.back() |= uint8_t(((value >> i) & 1) << used_);
            used_ = (used_ + 1) & 7;
        }
        return *this;
    }
    Bits& code(uint32_t c, unsigned length)  // Huffman codes: highest bit first
    {
        for (unsigned i = length; i-- > 0;) put((c >> i) & 1, 1);
        return *this;
    }
    Bits& align()
    {
        used_ = 0;
        return *this;
    }
    Bits& bytes(const Bytes& b)
    {
        align();
        out.insert(out.end(), b.begin(), b.end());
        return *this;
    }
    Bytes out;

private:
    unsigned used_ = 0;
};

// Canonical codes for a list of lengths (0: no code).
std::vector<uint32_t> canonical(const std::vector<uint8_t>& lengths)
{
    unsigned count[16] = {};
    for (uint8_t l : lengths) ++count[l];
    count[0] = 0;
    uint32_t next[16] = {}, code = 0;
    for (int len = 1; len < 16; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

// Fixed-code symbols.
void fixedLiteral(Bits& b, unsigned s)
{
    if (s < 144) b.code(0x30 + s, 8);
    else if (s < 256) b.code(0x190 + s - 144, 9);
    else if (s < 280) b.code(s - 256, 7);
    else b.code(0xC0 + s - 280, 8);
}
void fixedMatch(Bits& b, unsigned lengthSymbol, unsigned distanceCode)
{
    fixedLiteral(b, lengthSymbol);
    b.code(distanceCode, 5);
}

// A dynamic block header. The code-length code gives 4 bits to lengths 0-12
// and 5 bits to 13-18 (complete) unless a test sets its own.
struct Dynamic {
    std::vector<uint8_t> lit = std::vector<uint8_t>(257, 0);
    std::vector<uint8_t> dist = std::vector<uint8_t>(1, 0);
    std::vector<uint8_t> codeLengths;
    // Ops of the code-length alphabet: a length 0-15, or {16|17|18, extra}.
    std::vector<std::pair<unsigned, unsigned>> ops;  // empty: the lengths above, plainly
    unsigned litCount() const { return unsigned(lit.size()); }
};

void writeDynamic(Bits& b, const Dynamic& d, bool last = true)
{
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<uint8_t> cl = d.codeLengths;
    if (cl.empty()) {
        cl.assign(19, 4);
        for (int s = 13; s < 19; ++s) cl[s] = 5;
    }
    b.put(last, 1).put(2, 2);
    b.put(d.litCount() - 257, 5).put(unsigned(d.dist.size()) - 1, 5).put(19 - 4, 4);
    for (uint8_t s : order) b.put(cl[s], 3);
    auto clCodes = canonical(cl);
    auto ops = d.ops;
    if (ops.empty()) {
        for (uint8_t l : d.lit) ops.push_back({l, 0});
        for (uint8_t l : d.dist) ops.push_back({l, 0});
    }
    for (auto [symbol, extra] : ops) {
        b.code(clCodes[symbol], cl[symbol]);
        if (symbol == 16) b.put(extra, 2);
        if (symbol == 17) b.put(extra, 3);
        if (symbol == 18) b.put(extra, 7);
    }
}

struct Outcome {
    CodecResult result;
    std::string text;
};

Outcome inflateBytes(const Bytes& stream, bool lendingSink = false)
{
    Inflater inflater;
    MemorySource in(stream);
    if (lendingSink) {
        tvtest::LendingSink out(1 << 20);
        CodecResult r = inflater.decode(in, out, 0);
        const Bytes b = out.output();
        return {r, std::string(b.begin(), b.end())};
    }
    VectorSink out(1 << 20);
    CodecResult r = inflater.decode(in, out, 0);
    return {r, std::string(out.out.begin(), out.out.end())};
}

TEST(Inflate, StoredFixedAndDynamicBlocks)
{
    Bits b;
    // stored "hi", fixed "ab" + (3, 2) = "ababa", dynamic "aab" with a 1-bit code
    b.put(0, 1).put(0, 2).align().bytes({2, 0, 0xFD, 0xFF, 'h', 'i'});
    b.put(0, 1).put(1, 2);
    fixedLiteral(b, 'a');
    fixedLiteral(b, 'b');
    fixedMatch(b, 257, 1);
    fixedLiteral(b, 256);
    Dynamic d;
    d.lit.assign(257, 0);
    d.lit['a'] = 1;
    d.lit['b'] = 2;
    d.lit[256] = 2;
    writeDynamic(b, d);
    auto codes = canonical(d.lit);
    for (char c : std::string("aab")) b.code(codes[uint8_t(c)], d.lit[uint8_t(c)]);
    b.code(codes[256], 2);
    Outcome o = inflateBytes(b.out);
    EXPECT_EQ(o.result, CodecResult::Ok);
    EXPECT_EQ(o.text, "hiababaaab");
}

TEST(Inflate, SingleDistanceCodeAndNoDistanceCodesAreValid)
{
    // one distance code of one bit, used for distance 1
    Dynamic d;
    d.lit.assign(258, 0);
    d.lit['z'] = 1;
    d.lit[256] = 2;
    d.lit[257] = 2;
    d.dist = {1};
    Bits b;
    writeDynamic(b, d);
    auto codes = canonical(d.lit);
    b.code(codes['z'], 1).code(codes[257], 2).code(0, 1).code(codes[256], 2);
    Outcome o = inflateBytes(b.out);
    EXPECT_EQ(o.result, CodecResult::Ok);
    EXPECT_EQ(o.text, "zzzz");

    // no distance codes at all: literals only
    Dynamic lits;
    lits.lit['q'] = 1;
    lits.lit[256] = 1;
    Bits c;
    writeDynamic(c, lits);
    auto lc = canonical(lits.lit);
    c.code(lc['q'], 1).code(lc['q'], 1).code(lc[256], 1);
    o = inflateBytes(c.out);
    EXPECT_EQ(o.result, CodecResult::Ok);
    EXPECT_EQ(o.text, "qq");
}

// Each case writes one stream that must be refused.
struct BadStream {
    const char* what;
    void (*write)(Bits&);
};

const BadStream kBadStreams[] = {
    {"block type 3", [](Bits& b) { b.put(1, 1).put(3, 2).put(0, 16); }},
    {"stored length check wrong", [](Bits& b) { b.put(1, 1).put(0, 2).bytes({2, 0, 0xFD, 0xFE, 'h', 'i'}); }},
    {"distance before the start",
     [](Bits& b) {
         b.put(1, 1).put(1, 2);
         fixedLiteral(b, 'a');
         fixedMatch(b, 257, 1);  // distance 2 with one byte of history
         fixedLiteral(b, 256);
     }},
    {"match as the first symbol",
     [](Bits& b) {
         b.put(1, 1).put(1, 2);
         fixedMatch(b, 258, 0);
         fixedLiteral(b, 256);
     }},
    {"length symbol 286", [](Bits& b) { b.put(1, 1).put(1, 2); fixedLiteral(b, 'a'); fixedLiteral(b, 286); }},
    {"distance code 30",
     [](Bits& b) {
         b.put(1, 1).put(1, 2);
         fixedLiteral(b, 'a');
         fixedMatch(b, 257, 30);
     }},
    {"code-length code over-subscribed",
     [](Bits& b) {
         Dynamic d;
         d.lit['a'] = 1;
         d.lit[256] = 1;
         d.codeLengths.assign(19, 1);
         writeDynamic(b, d);
     }},
    {"code-length code incomplete",
     [](Bits& b) {
         Dynamic d;
         d.lit.assign(257, 0);
         d.lit[256] = 1;
         d.codeLengths.assign(19, 0);
         d.codeLengths[0] = 2;
         d.codeLengths[1] = 2;
         d.ops.assign(256, {0, 0});
         d.ops.push_back({1, 0});
         d.ops.push_back({0, 0});
         writeDynamic(b, d);
     }},
    {"literal code over-subscribed",
     [](Bits& b) {
         Dynamic d;
         d.lit['a'] = d.lit['b'] = d.lit[256] = 1;
         writeDynamic(b, d);
     }},
    {"literal code incomplete",
     [](Bits& b) {
         Dynamic d;
         d.lit['a'] = 2;
         d.lit[256] = 2;
         writeDynamic(b, d);
         b.code(0, 2).code(1, 2);  // "a", end of block: the header is the only fault
     }},
    {"distance code over-subscribed",
     [](Bits& b) {
         Dynamic d;
         d.lit['a'] = 1;
         d.lit[256] = 1;
         d.dist = {1, 1, 1};
         writeDynamic(b, d);
         b.code(0, 1).code(1, 1);  // "a", end of block: the header is the only fault
     }},
    {"distance code incomplete",
     [](Bits& b) {
         Dynamic d;
         d.lit['a'] = 1;
         d.lit[256] = 1;
         d.dist = {2, 2, 0};
         writeDynamic(b, d);
         b.code(0, 1).code(1, 1);  // "a", end of block: the header is the only fault
     }},
    {"no end-of-block code",
     [](Bits& b) {
         Dynamic d;
         d.lit['a'] = 1;
         d.lit['b'] = 1;
         writeDynamic(b, d);
     }},
    {"repeat with nothing to repeat",
     [](Bits& b) {
         Dynamic d;
         d.ops = {{16, 0}};
         writeDynamic(b, d);
     }},
    {"repeat past the last length",
     [](Bits& b) {
         Dynamic d;
         d.ops = {{18, 127}, {18, 127}, {18, 0}};  // 138 + 138 + 11 > 258
         writeDynamic(b, d);
     }},
    {"287 literal codes",
     [](Bits& b) {
         Dynamic d;
         d.lit.assign(287, 0);
         d.lit['a'] = 1;
         d.lit[256] = 1;
         writeDynamic(b, d);
         b.code(0, 1).code(1, 1);  // "a", end of block: the header is the only fault
     }},
    {"31 distance codes",
     [](Bits& b) {
         Dynamic d;
         d.lit['a'] = 1;
         d.lit[256] = 1;
         d.dist.assign(31, 0);
         writeDynamic(b, d);
         b.code(0, 1).code(1, 1);  // "a", end of block: the header is the only fault
     }},
    {"no final block", [](Bits& b) { b.put(0, 1).put(0, 2).bytes({0, 0, 0xFF, 0xFF}); }},
    {"empty input", [](Bits&) {}},
};

TEST(Inflate, MalformedStreamsAreInvalidData)
{
    for (const BadStream& s : kBadStreams) {
        Bits b;
        s.write(b);
        EXPECT_EQ(inflateBytes(b.out).result, CodecResult::InvalidData) << s.what;
        EXPECT_EQ(inflateBytes(b.out, true).result, CodecResult::InvalidData) << s.what << ", built in place";
    }
}

TEST(Inflate, SinkRefusalStopsDecoding)
{
    Bits b;
    b.put(1, 1).put(0, 2).bytes({3, 0, 0xFC, 0xFF, 'a', 'b', 'c'});
    Inflater inflater;
    MemorySource in(b.out);
    VectorSink tooSmall(2);
    EXPECT_EQ(inflater.decode(in, tooSmall, 0), CodecResult::WriteError);
}

}  // namespace
