// The Zip writer through the exported interface: archive layout, names, times,
// attributes, callbacks, declines and failures. Runs natively and under Wine;
// the peer programs check the same archives in zip_writer_posix_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/crc_engine.h"
#include "file/engine_file.h"
#include "test_support.h"
#include "torvik32.h"
#include "zip/zip_writer.h"
#include "zip_writer_inspect.h"

using tvtest::Bytes;
using tvtest::TempDir;

namespace {

// Callback recorder kept in the writer's user data; answers can be turned to no.
struct Recorder {
    std::vector<std::string> events;
    bool scanAnswer = true, createBeginAnswer = true, firstFilesDoneAnswer = true;
    std::string skipEncodeOf;  // FileEncodeBegin answers no for a path ending so
    uint32_t lastMove = 0;
};
Recorder& rec(ArchiveWriter* w) { return *reinterpret_cast<Recorder*>(getWriterUserData(w)); }
std::string baseOf(const char* path)
{
    std::string p = path;
    size_t cut = p.find_last_of(torvik::kPathSep);
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

void TORVIK_CALL sizeBegin(uint32_t total, ArchiveWriter* w) { rec(w).events.push_back("sizeBegin " + std::to_string(total)); }
TvBool TORVIK_CALL sizeMove(uint32_t done, ArchiveWriter* w)
{
    rec(w).lastMove = done;
    return 0;  // the Zip writer does not consult the answer
}
void TORVIK_CALL sizeEnd(ArchiveWriter* w) { rec(w).events.push_back("sizeEnd"); }
void TORVIK_CALL filesBegin(int32_t n, ArchiveWriter* w) { rec(w).events.push_back("filesBegin " + std::to_string(n)); }
TvBool TORVIK_CALL filesDone(int32_t n, ArchiveWriter* w)
{
    rec(w).events.push_back("filesDone " + std::to_string(n));
    return n == 0 ? rec(w).firstFilesDoneAnswer : 0;
}
void TORVIK_CALL filesEnd(ArchiveWriter* w) { rec(w).events.push_back("filesEnd"); }
TvBool TORVIK_CALL createBegin(ArchiveWriter* w)
{
    rec(w).events.push_back("createBegin");
    return rec(w).createBeginAnswer;
}
void TORVIK_CALL changedName(const char* name, ArchiveWriter* w) { rec(w).events.push_back("changed " + baseOf(name)); }
void TORVIK_CALL createEnd(ArchiveWriter* w) { rec(w).events.push_back("createEnd"); }
TvBool TORVIK_CALL fileScan(ArchiveWriter* w)
{
    rec(w).events.push_back("scan " + baseOf(getWriterFileName(w)));
    return rec(w).scanAnswer;
}
TvBool TORVIK_CALL encodeBegin(ArchiveWriter* w)
{
    std::string name = baseOf(getWriterFileName(w));
    rec(w).events.push_back("encodeBegin " + name);
    return name != rec(w).skipEncodeOf;
}
void TORVIK_CALL encodeEnd(ArchiveWriter* w) { rec(w).events.push_back("encodeEnd"); }
TvBool TORVIK_CALL errorCallback(TvError, ArchiveWriter* w)
{
    rec(w).events.push_back("error");
    return 1;
}

class ZipWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writer_ = newArchiveWriter();
        ASSERT_NE(writer_, nullptr);
        setWriterArchiveFormat(formatZip, writer_);
    }
    void TearDown() override { deleteArchiveWriter(writer_); }

    void record()
    {
        setWriterUserData(reinterpret_cast<TvOpaque>(&recorder_), writer_);
        setWriterProgressSizeBegin(sizeBegin, writer_);
        setWriterProgressSizeMove(sizeMove, writer_);
        setWriterProgressSizeEnd(sizeEnd, writer_);
        setWriterProgressFilesBegin(filesBegin, writer_);
        setWriterProgressFilesDone(filesDone, writer_);
        setWriterProgressFilesEnd(filesEnd, writer_);
        setWriterArchiveCreateBegin(createBegin, writer_);
        setWriterArchiveChangedName(changedName, writer_);
        setWriterArchiveCreateEnd(createEnd, writer_);
        setWriterFileScan(fileScan, writer_);
        setWriterFileEncodeBegin(encodeBegin, writer_);
        setWriterFileEncodeEnd(encodeEnd, writer_);
        setWriterError(errorCallback, writer_);
    }

    bool pack(const std::vector<std::string>& sources, const std::string& archive = "")
    {
        std::vector<const char*> paths;
        for (const auto& s : sources) paths.push_back(s.c_str());
        paths.push_back(nullptr);
        setWriterArchiveName(archive.c_str(), writer_);
        return createArchive(paths.data(), writer_) != 0;
    }

    ArchiveWriter* writer_ = nullptr;
    Recorder recorder_;
};

std::set<std::string> namesOf(const ziptest::Archive& a)
{
    std::set<std::string> names;
    for (const auto& e : a.entries) names.insert(e.name);
    return names;
}

// Layout rules every finished archive keeps.
void expectSoundLayout(const ziptest::Archive& a)
{
    ASSERT_TRUE(a.valid) << a.problem;
    EXPECT_EQ(a.count, a.countAgain);
    EXPECT_EQ(a.count, a.entries.size());
    EXPECT_EQ(a.commentLength, 0);
    EXPECT_EQ(a.centralOffset, a.sumOfLocalParts);
    auto crc32 = torvik::CrcEngine::crc32();
    for (const auto& e : a.entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.versionMadeBy, torvik::kZipVersionMadeBy);
        EXPECT_EQ(e.flags, 0);
        EXPECT_EQ(e.extraLength, 0);
        EXPECT_EQ(e.commentLength, 0);
        EXPECT_EQ(e.disk, 0);
        EXPECT_EQ(e.internalAttributes, 0);
        EXPECT_EQ(e.localExtraLength, 0);
        EXPECT_TRUE(e.method == 0 || e.method == 8);
        EXPECT_EQ(e.versionNeeded, e.method == 8 ? 20 : 10);
        // the local header was rewritten with the final values
        EXPECT_EQ(e.localName, e.name);
        EXPECT_EQ(e.localVersionNeeded, e.versionNeeded);
        EXPECT_EQ(e.localFlags, e.flags);
        EXPECT_EQ(e.localMethod, e.method);
        EXPECT_EQ(e.localDosTime, e.dosTime);
        EXPECT_EQ(e.localCrc, e.crc);
        EXPECT_EQ(e.localCompressed, e.compressedSize);
        EXPECT_EQ(e.localUncompressed, e.uncompressedSize);
        EXPECT_FALSE(e.name.empty());
        EXPECT_NE(e.name[0], '/');
        EXPECT_EQ(e.name.find('\\'), std::string::npos);
        if (e.method == 0) {
            EXPECT_EQ(e.compressedSize, e.uncompressedSize);
            EXPECT_EQ(crc32.of(e.data.data(), e.data.size()), e.crc);
        }
    }
}

const ziptest::Entry* find(const ziptest::Archive& a, const std::string& name)
{
    for (const auto& e : a.entries)
        if (e.name == name) return &e;
    return nullptr;
}

TEST_F(ZipWriterTest, OneFileGivesAnArchiveNamedAfterIt)
{
    TempDir dir;
    tvtest::writeFile(dir / "a.txt", std::string("hello hello hello hello\n"));
    ASSERT_TRUE(pack({dir / "a.txt"}));
    EXPECT_EQ(getWriterError(writer_), noEngineError);
    EXPECT_EQ(std::string(getWriterArchiveName(writer_)), dir / "a.txt.zip");
    ziptest::Archive a = ziptest::inspectFile(dir / "a.txt.zip");
    expectSoundLayout(a);
    ASSERT_EQ(a.entries.size(), 1u);
    EXPECT_EQ(a.entries[0].name, "a.txt");
    EXPECT_EQ(a.entries[0].uncompressedSize, 24u);
    EXPECT_EQ(a.entries[0].crc, torvik::CrcEngine::crc32().of("hello hello hello hello\n", 24));
}

TEST_F(ZipWriterTest, FolderTreeKeepsFoldersEmptyFilesAndNesting)
{
    TempDir dir;
    tvtest::makeFolders(dir / "d/s");
    tvtest::makeFolders(dir / "d/n/m");
    tvtest::writeFile(dir / "d/f", tvtest::randomBytes(5000, 9));
    tvtest::writeFile(dir / "d/empty", std::string());
    tvtest::writeFile(dir / "d/n/m/deep.txt", std::string(70000, 'z'));
    record();
    ASSERT_TRUE(pack({dir / "d"}, dir / "out.zip"));
    ziptest::Archive a = ziptest::inspectFile(dir / "out.zip");
    expectSoundLayout(a);
    EXPECT_EQ(namesOf(a), (std::set<std::string>{"d/", "d/s/", "d/n/", "d/n/m/", "d/f", "d/empty", "d/n/m/deep.txt"}));
    EXPECT_EQ(a.entries[0].name, "d/");  // the folder before what it holds
    for (const char* folder : {"d/", "d/s/", "d/n/", "d/n/m/"}) {
        const ziptest::Entry* e = find(a, folder);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->method, 0);
        EXPECT_EQ(e->crc, 0u);
        EXPECT_EQ(e->compressedSize, 0u);
        EXPECT_EQ(e->uncompressedSize, 0u);
        EXPECT_EQ(e->externalAttributes & 0x10, 0x10u);
        EXPECT_EQ(e->externalAttributes >> 16 & 0xF000, 0x4000u);  // the stat type bits of a folder
    }
    const ziptest::Entry* empty = find(a, "d/empty");
    EXPECT_EQ(empty->method, 0);
    EXPECT_EQ(empty->crc, 0u);
    EXPECT_EQ(empty->externalAttributes >> 16 & 0xF000, 0x8000u);
    EXPECT_EQ(find(a, "d/n/m/deep.txt")->uncompressedSize, 70000u);
    // only files count as written: three of them
    EXPECT_EQ(recorder_.events.back(), "createEnd");
    EXPECT_NE(std::find(recorder_.events.begin(), recorder_.events.end(), "filesDone 3"), recorder_.events.end());
    EXPECT_EQ(std::find(recorder_.events.begin(), recorder_.events.end(), "filesDone 4"), recorder_.events.end());
    EXPECT_EQ(recorder_.lastMove, 75000u);
}

TEST_F(ZipWriterTest, FilesThatDoNotShrinkAreStoredAfterAll)
{
    TempDir dir;
    Bytes tiny = tvtest::randomBytes(10, 21), block = tvtest::randomBytes(20000, 22);
    tvtest::makeFolders(dir / "d");
    tvtest::writeFile(dir / "d/tiny", tiny);
    tvtest::writeFile(dir / "d/block", block);
    ASSERT_TRUE(pack({dir / "d"}, dir / "raw.zip"));
    ziptest::Archive a = ziptest::inspectFile(dir / "raw.zip");
    expectSoundLayout(a);
    for (const auto& [name, data] : {std::pair{"d/tiny", tiny}, std::pair{"d/block", block}}) {
        const ziptest::Entry* e = find(a, name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->method, 0) << name;
        EXPECT_EQ(e->versionNeeded, 10) << name;
        EXPECT_EQ(e->compressedSize, data.size()) << name;
        EXPECT_EQ(e->data, data) << name;
    }
}

TEST_F(ZipWriterTest, SeveralSourcesKeepTheirOrderAndBareNames)
{
    TempDir dir;
    tvtest::makeFolders(dir / "x/y");
    tvtest::writeFile(dir / "x/y/two", std::string("2"));
    tvtest::writeFile(dir / "one", std::string("1"));
    ASSERT_TRUE(pack({dir / "one", dir / "x/y"}, dir / "several.zip"));
    ziptest::Archive a = ziptest::inspectFile(dir / "several.zip");
    expectSoundLayout(a);
    ASSERT_EQ(a.entries.size(), 3u);
    EXPECT_EQ(a.entries[0].name, "one");
    EXPECT_EQ(a.entries[1].name, "y/");
    EXPECT_EQ(a.entries[2].name, "y/two");
}

TEST_F(ZipWriterTest, CallbacksComeInTheirOrder)
{
    TempDir dir;
    tvtest::makeFolders(dir / "d");
    tvtest::writeFile(dir / "d/only", std::string(100, 'q'));
    record();
    ASSERT_TRUE(pack({dir / "d"}, dir / "order.zip"));
    std::vector<std::string> expected = {"scan only",        "createBegin",   "sizeBegin 100",   "filesBegin 1",
                                         "filesDone 0",      "encodeBegin d", "encodeEnd",       "encodeBegin only",
                                         "encodeEnd",        "filesDone 1",   "sizeEnd",         "filesEnd",
                                         "createEnd"};
    EXPECT_EQ(recorder_.events, expected);
}

TEST_F(ZipWriterTest, DeclinedCallbacksAbortAndLeaveNoArchive)
{
    struct Case {
        const char* what;
        bool scan, createBegin, firstFilesDone;
    } cases[] = {
        {"FileScan", false, true, true},
        {"ArchiveCreateBegin", true, false, true},
        {"ProgressFilesDone(0)", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        tvtest::writeFile(dir / "f", std::string("data"));
        recorder_ = Recorder{};
        recorder_.scanAnswer = c.scan;
        recorder_.createBeginAnswer = c.createBegin;
        recorder_.firstFilesDoneAnswer = c.firstFilesDone;
        record();
        EXPECT_FALSE(pack({dir / "f"}, dir / "never.zip"));
        EXPECT_EQ(getWriterError(writer_), engineErrorAborted);
        EXPECT_EQ(tvtest::listTree(dir.path()), std::vector<std::string>{"f"});
        // no closing notifications for a run that never started writing
        EXPECT_EQ(std::count(recorder_.events.begin(), recorder_.events.end(), "createEnd"), 0);
    }
}

TEST_F(ZipWriterTest, DeclinedFileEncodeBeginLeavesThatFileOut)
{
    TempDir dir;
    tvtest::makeFolders(dir / "d");
    tvtest::writeFile(dir / "d/keep", std::string("k"));
    tvtest::writeFile(dir / "d/drop", std::string("d"));
    record();
    recorder_.skipEncodeOf = "drop";
    ASSERT_TRUE(pack({dir / "d"}, dir / "part.zip"));
    ziptest::Archive a = ziptest::inspectFile(dir / "part.zip");
    expectSoundLayout(a);
    EXPECT_EQ(namesOf(a), (std::set<std::string>{"d/", "d/keep"}));
}

TEST_F(ZipWriterTest, ExistingArchivesGetNumberedNamesOrAreReplaced)
{
    TempDir dir;
    tvtest::writeFile(dir / "a", std::string("new content"));
    tvtest::writeFile(dir / "a.zip", std::string("old"));
    tvtest::writeFile(dir / "a_1.zip", std::string("old 1"));
    record();
    ASSERT_TRUE(pack({dir / "a"}, dir / "a.zip"));
    EXPECT_EQ(std::string(getWriterArchiveName(writer_)), dir / "a_2.zip");
    EXPECT_EQ(recorder_.events[1], "changed a_2.zip");
    EXPECT_EQ(tvtest::readFile(dir / "a.zip"), Bytes({'o', 'l', 'd'}));
    expectSoundLayout(ziptest::inspectFile(dir / "a_2.zip"));

    setWriterOnConflict(0, writer_);
    recorder_.events.clear();
    ASSERT_TRUE(pack({dir / "a"}, dir / "a.zip"));
    EXPECT_EQ(std::string(getWriterArchiveName(writer_)), dir / "a.zip");
    ziptest::Archive replaced = ziptest::inspectFile(dir / "a.zip");
    expectSoundLayout(replaced);
    EXPECT_EQ(namesOf(replaced), std::set<std::string>{"a"});
    EXPECT_EQ(std::count_if(recorder_.events.begin(), recorder_.events.end(),
                            [](const std::string& e) { return e.rfind("changed", 0) == 0; }),
              0);
}

TEST_F(ZipWriterTest, TrailingDotsAreDroppedFromTheDefaultName)
{
    TempDir dir;
    tvtest::writeFile(dir / "report.", std::string("r"));  // Windows drops the dot itself
    std::string source = dir / "report.";
    if (!torvik::pathExists(source)) GTEST_SKIP() << "the file system keeps no trailing dot";
    ASSERT_TRUE(pack({source}));
    EXPECT_EQ(std::string(getWriterArchiveName(writer_)), dir / "report.zip");
}

TEST_F(ZipWriterTest, ArchiveInsideASourceFolderIsNotStoredInItself)
{
    TempDir dir;
    tvtest::makeFolders(dir / "d");
    tvtest::writeFile(dir / "d/f", std::string("f"));
    tvtest::writeFile(dir / "d/self.zip", std::string("an older archive of the same name"));
    setWriterOnConflict(0, writer_);
    ASSERT_TRUE(pack({dir / "d"}, dir / "d/self.zip"));
    ziptest::Archive a = ziptest::inspectFile(dir / "d/self.zip");
    expectSoundLayout(a);
    EXPECT_EQ(namesOf(a), (std::set<std::string>{"d/", "d/f"}));

    // with a fresh name the new archive is not met as a source either
    setWriterOnConflict(1, writer_);
    ASSERT_TRUE(pack({dir / "d"}, dir / "d/self.zip"));
    EXPECT_EQ(std::string(getWriterArchiveName(writer_)), dir / "d/self_1.zip");
    EXPECT_EQ(namesOf(ziptest::inspectFile(dir / "d/self_1.zip")), (std::set<std::string>{"d/", "d/f", "d/self.zip"}));
}

int64_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

uint32_t dos(int year, int month, int day, int hour, int minute, int second)
{
    return uint32_t((year - 1980) << 9 | month << 5 | day) << 16 | uint32_t(hour << 11 | minute << 5 | second / 2);
}

TEST_F(ZipWriterTest, TimesAreMsDosTimesWithTheirFloorAndTwoSecondSteps)
{
    TempDir dir;
    tvtest::makeFolders(dir / "t");
    struct Case {
        const char* name;
        int64_t time;
        uint32_t expected;
    } cases[] = {
        {"odd", localTime(2001, 3, 4, 10, 15, 31), dos(2001, 3, 4, 10, 15, 32)},
        {"even", localTime(2001, 3, 4, 10, 15, 30), dos(2001, 3, 4, 10, 15, 30)},
        {"old", localTime(1975, 6, 1, 12, 0, 0), dos(1980, 1, 1, 0, 0, 0)},
        {"late", localTime(2037, 12, 31, 23, 59, 58), dos(2037, 12, 31, 23, 59, 58)},
    };
    for (const Case& c : cases) {
        std::string path = dir / (std::string("t/") + c.name);
        tvtest::writeFile(path, std::string("t"));
        ASSERT_EQ(torvik::setFileTime(path, c.time), torvik::kFileOk) << c.name;
    }
    ASSERT_TRUE(pack({dir / "t"}, dir / "times.zip"));
    ziptest::Archive a = ziptest::inspectFile(dir / "times.zip");
    expectSoundLayout(a);
    for (const Case& c : cases) {
        const ziptest::Entry* e = find(a, std::string("t/") + c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->dosTime, c.expected) << c.name;
    }
    std::tm far{};
    far.tm_year = 2200 - 1900;
    far.tm_mon = 0;
    far.tm_mday = 1;
    EXPECT_EQ(torvik::packDosTime(far), dos(2107, 12, 31, 23, 59, 58));
}

TEST_F(ZipWriterTest, ExternalAttributesCarryReadOnlyAndTheStatMode)
{
    TempDir dir;
    tvtest::makeFolders(dir / "d");
    tvtest::writeFile(dir / "d/ro", std::string("read only"));
    tvtest::writeFile(dir / "d/rw", std::string("writable"));
    torvik::setReadOnly(dir / "d/ro");
    ASSERT_TRUE(pack({dir / "d"}, dir / "attr.zip"));
    ziptest::Archive a = ziptest::inspectFile(dir / "attr.zip");
    expectSoundLayout(a);
    const ziptest::Entry* ro = find(a, "d/ro");
    const ziptest::Entry* rw = find(a, "d/rw");
    ASSERT_TRUE(ro && rw);
    EXPECT_EQ(ro->externalAttributes & 0x01, 0x01u);
    EXPECT_EQ(rw->externalAttributes & 0x01, 0x00u);
    EXPECT_EQ(ro->externalAttributes & ~0xFFFF00FFu, 0u);  // bits 8..15 stay clear
    EXPECT_EQ(ro->externalAttributes >> 16 & 0200, 0u);     // owner write permission gone
    EXPECT_EQ(rw->externalAttributes >> 16 & 0200, 0200u);
}

TEST_F(ZipWriterTest, MissingSourceOrEmptyListWritesNothing)
{
    TempDir dir;
    record();
    EXPECT_FALSE(pack({dir / "missing"}, dir / "m.zip"));
    // reported through Error with the path and the system's reason, as the Torvik writer does
    EXPECT_EQ(getWriterError(writer_), engineErrorInputScan);
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"scan missing", "error"}));
    EXPECT_EQ(getWriterFileName(writer_), dir / "missing");
    EXPECT_EQ(getWriterExtError(writer_), ENOENT);
    EXPECT_TRUE(tvtest::listTree(dir.path()).empty());

    // a run that stores nothing is no success
    recorder_.events.clear();
    const char* none[] = {nullptr};
    EXPECT_FALSE(createArchive(none, writer_));
    EXPECT_EQ(getWriterError(writer_), engineErrorNumberOfFiles);
    EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(ZipWriterTest, EmptyFoldersAloneStillMakeAnArchive)
{
    TempDir dir;
    tvtest::makeFolders(dir / "hollow/inner");
    ASSERT_TRUE(pack({dir / "hollow"}, dir / "hollow.zip"));
    ziptest::Archive a = ziptest::inspectFile(dir / "hollow.zip");
    expectSoundLayout(a);
    EXPECT_EQ(namesOf(a), (std::set<std::string>{"hollow/", "hollow/inner/"}));
}

TEST_F(ZipWriterTest, ARunThatCannotCreateTheArchiveLeavesNothing)
{
    TempDir dir;
    tvtest::writeFile(dir / "f", std::string("f"));
    tvtest::makeFolders(dir / "taken.zip");  // a folder sits where the archive should go
    setWriterOnConflict(0, writer_);
    record();
    EXPECT_FALSE(pack({dir / "f"}, dir / "taken.zip"));
    EXPECT_EQ(getWriterError(writer_), engineErrorOutputOpen);
    EXPECT_TRUE(torvik::isFolder(dir / "taken.zip"));
    EXPECT_EQ(recorder_.events.back(), "createEnd");  // closing notifications follow a failure
}

TEST(ZipWriterLimits, EntryCountStopsAtWhatTheEndRecordHolds)
{
    EXPECT_TRUE(torvik::zipHasRoomForEntry(0));
    EXPECT_TRUE(torvik::zipHasRoomForEntry(65534));
    EXPECT_FALSE(torvik::zipHasRoomForEntry(65535));
}

TEST(ZipWriterThreads, TwoWritersOnTwoThreadsBothMakeSoundArchives)
{
    TempDir dir;
    for (const char* side : {"left", "right"}) {
        tvtest::makeFolders(dir / (std::string(side) + "/sub"));
        for (int i = 0; i < 6; ++i) {
            Bytes data = tvtest::randomBytes(40000 + i * 1000, side[0] + i);
            data.resize(data.size() + 30000, uint8_t(i));  // something to compress
            tvtest::writeFile(dir / (std::string(side) + "/sub/f" + std::to_string(i)), data);
        }
    }
    auto run = [&dir](const std::string& side, bool* ok) {
        ArchiveWriter* w = newArchiveWriter();
        setWriterArchiveFormat(formatZip, w);
        std::string source = dir / side, archive = dir / (side + ".zip");
        setWriterArchiveName(archive.c_str(), w);
        const char* paths[] = {source.c_str(), nullptr};
        *ok = createArchive(paths, w) != 0;
        deleteArchiveWriter(w);
    };
    bool leftOk = false, rightOk = false;
    std::thread left(run, "left", &leftOk), right(run, "right", &rightOk);
    left.join();
    right.join();
    ASSERT_TRUE(leftOk);
    ASSERT_TRUE(rightOk);
    for (const char* side : {"left", "right"}) {
        ziptest::Archive a = ziptest::inspectFile(dir / (std::string(side) + ".zip"));
        expectSoundLayout(a);
        EXPECT_EQ(a.entries.size(), 8u);
        for (int i = 0; i < 6; ++i) {
            const ziptest::Entry* e = find(a, std::string(side) + "/sub/f" + std::to_string(i));
            ASSERT_NE(e, nullptr);
            Bytes data = tvtest::readFile(dir / (std::string(side) + "/sub/f" + std::to_string(i)));
            EXPECT_EQ(e->crc, torvik::CrcEngine::crc32().of(data.data(), data.size()));
        }
    }
}

}  // namespace
