// The Arc decompressors on their own: the Arc archives among the fixtures
// (made by arc 5.21 and by old-method writers), hand-made streams that follow
// the published schemes, and damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <cctype>
#include <string>
#include <vector>

#include "decode/arc_codecs.h"
#include "core/crc.h"
#include "decode/arc_header.h"
#include "arc_test_archive.h"
#include "test_support.h"

using namespace torvik;
using tvtest::Bytes;

namespace {

// One entry as read from an archive: its parsed header and the compressed bytes that follow it.
struct RawEntry {
    ArcEntryHeader header;
    Bytes data;
};

// Just enough header walking to reach each entry's data.
std::vector<RawEntry> walkArchive(const Bytes& archive)
{
    std::vector<RawEntry> entries;
    size_t pos = 0;
    // The walk stops at the end marker (the marker followed by method 0), at any byte that is not
    // the marker, or when fewer than two bytes are left.
    while (pos + 2 <= archive.size() && archive[pos] == kArcMarker && archive[pos + 1] != 0) {
        int method = archive[pos + 1];
        size_t fields = arcFieldsLength(method);
        // A header cut short ends the walk rather than letting it read past the buffer.
        if (pos + 2 + fields > archive.size()) break;
        RawEntry e;
        parseArcFields(method, archive.data() + pos + 2, &e.header);
        pos += 2 + fields;
        // Data is clipped to what remains, so a truncated archive gives a short last entry instead
        // of an out-of-range copy.
        size_t n = std::min<size_t>(e.header.compressedSize, archive.size() - pos);
        e.data.assign(archive.begin() + long(pos), archive.begin() + long(pos + n));
        pos += n;
        entries.push_back(std::move(e));
    }
    return entries;
}

CodecResult decodeWith(int method, const Bytes& data, Bytes* out, uint64_t outputLimit = UINT64_MAX)
{
    auto d = makeArcDecompressor(method);
    // An unknown method counts as invalid data, so it fails the same assertion as a bad stream.
    if (!d) return CodecResult::InvalidData;
    MemorySource src(data);
    VectorSink sink;
    CodecResult r = d->decode(src, sink, outputLimit);
    *out = std::move(sink.out);
    return r;
}

// The CRC-16 that Arc headers store, used to check decoded data against header.crc.
uint16_t crc16(const Bytes& b) { return uint16_t(CrcEngine::crc16().of(b.data(), b.size())); }

std::string lower(std::string s)
{
    // The unsigned char cast keeps tolower defined for bytes above 127; input fixtures are looked
    // up by the lower-cased header name.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

class ArcFixtureCodecs : public ::testing::TestWithParam<const char*> {};

TEST_P(ArcFixtureCodecs, EveryEntryDecodesToItsInput)
{
    Bytes archive = tvtest::readFile(tvtest::fixturePath(std::string("arc/") + GetParam()));
    ASSERT_FALSE(archive.empty());
    auto entries = walkArchive(archive);
    ASSERT_FALSE(entries.empty());
    for (const auto& e : entries) {
        SCOPED_TRACE(e.header.name + " method " + std::to_string(e.header.method));
        Bytes out;
        // The header's uncompressed size is passed as the output limit, so decoding is not allowed
        // to run past the expected size.
        ASSERT_EQ(decodeWith(e.header.method, e.data, &out, e.header.uncompressedSize), CodecResult::Ok);
        Bytes expected = tvtest::readFile(tvtest::fixturePath("inputs/" + lower(e.header.name)));
        EXPECT_EQ(out.size(), e.header.uncompressedSize);
        EXPECT_EQ(crc16(out), e.header.crc);
        // The size and CRC checks come first because they give a more precise failure than the
        // byte comparison alone.
        EXPECT_TRUE(out == expected);
    }
}

INSTANTIATE_TEST_SUITE_P(All, ArcFixtureCodecs,
                         ::testing::Values("stored.arc", "packed.arc", "crunch.arc", "squash.arc", "method1.arc",
                                           "method5.arc", "method6.arc", "method7.arc"),
                         [](const auto& info) {
                             std::string n = info.param;
                             // The test name is the file name before its dot, e.g. crunch.arc runs
                             // as the case named crunch.
                             return n.substr(0, n.find('.'));
                         });

// ---- Streams from the test writers, which follow the published descriptions ----

namespace {

Bytes textOf(size_t n)
{
    // Ten words drawn by a fixed-seed linear congruential generator, so the text is the same on
    // every run and full of repeats.
    static const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog\r\n", "and ", "runs "};
    Bytes b;
    uint32_t x = 7;
    while (b.size() < n) {
        x = x * 1103515245u + 12345u;
        const char* w = words[(x >> 16) % 10];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    // The last word is cut so the length is exactly n.
    b.resize(n);
    return b;
}

Bytes runsOf(size_t n)
{
    Bytes b;
    uint32_t x = 3;
    while (b.size() < n) {
        x = x * 1103515245u + 12345u;
        // Bit 20 decides whether a run is of 0x90, the run-length marker seen in the hand-written
        // cases, or of the generator's top byte; each run is 1 to 700 bytes long.
        uint8_t c = (x >> 20) & 1 ? 0x90 : uint8_t(x >> 24);
        b.insert(b.end(), 1 + (x >> 8) % 700, c);
    }
    b.resize(n);
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

}  // namespace

TEST(ArcCodecs, TestWriterStreamsDecodeForEveryMethod)
{
    const std::vector<std::pair<std::string, Bytes>> inputs = {
        {"empty", {}},
        {"one byte", {0x90}},
        {"text", textOf(30000)},
        {"runs with markers", runsOf(50000)},
        {"random", tvtest::randomBytes(20000, 5)},
        // enough material to fill every table and change character half way
        {"text then random", concat({textOf(200000), tvtest::randomBytes(150000, 9), textOf(100000)})},
    };
    for (int method : {1, 2, 3, 5, 6, 7, 8, 9}) {
        for (const auto& [label, input] : inputs) {
            if (input.empty() && method >= 5 && method <= 7) continue;  // no empty stream exists
            for (size_t clearAfter : {size_t(0), size_t(5000)}) {
                // Only methods 8 and 9 are run with clearAfter 5000; every other method runs once,
                // with 0.
                if (clearAfter && method < 8) continue;
                SCOPED_TRACE("method " + std::to_string(method) + ", " + label + ", clear after " +
                             std::to_string(clearAfter));
                // Only the entry's data is decoded, so the name plays no part.
                arctest::Entry e = arctest::makeEntry("X", method, input, clearAfter);
                Bytes out;
                ASSERT_EQ(decodeWith(method, e.data, &out), CodecResult::Ok);
                EXPECT_TRUE(out == input);
            }
        }
    }
}

// Small streams written out by hand; the expectations of the packed cases were
// confirmed with arc and nomarch.
TEST(ArcCodecs, HandWrittenStreams)
{
    // Packs each code into bits bits, low bit first, in a zeroed buffer rounded up to whole bytes;
    // e.g. three 9-bit codes take (27 + 7) / 8 = 4 bytes.
    auto lzw = [](int bits, const std::vector<int>& codes) {
        Bytes b((codes.size() * bits + 7) / 8, 0);
        size_t at = 0;
        for (int c : codes)
            for (int k = 0; k < bits; ++k, ++at)
                if (c >> k & 1) b[at >> 3] |= uint8_t(1u << (at & 7));
        return b;
    };
    auto withWidth = [](Bytes b) {
        // Method 8 streams begin with a width byte; 12 is used here, and the next test expects
        // width 13 to be rejected.
        b.insert(b.begin(), 12);
        return b;
    };
    struct Case {
        const char* what;
        int method;
        Bytes data;
        std::string expected;
    };
    const Case cases[] = {
        {"stored", 2, {'h', 'i'}, "hi"},
        {"repeat", 3, {'a', 0x90, 5, 'b'}, "aaaaab"},
        {"literal marker keeps the repeated byte", 3, {'A', 0x90, 0, 0x90, 5}, "A\x90" "AAAA"},
        {"repeat before any byte repeats zero", 3, {0x90, 4, 'A'}, std::string("\0\0\0A", 4)},
        {"marker at the very end", 3, {'a', 0x90}, "a"},
        // tree: node 0 = (A, node 1), node 1 = (B, end); A=0 B=10 end=11, low bits first
        {"squeezed", 4, {2, 0, 0xBE, 0xFF, 1, 0, 0xBD, 0xFF, 0xFF, 0xFE, 0x32}, "ABA"},
        {"squeezed, bits after the end mark ignored", 4, {2, 0, 0xBE, 0xFF, 1, 0, 0xBD, 0xFF, 0xFF, 0xFE, 0xF2, 0xFF}, "ABA"},
        {"squeezed, empty tree", 4, {0, 0}, ""},
        {"squeezed, no data", 4, {}, ""},
        {"crunched 8: new string", 8, withWidth(lzw(9, {'A', 'B', 257})), "ABAB"},
        {"crunched 8: string used as it is made", 8, withWidth(lzw(9, {'A', 257})), "AAA"},
        {"crunched 8: packed runs", 8, withWidth(lzw(9, {'x', 0x90, 4})), "xxxx"},
        {"squashed: new string", 9, lzw(9, {'A', 'B', 257, 258}), "ABABBA"},
        {"squashed: marker not packed", 9, lzw(9, {'x', 0x90, 4}), "x\x90\x04"},
        // 256 nine-bit codes fill 32 whole groups; one byte cannot hold a ten-bit code
        {"squashed: a last group too short for a code", 9, concat({lzw(9, std::vector<int>(256, 'A')), {0x41}}),
         std::string(256, 'A')},
        {"squashed: clear then a fresh byte", 9, concat({lzw(9, {'A', 'B', 257, 'C', 'D', 'E', 'F', 256}), lzw(9, {'Z', 'Z', 257})}), "ABABCDEFZZZZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        // Ok is asserted before the comparison, so a failing stream is reported under its case
        // name from SCOPED_TRACE.
        ASSERT_EQ(decodeWith(c.method, c.data, &out), CodecResult::Ok);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
    }
}

TEST(ArcCodecs, CorruptStreamsEndWithInvalidData)
{
    // The same low-bit-first packer as in HandWrittenStreams.
    auto lzw = [](int bits, const std::vector<int>& codes) {
        Bytes b((codes.size() * bits + 7) / 8, 0);
        size_t at = 0;
        for (int c : codes)
            for (int k = 0; k < bits; ++k, ++at)
                if (c >> k & 1) b[at >> 3] |= uint8_t(1u << (at & 7));
        return b;
    };
    // methods 5 to 7: a first code that is not one of the 256 starting strings,
    // and an unknown code other than the slot of the string about to be made
    using Crunch = ArcCrunchedDecoder;
    auto table = std::make_unique<Crunch::Table>();
    Crunch::resetTable(table.get(), Crunch::Hash::Original);
    // slotA will hold the starting string 'A' (no predecessor), and spare the first slot that the
    // fresh table leaves empty.
    int slotA = -1, spare = -1;
    for (int i = 0; i < Crunch::kTableSize; ++i) {
        if (table->used[i] && table->pred[i] == Crunch::kNoPredecessor && table->last[i] == 'A') slotA = i;
        if (!table->used[i] && spare < 0) spare = i;
    }
    // Adding "AA" fills the slot that the decoder itself fills after reading A; otherSpare is then
    // a free slot different from it, so a code naming it is truly unknown.
    int nextSlot = Crunch::addString(table.get(), Crunch::Hash::Original, uint16_t(slotA), 'A');
    int otherSpare = -1;
    for (int i = 0; i < Crunch::kTableSize && otherSpare < 0; ++i)
        if (!table->used[i]) otherSpare = i;
    ASSERT_TRUE(slotA >= 0 && spare >= 0 && otherSpare >= 0 && otherSpare != nextSlot);
    auto twelve = [](int a, int b) {
        // Packs two 12-bit codes, high bits first, into three bytes; e.g. 0x123 and 0x456 give 12
        // 34 56.
        return Bytes{uint8_t(a >> 4), uint8_t(((a & 15) << 4) | (b >> 8)), uint8_t(b)};
    };
    struct Case {
        const char* what;
        int method;
        Bytes data;
    };
    std::vector<Case> cases = {
        {"crunched 5: first code not a starting string", 5, {uint8_t(spare >> 4), uint8_t((spare & 15) << 4)}},
        {"crunched 5: unknown code", 5, twelve(slotA, otherSpare)},
        {"squeezed: too many nodes", 4, {0x01, 0x02, 0, 0, 0, 0}},
        {"squeezed: node count cut short", 4, {2}},
        {"squeezed: tree cut short", 4, {2, 0, 0xBE, 0xFF, 1}},
        {"squeezed: child beyond the tree", 4, {1, 0, 5, 0, 0xFF, 0xFE, 0}},
        {"squeezed: leaf beyond the end mark", 4, {1, 0, 0x00, 0xF0, 0xFF, 0xFE, 0}},
        {"crunched 8: other width", 8, concat({{13}, lzw(9, {'A'})})},
        {"crunched 8: first code not a byte", 8, concat({{12}, lzw(9, {300})})},
        {"crunched 8: code beyond the next free", 8, concat({{12}, lzw(9, {'A', 'B', 300})})},
        {"squashed: clear as first code", 9, lzw(9, {256})},
        {"squashed: string after a clear", 9, concat({lzw(9, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 256}), lzw(9, {258})})},
        {"squashed: code beyond the next free", 9, lzw(9, {'A', 258})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        // Each case must end in InvalidData rather than Ok; whatever output was produced is
        // ignored.
        EXPECT_EQ(decodeWith(c.method, c.data, &out), CodecResult::InvalidData);
    }
}

// The crunched table's shortcuts must place every string where the plain walk
// (chain to its end, then slot by slot from 101 on) places it, for either hash
// and for keys chosen to collide.
TEST(ArcCodecs, CrunchedSlotsMatchThePlainWalk)
{
    using Crunch = ArcCrunchedDecoder;
    // Slot indices wrap by masking with kTableSize - 1.
    constexpr int kMask = Crunch::kTableSize - 1;
    struct Plain {
        uint16_t next[Crunch::kTableSize] = {};
        bool used[Crunch::kTableSize] = {};
        int count = 0;
        // Reference placement: a free home slot is taken at once. Otherwise the walk follows the
        // chain to its end, probes slot by slot from 101 slots further on, and links the slot it
        // finds to the chain. It returns -1 once the table is full.
        int add(int home)
        {
            if (count >= Crunch::kTableSize) return -1;
            int slot = home;
            if (used[slot]) {
                while (next[slot] != 0) slot = next[slot];
                int free = (slot + 101) & kMask;
                while (used[free]) free = (free + 1) & kMask;
                next[slot] = uint16_t(free);
                slot = free;
            }
            used[slot] = true;
            next[slot] = 0;
            ++count;
            return slot;
        }
    };
    // Runs addString on a table where every slot is free and chainEnd and freeFrom point at the
    // slot itself, so the returned slot is the plain hash slot.
    auto home = [](Crunch::Hash hash, uint16_t pred, uint8_t c) {
        // the same string in an empty table lands on its hash slot
        auto empty = std::make_unique<Crunch::Table>();
        std::memset(empty.get(), 0, sizeof *empty);
        for (int s = 0; s < Crunch::kTableSize; ++s) empty->chainEnd[s] = empty->freeFrom[s] = uint16_t(s);
        return Crunch::addString(empty.get(), hash, pred, c);
    };
    for (Crunch::Hash hash : {Crunch::Hash::Original, Crunch::Hash::Newer}) {
        for (int pattern = 0; pattern < 2; ++pattern) {
            SCOPED_TRACE(std::string(hash == Crunch::Hash::Original ? "original" : "newer") +
                         (pattern ? ", colliding sums" : ", spread keys"));
            auto table = std::make_unique<Crunch::Table>();
            Crunch::resetTable(table.get(), hash);
            Plain plain;
            // Both tables start with the 256 one-byte strings, placed by the same rule.
            for (int c = 0; c < 256; ++c) plain.add(home(hash, Crunch::kNoPredecessor, uint8_t(c)));
            uint32_t seed = 12345;
            // kTableSize further strings are more than the table can hold, so the last adds also
            // check that both sides report a full table alike.
            for (int i = 0; i < Crunch::kTableSize; ++i) {
                seed = seed * 1103515245u + 12345u;
                const uint8_t c = uint8_t(seed >> 16);
                // colliding: pred + c is always 0x1234
                const uint16_t pred = pattern ? uint16_t(0x1234 - c) : uint16_t(seed >> 20 & kMask);
                const int expected = plain.add(home(hash, pred, c));
                // The test stops at the first mismatch and reports the string's index, since every
                // later slot depends on this one.
                ASSERT_EQ(Crunch::addString(table.get(), hash, pred, c), expected) << "string " << i;
            }
        }
    }
}
