// The Arc format reader through the engine's reader interface: the shared
// fixtures, archives made by the test-only writers, the callbacks of scan and
// decode, and damaged or hostile archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "arc_test_archive.h"
#include "decode/arc_reader.h"
#include "file/engine_file.h"
#include "file/engine_file.h"
#include "test_support.h"
#include "torvik32.h"

using tvtest::Bytes;

namespace {

// What the callbacks saw.
struct Seen {
    std::vector<uint32_t> infoValues;
    std::vector<std::string> infoNames;
    std::vector<uint32_t> decodeValues;
    std::vector<int32_t> errors;
    std::vector<uint32_t> moves;
    uint32_t sizeTotal = 0;
    int scanBegin = 0, scanSteps = 0, scanEnd = 0, sizeEnd = 0, decodeEnd = 0;
    bool answerError = true;
    int stopStepAfter = -1;        // ProgressScanStep answers false on this call
    int stopInfoAfter = -1;        // FileInfo answers false on this call
    bool stopMoves = false;        // ProgressSizeMove answers false
    bool declineArchive = false;   // ArchiveDecodeBegin answers false
};

Seen* seenOf(TvArchiveReader* r) { return reinterpret_cast<Seen*>(getReaderUserData(r)); }

class Reader {
public:
    explicit Reader(const std::string& archive, Seen* seen = nullptr) : r_(newArchiveReader())
    {
        if (seen) {
            setReaderUserData(reinterpret_cast<TvOpaque>(seen), r_);
            setReaderError([](TvError e, TvArchiveReader* r) -> TvBool {
                seenOf(r)->errors.push_back(e);
                return seenOf(r)->answerError;
            }, r_);
            setReaderProgressScanBegin([](TvArchiveReader* r) { ++seenOf(r)->scanBegin; }, r_);
            setReaderProgressScanStep([](TvArchiveReader* r) -> TvBool {
                Seen* s = seenOf(r);
                return s->scanSteps++ != s->stopStepAfter;
            }, r_);
            setReaderProgressScanEnd([](TvArchiveReader* r) { ++seenOf(r)->scanEnd; }, r_);
            setReaderFileInfo([](uint32_t v, TvArchiveReader* r) -> TvBool {
                Seen* s = seenOf(r);
                s->infoValues.push_back(v);
                s->infoNames.push_back(getReaderFileName(r));
                return int(s->infoValues.size()) - 1 != s->stopInfoAfter;
            }, r_);
            setReaderFileDecodeBegin([](uint32_t v, TvArchiveReader* r) -> TvBool {
                seenOf(r)->decodeValues.push_back(v);
                return 1;
            }, r_);
            setReaderProgressSizeBegin([](uint32_t total, TvArchiveReader* r) { seenOf(r)->sizeTotal = total; }, r_);
            setReaderProgressSizeMove([](uint32_t done, TvArchiveReader* r) -> TvBool {
                seenOf(r)->moves.push_back(done);
                return !seenOf(r)->stopMoves;
            }, r_);
            setReaderProgressSizeEnd([](TvArchiveReader* r) { ++seenOf(r)->sizeEnd; }, r_);
            setReaderArchiveDecodeBegin([](TvArchiveReader* r) -> TvBool { return !seenOf(r)->declineArchive; }, r_);
            setReaderArchiveDecodeEnd([](TvArchiveReader* r) { ++seenOf(r)->decodeEnd; }, r_);
        }
        opened_ = openArchive(archive.c_str(), r_);
    }
    ~Reader() { deleteArchiveReader(r_); }
    TvArchiveReader* get() const { return r_; }
    bool opened() const { return opened_; }
    bool decodeInto(const std::string& dest)
    {
        setReaderDestination(dest.c_str(), r_);
        return decodeArchive(r_);
    }

private:
    TvArchiveReader* r_;
    bool opened_;
};

std::string lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string writeArchive(const tvtest::TempDir& dir, const std::string& name, const Bytes& bytes)
{
    std::string path = dir / name;
    tvtest::writeFile(path, bytes);
    return path;
}

Bytes textOf(size_t n, uint32_t seed = 7)
{
    static const char* words[] = {"to ", "be ", "or ", "not ", "that ", "is ", "the ", "question\r\n"};
    Bytes b;
    while (b.size() < n) {
        seed = seed * 1103515245u + 12345u;
        const char* w = words[(seed >> 16) % 8];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
    }
    b.resize(n);
    return b;
}

}  // namespace

// ---- The fixtures ------------------------------------------------------------

class ArcFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(ArcFixtures, ExtractToTheInputsWithTimesAndProgress)
{
    tvtest::TempDir dir;
    Seen seen;
    Reader reader(tvtest::fixturePath(std::string("arc/") + GetParam()), &seen);
    ASSERT_TRUE(reader.opened());
    ASSERT_TRUE(reader.decodeInto(dir.path())) << getReaderError(reader.get());
    EXPECT_EQ(getReaderError(reader.get()), noEngineError);
    EXPECT_EQ(getReaderArchiveFormat(reader.get()), formatArc);
    EXPECT_TRUE(seen.errors.empty());

    // every entry was written, and nothing else
    std::vector<std::string> files = tvtest::listTree(dir.path());
    ASSERT_EQ(files.size(), seen.infoNames.size());
    uint32_t uncompressed = 0;
    for (const std::string& name : seen.infoNames) {
        SCOPED_TRACE(name);
        Bytes expected = tvtest::readFile(tvtest::fixturePath("inputs/" + lower(name)));
        Bytes got = tvtest::readFile(dir / name);
        EXPECT_TRUE(got == expected);
        uncompressed += uint32_t(expected.size());
        // written by arc on 12 Dec 2026 at 3:04 to 3:15 pm, local time
        int64_t modified = 0;
        ASSERT_EQ(torvik::getModificationTime(dir / name, &modified), 0);
        int64_t from = 0, to = 0;
        ASSERT_TRUE(torvik::dosDateTimeToUnix(0x5D8C, 15 << 11 | 4 << 5, &from));
        ASSERT_TRUE(torvik::dosDateTimeToUnix(0x5D8C, 15 << 11 | 16 << 5, &to));
        EXPECT_GE(modified, from);
        EXPECT_LE(modified, to);
    }
    EXPECT_EQ(getReaderUncompSize(reader.get()), uncompressed);
    EXPECT_EQ(getReaderItems(reader.get()), int32_t(seen.infoNames.size()));

    // scan: begin, one step before the entries and one per entry, end
    EXPECT_EQ(seen.scanBegin, 1);
    EXPECT_EQ(seen.scanSteps, int(seen.infoNames.size()) + 1);
    EXPECT_EQ(seen.scanEnd, 1);
    EXPECT_EQ(seen.decodeValues, seen.infoValues);
    EXPECT_EQ(seen.infoValues.front(), 0u);

    // progress counts compressed bytes, up to their total
    const uint32_t total = getReaderCompSize(reader.get());
    EXPECT_EQ(seen.sizeTotal, total);
    ASSERT_FALSE(seen.moves.empty());
    EXPECT_TRUE(std::is_sorted(seen.moves.begin(), seen.moves.end()));
    EXPECT_EQ(seen.moves.back(), total);
    EXPECT_EQ(seen.sizeEnd, 1);
    EXPECT_EQ(seen.decodeEnd, 1);
}

INSTANTIATE_TEST_SUITE_P(All, ArcFixtures,
                         ::testing::Values("stored.arc", "packed.arc", "crunch.arc", "squash.arc", "method1.arc",
                                           "method5.arc", "method6.arc", "method7.arc"),
                         [](const auto& info) {
                             std::string n = info.param;
                             return n.substr(0, n.find('.'));
                         });

TEST(ArcReader, ScanResultsAndRoots)
{
    // one entry: its name is the root
    Reader single(tvtest::fixturePath("arc/packed.arc"));
    ASSERT_TRUE(scanArchive(single.get()));
    EXPECT_EQ(getReaderItems(single.get()), 1);
    EXPECT_FALSE(readerHasMultipleRoots(single.get()));
    EXPECT_STREQ(getReaderRootName(single.get()), "packed.bin");
    EXPECT_EQ(getReaderCompSize(single.get()), 2040u);
    EXPECT_EQ(getReaderUncompSize(single.get()), 2180u);

    // several: multiple roots, empty root name; FileInfo gets each header's offset
    Seen seen;
    Reader several(tvtest::fixturePath("arc/method1.arc"), &seen);
    ASSERT_TRUE(scanArchive(several.get()));
    EXPECT_EQ(getReaderItems(several.get()), 3);
    EXPECT_TRUE(readerHasMultipleRoots(several.get()));
    EXPECT_STREQ(getReaderRootName(several.get()), "");
    EXPECT_EQ(getReaderCompSize(several.get()), 294692u);
    EXPECT_EQ(getReaderUncompSize(several.get()), 294692u);
    EXPECT_EQ(seen.infoNames, (std::vector<std::string>{"HAMLET.TXT", "SMALL.TXT", "RLE.BIN"}));
    // method 1 headers are 25 bytes with the marker and method
    EXPECT_EQ(seen.infoValues, (std::vector<uint32_t>{0, 25 + 204908, 2 * 25 + 204908 + 84}));
}

TEST(ArcReader, ArchiveBehindOtherData)
{
    tvtest::TempDir dir;
    Bytes file(100, 'j');
    Bytes arc = arctest::archive({arctest::makeEntry("A.TXT", 8, textOf(5000)), arctest::makeEntry("B.TXT", 3, textOf(50))});
    file.insert(file.end(), arc.begin(), arc.end());
    file.insert(file.end(), {'t', 'a', 'i', 'l'});
    Seen seen;
    Reader reader(writeArchive(dir, "behind.bin", file), &seen);
    setReaderArchivePosition(100, reader.get());
    ASSERT_TRUE(reader.decodeInto(dir / "out"));
    EXPECT_TRUE(tvtest::readFile(dir / "out/A.TXT") == textOf(5000));
    EXPECT_TRUE(tvtest::readFile(dir / "out/B.TXT") == textOf(50));
    // item values count from the archive's start; the next archive may follow the end mark
    ASSERT_EQ(seen.infoValues.size(), 2u);
    EXPECT_EQ(seen.infoValues[0], 0u);
    EXPECT_EQ(getReaderArchivePosition(reader.get()), 100u + arc.size());
}

// ---- Archives from the test writers --------------------------------------------

TEST(ArcReader, EveryMethodFromTheTestWritersWithAndWithoutEndMark)
{
    tvtest::TempDir dir;
    const Bytes text = textOf(60000);
    Bytes runs(30000, 'z');
    runs.insert(runs.end(), 500, 0x90);
    std::vector<arctest::Entry> entries;
    for (int method : {1, 2, 3, 5, 6, 7, 8, 9}) {
        entries.push_back(arctest::makeEntry("T" + std::to_string(method) + ".TXT", method, text));
        entries.push_back(arctest::makeEntry("R" + std::to_string(method) + ".BIN", method, runs));
    }
    entries.push_back(arctest::makeEntry("EMPTY2", 2, {}));
    entries.push_back(arctest::makeEntry("EMPTY8", 8, {}));
    entries.push_back(arctest::makeEntry("EMPTY9", 9, {}));
    // method 1 last, with no end mark: its header is 23 bytes after the method byte
    entries.push_back(arctest::makeEntry("LAST.TXT", 1, Bytes{'e', 'n', 'd'}));
    for (bool endMark : {true, false}) {
        SCOPED_TRACE(endMark ? "end mark" : "no end mark");
        tvtest::TempDir out;
        std::string path = writeArchive(dir, endMark ? "a.arc" : "b.arc", arctest::archive(entries, endMark));
        Reader reader(path);
        ASSERT_TRUE(reader.decodeInto(out.path())) << getReaderError(reader.get());
        EXPECT_EQ(getReaderItems(reader.get()), int32_t(entries.size()));
        for (const auto& e : entries) {
            SCOPED_TRACE(e.name);
            EXPECT_TRUE(tvtest::readFile(out / e.name) == e.original);
        }
    }
}

TEST(ArcReader, NamesNeverLeaveTheDestination)
{
    tvtest::TempDir dir;
    const std::vector<std::string> names = {"../UP.TXT", "/ABS.TXT", "..\\BACK.TXT", "A/../../B.TXT", "C:\\DRV.TXT",
                                            "..", ".", ""};
    // a plain first entry, for the classifier judges the first header's name
    std::vector<arctest::Entry> entries = {arctest::makeEntry("OK.TXT", 2, Bytes{'y'})};
    for (const auto& n : names) entries.push_back(arctest::makeEntry(n, 2, Bytes{'x'}));
    std::string path = writeArchive(dir, "evil.arc", arctest::archive(entries));
    tvtest::makeFolders(dir / "dest/inner");
    Seen seen;
    Reader reader(path, &seen);
    ASSERT_TRUE(reader.decodeInto(dir / "dest/inner"));
    // nothing beside the archive outside the destination
    for (const std::string& f : tvtest::listTree(dir.path()))
        EXPECT_TRUE(f == "evil.arc" || f.rfind("dest/inner/", 0) == 0) << f;
    EXPECT_TRUE(tvtest::readFile(dir / "dest/inner/OK.TXT") == Bytes{'y'});
    // the names that cannot be used at all were reported and passed over
    EXPECT_EQ(std::count(seen.errors.begin(), seen.errors.end(), engineErrorInvalidFilename), 3);
}

// ---- Damaged archives -------------------------------------------------------------

TEST(ArcReader, StructureFaults)
{
    tvtest::TempDir dir;
    const Bytes good = arctest::archive({arctest::makeEntry("A.TXT", 8, textOf(3000))}, false);
    Bytes noMarker = good;
    noMarker.insert(noMarker.end(), {0x1B, 0x02});
    Bytes method10 = good;
    Bytes second = arctest::archive({arctest::makeEntry("B.TXT", 2, Bytes{'b'})}, true);
    second[1] = 10;
    method10.insert(method10.end(), second.begin(), second.end());
    Bytes cutData = good;
    cutData.resize(good.size() - 10);
    Bytes cutHeader = good;
    cutHeader.insert(cutHeader.end(), {0x1A, 0x02, 'B', '.'});
    Bytes loneMarker = good;
    loneMarker.push_back(0x1A);

    struct Case {
        const char* what;
        Bytes archive;
        int32_t error;
    };
    const Case cases[] = {
        {"header without 0x1A", noMarker, engineErrorInvalidFormat},
        {"method above 9", method10, engineErrorMethodNotSupported},
        {"data cut short", cutData, engineErrorInvalidFormat},
        {"header cut short", cutHeader, engineErrorInvalidFormat},
        {"marker without method", loneMarker, engineErrorInvalidFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::TempDir out;
        Reader reader(writeArchive(dir, "x.arc", c.archive));
        EXPECT_FALSE(scanArchive(reader.get()));
        EXPECT_EQ(getReaderError(reader.get()), c.error);
        EXPECT_FALSE(reader.decodeInto(out.path()));
        EXPECT_EQ(getReaderError(reader.get()), c.error);
        EXPECT_TRUE(tvtest::listTree(out.path()).empty());
    }
}

TEST(ArcReader, DamagedDataIsReportedAndItsOutputDeleted)
{
    tvtest::TempDir dir;
    const Bytes text = textOf(40000);
    for (int method : {2, 3, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE("method " + std::to_string(method));
        arctest::Entry bad = arctest::makeEntry("BAD.TXT", method, text);
        bad.data[bad.data.size() / 2] ^= 0x24;
        arctest::Entry good = arctest::makeEntry("GOOD.TXT", method, text);
        std::string path = writeArchive(dir, "d.arc", arctest::archive({bad, good}));

        // Error answering true: the damaged entry is dropped, the next follows
        {
            tvtest::TempDir out;
            Seen seen;
            Reader reader(path, &seen);
            EXPECT_TRUE(reader.decodeInto(out.path()));
            EXPECT_EQ(seen.errors, std::vector<int32_t>{engineErrorInvalidData});
            EXPECT_EQ(tvtest::listTree(out.path()), std::vector<std::string>{"GOOD.TXT"});
        }
        // Error answering false: the decode ends with the error
        {
            tvtest::TempDir out;
            Seen seen;
            seen.answerError = false;
            Reader reader(path, &seen);
            EXPECT_FALSE(reader.decodeInto(out.path()));
            EXPECT_EQ(getReaderError(reader.get()), engineErrorInvalidData);
            EXPECT_TRUE(tvtest::listTree(out.path()).empty());
            EXPECT_EQ(seen.sizeEnd, 1);
        }
    }
    // a CRC that does not match data that decode cleanly
    arctest::Entry wrongCrc = arctest::makeEntry("C.TXT", 8, text);
    wrongCrc.original.back() ^= 1;  // the header's CRC and length come from here
    tvtest::TempDir out;
    Seen seen;
    seen.answerError = false;
    Reader reader(writeArchive(dir, "c.arc", arctest::archive({wrongCrc})), &seen);
    EXPECT_FALSE(reader.decodeInto(out.path()));
    EXPECT_EQ(getReaderError(reader.get()), engineErrorInvalidData);
    EXPECT_TRUE(tvtest::listTree(out.path()).empty());
}

// ---- Callbacks that stop the work -----------------------------------------------------

TEST(ArcReader, DeclinedCallbacks)
{
    const std::string archive = tvtest::fixturePath("arc/crunch.arc");
    struct Case {
        const char* what;
        void (*arrange)(Seen*);
        bool result;
        int32_t error;
        bool anythingWritten;
    };
    const Case cases[] = {
        {"first scan step", [](Seen* s) { s->stopStepAfter = 0; }, false, engineErrorAborted, false},
        {"scan step after an entry", [](Seen* s) { s->stopStepAfter = 2; }, false, engineErrorAborted, false},
        {"file info", [](Seen* s) { s->stopInfoAfter = 1; }, false, engineErrorAborted, false},
        {"size move", [](Seen* s) { s->stopMoves = true; }, false, engineErrorAborted, true},
        {"archive decode begin", [](Seen* s) { s->declineArchive = true; }, true, noEngineError, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::TempDir out;
        Seen seen;
        c.arrange(&seen);
        Reader reader(archive, &seen);
        EXPECT_EQ(bool(reader.decodeInto(out.path())), c.result);
        EXPECT_EQ(getReaderError(reader.get()), c.error);
        if (!c.anythingWritten) EXPECT_TRUE(tvtest::listTree(out.path()).empty());
    }
}

TEST(ArcReader, DosTimes)
{
    int64_t t = 0;
    EXPECT_FALSE(torvik::dosDateTimeToUnix(0, 0, &t));             // day 0
    EXPECT_FALSE(torvik::dosDateTimeToUnix(0x21 | 13 << 5, 0, &t));  // month 13
    EXPECT_FALSE(torvik::dosDateTimeToUnix(0x21, 24 << 11, &t));   // hour 24
    int64_t a = 0, b = 0;
    ASSERT_TRUE(torvik::dosDateTimeToUnix(0x5D8C, 15 << 11 | 4 << 5 | 3, &a));
    ASSERT_TRUE(torvik::dosDateTimeToUnix(0x5D8C, 15 << 11 | 5 << 5, &b));
    EXPECT_EQ(b - a, 54);  // seconds are stored in steps of two
}
