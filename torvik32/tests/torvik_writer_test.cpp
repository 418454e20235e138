#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "file/engine_file.h"
#include "own/method13_decoder.h"
#include "own/torvik_format.h"
#include "own/torvik_walk.h"
#include "test_support.h"
#include "torvik32.h"

namespace {

using namespace torvik;
using tvtest::Bytes;

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes fixtureText() { return tvtest::readFile(tvtest::fixturePath("inputs/hamlet.txt")); }

// ---- Hand-made archives for the walk -------------------------------------------

struct Rec {
    char kind;  // 'f' file, 's' folder start, 'e' folder end
    std::string name;
    uint32_t prev = 0, next = 0, parent = 0, first = 0;
    uint32_t dataSize = 0;
};

// Lays the records out in order (file data after each file record) and fills in
// their offsets; links are given as indexes into recs (-1: none) and resolved here.
struct Layout {
    Bytes bytes;
    std::vector<uint32_t> offsets;
};

struct LinkSpec {
    int prev = -1, next = -1, parent = -1, first = -1;
};

Layout buildArchive(uint8_t version, const std::vector<Rec>& recs, const std::vector<LinkSpec>& links,
                    uint16_t topCount)
{
    Layout l;
    uint32_t pos = kTorvikHeaderSize;
    for (const Rec& r : recs) {
        l.offsets.push_back(pos);
        pos += kTorvikRecordSize + (r.kind == 'f' ? r.dataSize : 0);
    }
    TorvikArchiveHeader h;
    h.entryCount = topCount;
    h.archiveLength = pos;
    h.version = version;
    auto hb = h.toBytes();
    l.bytes.assign(hb.begin(), hb.end());
    auto off = [&](int i) { return i < 0 ? 0u : l.offsets[static_cast<size_t>(i)]; };
    for (size_t i = 0; i < recs.size(); ++i) {
        TorvikRecord t;
        const Rec& r = recs[i];
        t.resourceMethod = t.dataMethod = r.kind == 'f' ? 0 : r.kind == 's' ? 32 : 33;
        t.name = r.name;
        t.prev = off(links[i].prev);
        t.next = off(links[i].next);
        t.parent = off(links[i].parent);
        t.firstItem = r.kind == 'f' ? 0xFFFFFFFF : off(links[i].first);
        t.dataLength = t.dataCompressed = r.kind == 'f' ? r.dataSize : 0;
        auto b = t.toBytes();
        l.bytes.insert(l.bytes.end(), b.begin(), b.end());
        if (r.kind == 'f')
            for (uint32_t k = 0; k < r.dataSize; ++k) l.bytes.push_back(static_cast<uint8_t>('a' + i));
    }
    return l;
}

// top: a (file), D (folder: b, E (empty folder)), c (file)
Layout sampleArchive(uint8_t version)
{
    std::vector<Rec> recs = {{'f', "a", 0, 0, 0, 0, 5}, {'s', "D"},      {'f', "b", 0, 0, 0, 0, 3},
                             {'s', "E"},                {'e', ""},       {'e', ""},
                             {'f', "c", 0, 0, 0, 0, 0}};
    std::vector<LinkSpec> links = {
        {-1, 1, -1, -1},  // a
        {0, 6, -1, 2},    // D
        {1, 3, 1, -1},    // b
        {2, 5, 1, 4},     // E: next is D's end record (the last item of a folder)
        {3, -1, 3, -1},   // E end: prev = last item (none: start), parent = its start
        {3, -1, 1, -1},   // D end
        {1, -1, -1, -1},  // c
    };
    return buildArchive(version, recs, links, 3);
}

struct Walked {
    std::string kind;
    std::string name;
    std::string folders;
    uint64_t dataPosition;
};

int32_t walkFile(const std::string& path, std::vector<Walked>* out, const std::string& skip = "")
{
    EngineFile f;
    if (f.openRead(path) != kFileOk) return -1;
    TorvikWalk walk(f, 0);
    if (int32_t err = walk.open()) return err;
    TorvikItem item;
    for (int guard = 0; guard < 10000; ++guard) {
        if (int32_t err = walk.next(&item)) return err;
        if (item.atEnd) return 0;
        std::string folders;
        for (auto& n : item.folders) folders += n + "/";
        const char* kind = item.record.isFolderEnd() ? "end" : item.record.isFolderStart() ? "start" : "file";
        out->push_back({kind, item.record.name, folders, item.dataPosition});
        if (item.record.isFolderStart() && item.record.name == skip) walk.skipFolder();
    }
    return -2;  // the walk did not end
}

std::string summary(const std::vector<Walked>& w)
{
    std::string s;
    for (auto& x : w) s += x.kind + ":" + x.folders + x.name + " ";
    return s;
}

TEST(TorvikWalk, VersionsOneAndTwoGiveTheSameEntries)
{
    tvtest::TempDir dir;
    for (uint8_t version : {1, 2}) {
        SCOPED_TRACE(version);
        Layout l = sampleArchive(version);
        tvtest::writeFile(dir / "a.trv", l.bytes);
        std::vector<Walked> w;
        ASSERT_EQ(walkFile(dir / "a.trv", &w), 0);
        EXPECT_EQ(summary(w), "file:a start:D file:D/b start:D/E end:D/ end: file:c ");
        EXPECT_EQ(w[0].dataPosition, l.offsets[0] + kTorvikRecordSize);
        EXPECT_EQ(w[2].dataPosition, l.offsets[2] + kTorvikRecordSize);

        std::vector<Walked> skipped;
        ASSERT_EQ(walkFile(dir / "a.trv", &skipped, "D"), 0);
        EXPECT_EQ(summary(skipped), "file:a start:D file:c ");
    }
}

TEST(TorvikWalk, CorruptArchivesAreRefused)
{
    tvtest::TempDir dir;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    Layout base = sampleArchive(2);
    {
        Bytes b = base.bytes;
        b[0] = 'X';
        cases.push_back({"magic", b});
    }
    {
        Bytes b = base.bytes;
        b[10] = 'Q';
        cases.push_back({"signature", b});
    }
    {
        Bytes b = base.bytes;
        b[14] = 3;
        cases.push_back({"version 3", b});
    }
    cases.push_back({"header cut short", Bytes(base.bytes.begin(), base.bytes.begin() + 15)});
    {
        // c's next link points back at a: a loop
        Bytes b = base.bytes;
        putBE32(&b[base.offsets[6] + 54], base.offsets[0]);
        cases.push_back({"loop back to the first entry", b});
    }
    {
        Bytes b = base.bytes;
        putBE32(&b[base.offsets[0] + 54], base.offsets[0]);
        cases.push_back({"entry pointing at itself", b});
    }
    {
        Bytes b = base.bytes;
        putBE32(&b[base.offsets[0] + 96], 1000000);
        cases.push_back({"data past the end", b});
    }
    {
        Bytes b = base.bytes;
        putBE32(&b[16], base.offsets[4]);  // start at an end record
        cases.push_back({"end record without its start", b});
    }
    {
        Bytes b = base.bytes;
        b.resize(base.offsets[6] + 50);  // last record cut
        cases.push_back({"record cut short", b});
    }
    {
        Bytes b = base.bytes;
        putBE32(&b[base.offsets[0] + 54], base.bytes.size() - 60);  // record runs past the archive
        putBE32(&b[6], static_cast<uint32_t>(base.bytes.size()));
        cases.push_back({"record past the archive", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::writeFile(dir / "bad.trv", c.bytes);
        std::vector<Walked> w;
        EXPECT_EQ(walkFile(dir / "bad.trv", &w), engineErrorInvalidFormat);
    }
}

TEST(TorvikWalk, ShortArchiveLengthMeansNoEntries)
{
    tvtest::TempDir dir;
    Layout l = sampleArchive(1);
    putBE32(&l.bytes[6], 22);
    tvtest::writeFile(dir / "a.trv", l.bytes);
    std::vector<Walked> w;
    EXPECT_EQ(walkFile(dir / "a.trv", &w), 0);
    EXPECT_TRUE(w.empty());
}


// ---- The writer ------------------------------------------------------------------

// Bit-by-bit CRC-16 (0xA001), independent of the engine's table.
uint16_t crc16(const uint8_t* p, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

struct Packer {
    ArchiveWriter* w = newArchiveWriter();
    explicit Packer(const std::string& archive)
    {
        setWriterArchiveFormat(formatTorvik, w);
        setWriterArchiveName(archive.c_str(), w);
        setWriterOnConflict(0, w);
    }
    ~Packer() { deleteArchiveWriter(w); }
    int32_t pack(const std::vector<std::string>& sources)
    {
        std::vector<const char*> list;
        for (auto& s : sources) list.push_back(s.c_str());
        list.push_back(nullptr);
        createArchive(list.data(), w);
        return getWriterError(w);
    }
};

struct Entry {
    std::string path;  // folders joined with '/'
    TorvikItem item;
    Bytes raw;         // the 112 record bytes
    Bytes data;        // decoded data of a file
};

// Walks an archive, checks every record's CRCs and decodes every file.
std::vector<Entry> readBack(const std::string& archive)
{
    std::vector<Entry> out;
    Bytes bytes = tvtest::readFile(archive);
    EngineFile f;
    EXPECT_EQ(f.openRead(archive), kFileOk);
    TorvikWalk walk(f, 0);
    EXPECT_EQ(walk.open(), 0);
    EXPECT_EQ(walk.header().archiveLength, bytes.size());
    TorvikItem item;
    while (walk.next(&item) == 0 && !item.atEnd) {
        Entry e;
        for (auto& n : item.folders) e.path += n + "/";
        e.path += item.record.isFolderEnd() ? "<end>" : item.record.name;
        e.item = item;
        e.raw.assign(bytes.begin() + item.offset, bytes.begin() + item.offset + kTorvikRecordSize);
        EXPECT_EQ(getBE16(&e.raw[110]), crc16(e.raw.data(), 110)) << e.path;
        if (!item.record.isFolderEnd()) EXPECT_EQ(getBE16(&e.raw[34]), crc16(&e.raw[2], 32)) << e.path;
        if (item.record.isFile()) {
            const auto& r = item.record;
            Bytes stored(bytes.begin() + static_cast<ptrdiff_t>(item.dataPosition),
                         bytes.begin() + static_cast<ptrdiff_t>(item.dataPosition + r.dataCompressed));
            if (r.dataMethod == kMethod13) {
                MemorySource src(stored);
                VectorSink sink;
                Method13Decoder dec;
                EXPECT_EQ(dec.decode(src, sink, r.dataLength), CodecResult::Ok) << e.path;
                e.data = sink.out;
            } else {
                EXPECT_EQ(r.dataMethod, kMethodStored);
                EXPECT_EQ(r.dataCompressed, r.dataLength);
                e.data = stored;
            }
            EXPECT_EQ(crc16(e.data.data(), e.data.size()), r.dataCrc) << e.path;
        }
        out.push_back(std::move(e));
    }
    return out;
}

const Entry* find(const std::vector<Entry>& v, const std::string& path)
{
    for (auto& e : v)
        if (e.path == path) return &e;
    return nullptr;
}

TEST(TorvikWriter, TenByteFileGivesTheExpectedLayout)
{
    tvtest::TempDir dir;
    tvtest::writeFile(dir / "ten.txt", std::string("0123456789"));
    Packer p(dir / "out.trv");
    ASSERT_EQ(p.pack({dir / "ten.txt"}), 0);
    Bytes b = tvtest::readFile(dir / "out.trv");
    ASSERT_EQ(b.size(), 22u + 112 + 10);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "TRV!");
    EXPECT_EQ(getBE16(&b[4]), 1);          // top-level entries
    EXPECT_EQ(getBE32(&b[6]), 144u);       // archive length
    EXPECT_EQ(std::string(b.begin() + 10, b.begin() + 14), "qWox");
    EXPECT_EQ(b[14], 2);
    EXPECT_EQ(getBE32(&b[16]), 22u);       // first entry
    const uint8_t* r = &b[22];
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);                    // stored
    EXPECT_EQ(r[2], 7);
    EXPECT_EQ(std::string(r + 3, r + 10), "ten.txt");
    EXPECT_EQ(getBE16(r + 34), crc16(r + 2, 32));
    EXPECT_EQ(getBE32(r + 50), 0u);        // previous
    EXPECT_EQ(getBE32(r + 54), 0u);        // next
    EXPECT_EQ(getBE32(r + 58), 0u);        // parent
    EXPECT_EQ(getBE32(r + 62), 0xFFFFFFFFu);
    EXPECT_EQ(getBE32(r + 66), 0x3F3F3F3Fu);
    EXPECT_EQ(getBE32(r + 70), 0x3F3F3F3Fu);
    EXPECT_EQ(getBE32(r + 88), 10u);
    EXPECT_EQ(getBE32(r + 96), 10u);
    EXPECT_EQ(getBE16(r + 102), crc16(&b[134], 10));
    EXPECT_EQ(getBE16(r + 110), crc16(r, 110));
    int64_t mtime = 0;
    getModificationTime(dir / "ten.txt", &mtime);
    EXPECT_EQ(getBE32(r + 80), static_cast<uint32_t>(mtime + 2082844800));
    EXPECT_EQ(std::string(b.begin() + 134, b.end()), "0123456789");
}

TEST(TorvikWriter, LongDottedNameIsShortenedTo31)
{
    tvtest::TempDir dir;
    const std::string name = "reports.2026.quarterly.final.v2.txt";  // 35 characters
    ASSERT_EQ(name.size(), 35u);
    tvtest::writeFile(dir / name, std::string("x"));
    Packer p(dir / "out.trv");
    ASSERT_EQ(p.pack({dir / name}), 0);
    auto entries = readBack(dir / "out.trv");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].item.record.name, "reports.quarterly.final.v2.txt");
    EXPECT_EQ(shortName31("abcdefghijabcdefghijabcdefghijabcde"), "abcdefghijabcdefghijabcdefghija");
    EXPECT_EQ(shortName31("a.bcdefghijabcdefghijabcdefghijabcde"), "a.bcdefghijabcdefghijabcde");  // suffix cut to 25
    EXPECT_EQ(shortName31("short.name.txt"), "short.name.txt");
}

TEST(TorvikWriter, FolderTreeWithAnEmptyFolderWalksBack)
{
    tvtest::TempDir dir;
    tvtest::makeFolders(dir / "tree/empty");
    tvtest::makeFolders(dir / "tree/sub/deeper");
    tvtest::writeFile(dir / "tree/a.txt", fixtureText());
    tvtest::writeFile(dir / "tree/sub/b.bin", tvtest::readFile(tvtest::fixturePath("inputs/binary.bin")));
    tvtest::writeFile(dir / "tree/sub/deeper/c.txt", std::string("cc"));
    tvtest::writeFile(dir / "tree/sub/zero", Bytes{});
    tvtest::writeFile(dir / "top.txt", std::string("top level file, after the folder"));
    Packer p(dir / "out.trv");
    ASSERT_EQ(p.pack({dir / "tree", dir / "top.txt"}), 0);
    auto entries = readBack(dir / "out.trv");

    std::map<std::string, Bytes> expectFiles = {
        {"tree/a.txt", fixtureText()},
        {"tree/sub/b.bin", tvtest::readFile(tvtest::fixturePath("inputs/binary.bin"))},
        {"tree/sub/deeper/c.txt", textBytes("cc")},
        {"tree/sub/zero", {}},
        {"top.txt", textBytes("top level file, after the folder")},
    };
    size_t files = 0;
    for (auto& e : entries) {
        if (!e.item.record.isFile()) continue;
        ++files;
        ASSERT_TRUE(expectFiles.count(e.path)) << e.path;
        EXPECT_EQ(e.data, expectFiles[e.path]) << e.path;
        EXPECT_EQ(e.item.record.dataLength, expectFiles[e.path].size());
    }
    EXPECT_EQ(files, expectFiles.size());
    EXPECT_EQ(find(entries, "tree/a.txt")->item.record.dataMethod, kMethod13);
    EXPECT_EQ(find(entries, "tree/sub/deeper/c.txt")->item.record.dataMethod, kMethodStored);  // 2 bytes

    // the empty folder: start record pointing at its end record, which points back
    const Entry* empty = find(entries, "tree/empty");
    ASSERT_NE(empty, nullptr);
    const TorvikRecord& es = empty->item.record;
    EXPECT_EQ(empty->raw[0], 32);
    EXPECT_EQ(empty->raw[1], 32);
    EXPECT_EQ(es.itemCount, 0);
    Bytes all = tvtest::readFile(dir / "out.trv");
    const uint8_t* end = &all[es.firstItem];
    EXPECT_EQ(es.firstItem, empty->item.offset + kTorvikRecordSize);
    EXPECT_EQ(end[0], 33);
    EXPECT_EQ(end[1], 33);
    EXPECT_EQ(getBE32(end + 58), empty->item.offset);

    // the top folder: totals, item count, and its in-progress mark cleared
    const Entry* tree = find(entries, "tree");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->raw[1], 32);
    EXPECT_EQ(tree->item.record.itemCount, 3);  // a.txt, empty, sub
    uint32_t total = 0;
    for (auto& [path, data] : expectFiles)
        if (path.rfind("tree/", 0) == 0) total += static_cast<uint32_t>(data.size());
    EXPECT_EQ(tree->item.record.dataLength, total);
    const Entry* top = find(entries, "top.txt");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(tree->item.record.dataCompressed, top->item.offset - tree->item.offset - kTorvikRecordSize);
    EXPECT_EQ(tree->item.record.next, top->item.offset);
    EXPECT_EQ(top->item.record.prev, tree->item.offset);
    EXPECT_EQ(getBE16(&all[4]), 2);

    // links inside folders: the last item's next is the end record; a first item's prev is its folder
    for (auto& e : entries) {
        const TorvikRecord& r = e.item.record;
        if (r.isFolderEnd() || e.item.folders.empty()) continue;
        const uint8_t* next = &all[r.next];
        if (r.next != 0 && next[0] == 33) EXPECT_EQ(getBE32(next + 58), r.parent) << e.path;
        EXPECT_NE(r.parent, 0u) << e.path;
    }

    // the same archive read as version 1 (records in file order) gives the same entries
    all[14] = 1;
    tvtest::writeFile(dir / "v1.trv", all);
    auto v1 = readBack(dir / "v1.trv");
    ASSERT_EQ(v1.size(), entries.size());
    for (size_t i = 0; i < v1.size(); ++i) EXPECT_EQ(v1[i].path, entries[i].path);
}

TEST(TorvikWriter, FixtureInputsRoundTripAndIncompressibleDataIsStored)
{
    tvtest::TempDir dir;
    std::vector<std::string> sources;
    for (const char* name : {"hamlet.txt", "binary.bin", "random.bin", "zeros.bin", "small.txt", "rle.bin", "packed.bin"})
        sources.push_back(tvtest::fixturePath(std::string("inputs/") + name));
    tvtest::writeFile(dir / "two", std::string("ab"));
    sources.push_back(dir / "two");
    Packer p(dir / "out.trv");
    ASSERT_EQ(p.pack(sources), 0);
    auto entries = readBack(dir / "out.trv");
    ASSERT_EQ(entries.size(), sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i]);
        EXPECT_EQ(entries[i].data, tvtest::readFile(sources[i]));
        EXPECT_EQ(entries[i].item.record.prev, i ? entries[i - 1].item.offset : 0u);
        EXPECT_EQ(entries[i].item.record.next, i + 1 < sources.size() ? entries[i + 1].item.offset : 0u);
    }
    EXPECT_EQ(entries[0].item.record.dataMethod, kMethod13);
    EXPECT_LT(entries[0].item.record.dataCompressed, 204908u * 40 / 100);
    EXPECT_EQ(entries[2].item.record.dataMethod, kMethodStored);  // random bytes
    EXPECT_EQ(entries[7].item.record.dataMethod, kMethodStored);  // 2 bytes
}

TEST(TorvikWriter, ThousandTopLevelEntriesEndTheRun)
{
    tvtest::TempDir dir;
    std::vector<std::string> sources;
    for (int i = 0; i < 1001; ++i) {
        std::string name = dir / ("f" + std::to_string(i));
        tvtest::writeFile(name, std::string("x"));
        sources.push_back(name);
    }
    Packer p(dir / "out.trv");
    EXPECT_EQ(p.pack(sources), engineErrorAborted);
    Bytes b = tvtest::readFile(dir / "out.trv");
    EXPECT_EQ(getBE16(&b[4]), 1000);
    auto entries = readBack(dir / "out.trv");
    ASSERT_EQ(entries.size(), 1000u);
    EXPECT_EQ(entries.back().item.record.name, "f999");

    std::vector<std::string> exactly(sources.begin(), sources.begin() + 1000);
    Packer q(dir / "ok.trv");
    EXPECT_EQ(q.pack(exactly), 0);
}

// Callbacks steered by a table keyed by the writer.
struct Steering {
    int declineSizeMoveAfter = -1;  // calls before ProgressSizeMove answers false
    std::string skipEncodeOf;       // FileEncodeBegin declines this base name
    bool errorAnswer = true;
    std::vector<int32_t> errors;
};
thread_local Steering* steering = nullptr;

TvBool TORVIK_CALL onSizeMove(uint32_t, ArchiveWriter*)
{
    if (steering->declineSizeMoveAfter < 0) return 1;
    return steering->declineSizeMoveAfter-- > 0;
}
TvBool TORVIK_CALL onEncodeBegin(ArchiveWriter* w)
{
    std::string name = getWriterFileName(w);
    return name.size() < steering->skipEncodeOf.size() ||
           name.compare(name.size() - steering->skipEncodeOf.size(), std::string::npos, steering->skipEncodeOf) != 0 ||
           steering->skipEncodeOf.empty();
}
TvBool TORVIK_CALL onError(TvError code, ArchiveWriter*)
{
    steering->errors.push_back(code);
    return steering->errorAnswer;
}

TEST(TorvikWriter, DeclinedProgressDropsThePartlyWrittenFileOrFolder)
{
    tvtest::TempDir dir;
    tvtest::writeFile(dir / "first.txt", std::string("first file"));
    tvtest::writeFile(dir / "big.txt", tvtest::readFile(tvtest::fixturePath("inputs/hamlet.txt")));
    tvtest::makeFolders(dir / "tree");
    tvtest::writeFile(dir / "tree/a.txt", std::string("in the folder"));
    tvtest::writeFile(dir / "tree/big.txt", tvtest::readFile(tvtest::fixturePath("inputs/hamlet.txt")));
    for (const std::string second : {"big.txt", "tree"}) {
        SCOPED_TRACE(second);
        Steering s;
        s.declineSizeMoveAfter = 2;  // first.txt, then a piece of what follows
        steering = &s;
        Packer p(dir / "out.trv");
        setWriterProgressSizeMove(onSizeMove, p.w);
        EXPECT_EQ(p.pack({dir / "first.txt", dir / second}), engineErrorAborted);
        auto entries = readBack(dir / "out.trv");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].path, "first.txt");
        EXPECT_EQ(tvtest::readFile(dir / "out.trv").size(), 22u + 112 + 10);
    }
    steering = nullptr;
}

TEST(TorvikWriter, SkippedAndMissingSources)
{
    tvtest::TempDir dir;
    tvtest::writeFile(dir / "keep.txt", std::string("keep"));
    tvtest::writeFile(dir / "skip.txt", std::string("skip"));
    Steering s;
    s.skipEncodeOf = "skip.txt";
    steering = &s;
    {
        Packer p(dir / "out.trv");
        setWriterFileEncodeBegin(onEncodeBegin, p.w);
        setWriterError(onError, p.w);
        // the archive holds the rest, but a source left out is no success
        EXPECT_EQ(p.pack({dir / "missing.txt", dir / "skip.txt", dir / "keep.txt"}), engineErrorInputScan);
        // asked once, while scanning; the writing passes it over without asking again
        EXPECT_EQ(s.errors, (std::vector<int32_t>{engineErrorInputScan}));
        auto entries = readBack(dir / "out.trv");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].path, "keep.txt");
    }
    {
        s.errorAnswer = false;
        Packer p(dir / "none.trv");
        setWriterError(onError, p.w);
        EXPECT_EQ(p.pack({dir / "missing.txt", dir / "keep.txt"}), engineErrorInputScan);
        EXPECT_FALSE(tvtest::fileExists(dir / "none.trv"));
    }
    steering = nullptr;
}

TEST(TorvikWriter, ArchiveInsideThePackedFolderIsLeftOut)
{
    tvtest::TempDir dir;
    tvtest::makeFolders(dir / "tree");
    tvtest::writeFile(dir / "tree/a.txt", fixtureText());
    Packer p(dir / "tree/out.trv");
    ASSERT_EQ(p.pack({dir / "tree"}), 0);
    auto entries = readBack(dir / "tree/out.trv");
    std::string paths;
    for (auto& e : entries) paths += e.path + " ";
    EXPECT_EQ(paths, "tree tree/a.txt <end> ");  // the end record lies outside its folder
}

TEST(TorvikWriter, TwoWritersOnTwoThreads)
{
    tvtest::TempDir dir;
    const std::string a = tvtest::fixturePath("inputs/hamlet.txt"), b = tvtest::fixturePath("inputs/binary.bin");
    int32_t ra = -1, rb = -1;
    std::thread t1([&] { ra = Packer(dir / "a.trv").pack({a, b}); });
    std::thread t2([&] { rb = Packer(dir / "b.trv").pack({b, a}); });
    t1.join();
    t2.join();
    ASSERT_EQ(ra, 0);
    ASSERT_EQ(rb, 0);
    auto ea = readBack(dir / "a.trv"), eb = readBack(dir / "b.trv");
    ASSERT_EQ(ea.size(), 2u);
    ASSERT_EQ(eb.size(), 2u);
    EXPECT_EQ(ea[0].data, tvtest::readFile(a));
    EXPECT_EQ(ea[1].data, tvtest::readFile(b));
    EXPECT_EQ(eb[0].data, tvtest::readFile(b));
    EXPECT_EQ(eb[1].data, tvtest::readFile(a));
}

}  // namespace
