// The writer object through the exported C interface, and the steps that the
// format writers share. Runs natively and under Wine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/archive_writer.h"
#include "frame/writer_steps.h"
#include "core/crc.h"
#include "test_support.h"
#include "torvik32.h"

using tvtest::TempDir;

namespace {

// Lets a unique_ptr release a writer through deleteArchiveWriter.
struct WriterDeleter {
    void operator()(ArchiveWriter* w) const { deleteArchiveWriter(w); }
};
using WriterPtr = std::unique_ptr<ArchiveWriter, WriterDeleter>;

// Uses EXPECT rather than ASSERT, so a null writer is recorded as a failure but is still returned
// to the caller.
WriterPtr makeWriter()
{
    WriterPtr w(newArchiveWriter());
    EXPECT_NE(w, nullptr);
    return w;
}

// Callback log kept in the writer's user data.
struct Log {
    std::vector<std::string> events;
};
// Reads the writer's user data back as a Log. Before any callback can fire, the user data must
// have been set to the address of a live Log.
Log& logOf(ArchiveWriter* w) { return *reinterpret_cast<Log*>(getWriterUserData(w)); }
void TORVIK_CALL onChangedName(const char* name, ArchiveWriter* w) { logOf(w).events.push_back(std::string("changed:") + name); }
TvBool TORVIK_CALL onBegin(ArchiveWriter* w)
{
    logOf(w).events.push_back("begin");
    return 1;
}
// Records the writer's current file name. The entry is "scan:" with nothing after it when no file
// name has been set.
TvBool TORVIK_CALL onScan(ArchiveWriter* w)
{
    logOf(w).events.push_back(std::string("scan:") + getWriterFileName(w));
    return 1;
}
// Answers 0; callError then returns false, as the callback test below shows.
TvBool TORVIK_CALL onError(TvError code, ArchiveWriter* w)
{
    logOf(w).events.push_back("error:" + std::to_string(code));
    return 0;
}

// The extended error starts at noEngineError as well. Only Torvik and Zip can be written, across
// the whole range from -1 to formatCount.
TEST(ArchiveWriter, NewWriterStartsWithTheDocumentedValues)
{
    WriterPtr w = makeWriter();
    EXPECT_EQ(getWriterError(w.get()), noEngineError);
    EXPECT_EQ(getWriterExtError(w.get()), noEngineError);
    EXPECT_EQ(getWriterCompLevel(w.get()), -1);
    EXPECT_EQ(getWriterOnConflict(w.get()), 1);
    EXPECT_EQ(getWriterTextOut(w.get()), 0);
    EXPECT_EQ(getWriterUserData(w.get()), 0u);
    EXPECT_EQ(getJavaWriter(w.get()), 0u);
    EXPECT_EQ(getCppWriter(w.get()), 0u);
    EXPECT_STREQ(getWriterArchiveName(w.get()), "");
    EXPECT_STREQ(getWriterFileName(w.get()), "");
    for (TvFormat f = -1; f <= formatCount; ++f) {
        bool writable = f == formatTorvik || f == formatZip;
        EXPECT_EQ(willWrite(f, w.get()), writable) << f;
        EXPECT_EQ(canWrite(f, w.get()), writable) << f;
    }
}

TEST(ArchiveWriter, FormatSelectionAnswersAndOutOfRangeCodes)
{
    WriterPtr w = makeWriter();
    EXPECT_FALSE(canWrite(29, w.get()));
    EXPECT_FALSE(willWrite(-1, w.get()));
    // doNotWrite returns the code for a code in range, 7 here, and returns 0 for the out-of-range
    // code 29.
    EXPECT_EQ(doNotWrite(7, w.get()), 7);
    EXPECT_EQ(doNotWrite(29, w.get()), 0);
    EXPECT_EQ(doNotWrite(formatZip, w.get()), formatZip);
    EXPECT_FALSE(willWrite(formatZip, w.get()));
    EXPECT_TRUE(doWrite(formatZip, w.get()));
    EXPECT_TRUE(willWrite(formatZip, w.get()));
    EXPECT_FALSE(doWrite(formatArc, w.get()));  // cannot be written: stays unselected
    EXPECT_FALSE(willWrite(formatArc, w.get()));
    EXPECT_FALSE(doWrite(-5, w.get()));

    // After doNotWriteAny no format is selected. doWriteAll then returns false, yet it selects
    // exactly the two writable formats and leaves gzip off.
    EXPECT_NE(doNotWriteAny(w.get()), 0);
    for (TvFormat f = 0; f < formatCount; ++f) EXPECT_FALSE(willWrite(f, w.get()));
    EXPECT_FALSE(doWriteAll(w.get()));  // most formats cannot be written
    EXPECT_TRUE(willWrite(formatTorvik, w.get()));
    EXPECT_TRUE(willWrite(formatZip, w.get()));
    EXPECT_FALSE(willWrite(formatGzip, w.get()));
}

TEST(ArchiveWriter, SettingsAndSlotsAreStoredAndReturned)
{
    WriterPtr w = makeWriter();
    setWriterTextOut(2, w.get());
    setWriterCompLevel(9, w.get());
    setWriterOnConflict(0, w.get());
    setWriterUserData(0x1234, w.get());
    setJavaWriter(77, w.get());
    setCppWriter(88, w.get());
    // The Mac type and creator are only stored here; the test never reads them back.
    setWriterMacType(0x54455854, w.get());
    setWriterMacCreator(0x74747874, w.get());
    EXPECT_EQ(getWriterTextOut(w.get()), 2);
    EXPECT_EQ(getWriterCompLevel(w.get()), 9);
    EXPECT_EQ(getWriterOnConflict(w.get()), 0);
    EXPECT_EQ(getWriterUserData(w.get()), 0x1234u);
    EXPECT_EQ(getJavaWriter(w.get()), 77u);
    EXPECT_EQ(getCppWriter(w.get()), 88u);
    // a pointer fits the opaque values
    int local = 0;
    // A pointer put in the user data comes back unchanged, so callbacks can find their own state
    // through it.
    setWriterUserData(reinterpret_cast<TvOpaque>(&local), w.get());
    EXPECT_EQ(reinterpret_cast<int*>(getWriterUserData(w.get())), &local);
}

TEST(ArchiveWriter, TextsAreCopiedAndCutTo260Characters)
{
    WriterPtr w = makeWriter();
    std::string longName(300, 'n');
    // The 'L' at index 259 is the last character kept, which shows the cut falls at 260 characters
    // and not at 259.
    longName[259] = 'L';
    setWriterArchiveName(longName.c_str(), w.get());
    EXPECT_EQ(std::string(getWriterArchiveName(w.get())), longName.substr(0, 260));
    setWriterFileName(longName.c_str(), w.get());
    EXPECT_EQ(std::strlen(getWriterFileName(w.get())), 260u);

    char buffer[] = "first.zip";
    setWriterArchiveName(buffer, w.get());
    buffer[0] = 'X';  // the writer holds its own copy
    EXPECT_STREQ(getWriterArchiveName(w.get()), "first.zip");
    // A null name gives back an empty string.
    setWriterArchiveName(nullptr, w.get());
    EXPECT_STREQ(getWriterArchiveName(w.get()), "");
}

TEST(ArchiveWriter, FormatsWithoutWriterFailWithCode3AndFireNothing)
{
    WriterPtr w = makeWriter();
    Log log;
    setWriterUserData(reinterpret_cast<TvOpaque>(&log), w.get());
    setWriterArchiveCreateBegin(onBegin, w.get());
    setWriterFileScan(onScan, w.get());
    TempDir dir;
    tvtest::writeFile(dir / "a.txt", std::string("abc"));
    std::string source = dir / "a.txt";
    const char* paths[] = {source.c_str(), nullptr};
    // The list includes the out-of-range codes 29 and -1. Every format in it fails with
    // format-not-supported before any callback fires, and the source folder is left unchanged.
    for (TvFormat f : std::initializer_list<TvFormat>{formatUnknown, formatArc, formatGzip, 29, -1, formatUnixCompress, formatUuencode, formatBinHex,
                       formatMacBinary, formatTorvikSegment, formatKestrane}) {
        setWriterArchiveFormat(f, w.get());
        EXPECT_FALSE(createArchive(paths, w.get())) << f;
        EXPECT_EQ(getWriterError(w.get()), engineErrorFormatNotSupported) << f;
    }
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(tvtest::listTree(dir.path()), std::vector<std::string>{"a.txt"});
}

TEST(ArchiveWriter, SettingTheErrorCallbackLeavesTheErrorField)
{
    WriterPtr w = makeWriter();
    setWriterArchiveFormat(formatUnknown, w.get());
    const char* none[] = {nullptr};
    // Creating with an empty source list and an unknown format stores format-not-supported.
    // Setting the error callback leaves it in place, and so does resetting it.
    createArchive(none, w.get());
    ASSERT_EQ(getWriterError(w.get()), engineErrorFormatNotSupported);
    setWriterError(onError, w.get());
    EXPECT_EQ(getWriterError(w.get()), engineErrorFormatNotSupported);
    resetWriterError(w.get());
    EXPECT_EQ(getWriterError(w.get()), engineErrorFormatNotSupported);
}

TEST(ArchiveWriter, CallbacksCanBeResetOneByOneOrAll)
{
    WriterPtr w = makeWriter();
    Log log;
    setWriterUserData(reinterpret_cast<TvOpaque>(&log), w.get());
    ArchiveWriter* raw = w.get();
    setWriterError(onError, raw);
    setWriterFileScan(onScan, raw);
    // With onError installed, callError returns its answer, false. After the reset the default
    // answer is true.
    EXPECT_FALSE(raw->callError(engineErrorInputScan));
    EXPECT_TRUE(raw->callFileScan());
    resetWriterError(raw);
    EXPECT_TRUE(raw->callError(engineErrorInputScan));  // the default answers true
    resetAllWriterCallbacks(raw);
    EXPECT_TRUE(raw->callFileScan());
    // The log holds just these two entries, so the default callbacks put back by the resets add
    // nothing to it.
    EXPECT_EQ(log.events, (std::vector<std::string>{"error:5", "scan:"}));
    setWriterFileScan(nullptr, raw);  // null puts the default back
    EXPECT_TRUE(raw->callFileScan());
}

TEST(ArchiveWriter, PasswordAndKeyAreCopiedAndReplaced)
{
    WriterPtr w = makeWriter();
    EXPECT_TRUE(setWriterPassword("secret", w.get()));
    EXPECT_EQ(getWriterError(w.get()), noEngineError);
    // Reaches into the writer's stored password to show the first value is replaced by the second,
    // and that deletePassword releases it.
    EXPECT_STREQ(reinterpret_cast<const char*>(w->password.data()), "secret");
    EXPECT_TRUE(setWriterPassword("other", w.get()));
    EXPECT_STREQ(reinterpret_cast<const char*>(w->password.data()), "other");
    deleteWriterPassword(w.get());
    EXPECT_FALSE(w->password.held());

    const uint8_t key[] = {1, 2, 3, 4};
    EXPECT_TRUE(setWriterKey(key, 4, w.get()));
    ASSERT_EQ(w->key.size(), 4u);
    EXPECT_EQ(std::memcmp(w->key.data(), key, 4), 0);
    // Setting a key size of 3 replaces the 4-byte key with 3 bytes that are all zero.
    EXPECT_TRUE(setWriterKeySize(3, w.get()));
    ASSERT_EQ(w->key.size(), 3u);
    EXPECT_EQ(w->key.data()[0] | w->key.data()[1] | w->key.data()[2], 0);
    deleteWriterKey(w.get());
    EXPECT_EQ(w->key.size(), 0u);
    EXPECT_FALSE(w->key.held());
}

TEST(SecretBytes, WipeOverwritesTheBytesInPlace)
{
    torvik::SecretBytes secret;
    secret.assign("hunter2", 7);
    // Keeps a pointer into the secret's storage, so the bytes can still be checked after the wipe.
    const uint8_t* p = secret.data();
    secret.wipe();  // memory still held: the bytes can be looked at
    for (int i = 0; i < 7; ++i) EXPECT_EQ(p[i], 0) << i;
    // clear, unlike wipe, releases the memory, and held() then reports false.
    secret.clear();
    EXPECT_FALSE(secret.held());
}

TEST(ArchiveWriter, NullHandlesAreRefusedQuietly)
{
    deleteArchiveWriter(nullptr);
    EXPECT_EQ(getWriterError(nullptr), noEngineError);
    EXPECT_FALSE(createArchive(nullptr, nullptr));
    EXPECT_FALSE(setWriterPassword("x", nullptr));
    EXPECT_STREQ(getWriterArchiveName(nullptr), "");
}

// ---- Shared steps -------------------------------------------------------------

TEST(WriterSteps, DefaultNameFollowsTheFirstSourceWithoutTrailingDots)
{
    // With no archive name set, the name comes from the first source. "report." loses its trailing
    // dot and gains ".zip", giving report.zip in the same folder.
    TempDir dir;
    tvtest::writeFile(dir / "report.", std::string("x"));
    WriterPtr w = makeWriter();
    std::string source = dir / "report.";
    ASSERT_EQ(torvik::settleArchiveName(*w, source.c_str(), ".zip"), noEngineError);
    EXPECT_EQ(std::string(getWriterArchiveName(w.get())), dir / "report.zip");
}

TEST(WriterSteps, ExistingArchiveGetsTheFirstFreeNumberedName)
{
    TempDir dir;
    tvtest::writeFile(dir / "a.zip", std::string("old"));
    // a.zip exists and a_1.zip is a folder, so a_2.zip is the first free numbered name. The
    // changed-name callback receives it as a full path.
    tvtest::makeFolders(dir / "a_1.zip");  // a folder of that name is taken too
    WriterPtr w = makeWriter();
    Log log;
    setWriterUserData(reinterpret_cast<TvOpaque>(&log), w.get());
    setWriterArchiveChangedName(onChangedName, w.get());
    std::string name = dir / "a.zip";
    setWriterArchiveName(name.c_str(), w.get());
    // The source argument plays no part once an archive name has been set.
    ASSERT_EQ(torvik::settleArchiveName(*w, "ignored", ".zip"), noEngineError);
    EXPECT_EQ(std::string(getWriterArchiveName(w.get())), dir / "a_2.zip");
    EXPECT_EQ(log.events, std::vector<std::string>{"changed:" + (dir / "a_2.zip")});

    // on-conflict 0 keeps the name: the existing file is to be replaced
    log.events.clear();
    // With on-conflict set to 0 the name is kept as given and the changed-name callback is not
    // called.
    setWriterOnConflict(0, w.get());
    setWriterArchiveName(name.c_str(), w.get());
    ASSERT_EQ(torvik::settleArchiveName(*w, "ignored", ".zip"), noEngineError);
    EXPECT_EQ(std::string(getWriterArchiveName(w.get())), name);
    EXPECT_TRUE(log.events.empty());
}

TEST(WriterSteps, AllNumberedNamesTakenFailsWithoutTouchingAnyFile)
{
    TempDir dir;
    tvtest::writeFile(dir / "b.zip", std::string("keep"));
    // b.zip and every numbered name from b_1 to b_999 are taken, so settling fails with
    // engineErrorOutputOpen. The 1000 entries that remain show that nothing was created or
    // removed.
    for (int n = 1; n <= 999; ++n) tvtest::writeFile(dir / ("b_" + std::to_string(n) + ".zip"), std::string("k"));
    WriterPtr w = makeWriter();
    std::string name = dir / "b.zip";
    setWriterArchiveName(name.c_str(), w.get());
    EXPECT_EQ(torvik::settleArchiveName(*w, nullptr, ".zip"), engineErrorOutputOpen);
    EXPECT_EQ(tvtest::listTree(dir.path()).size(), 1000u);
}

// Missing parent folders of the archive name, here x and then y, are created while the name is
// settled.
TEST(WriterSteps, HoldingFolderIsCreatedWithItsParents)
{
    TempDir dir;
    WriterPtr w = makeWriter();
    std::string name = dir / "x/y/out.trv";
    setWriterArchiveName(name.c_str(), w.get());
    ASSERT_EQ(torvik::settleArchiveName(*w, nullptr, ".trv"), noEngineError);
    EXPECT_TRUE(torvik::isFolder(dir / "x/y"));
}

TEST(WriterSteps, SourceRootNames)
{
    TempDir dir;
    tvtest::makeFolders(dir / "top/inner");
    std::string sep(1, torvik::kPathSep);
    // The root name is the last path part. A trailing separator is dropped first, and ".." goes
    // back up, so top/inner/.. gives "top". ".", an empty path, top/. and a lone separator all
    // give an empty name.
    EXPECT_EQ(torvik::sourceRootName(dir / "top"), "top");
    EXPECT_EQ(torvik::sourceRootName(dir / "top" + sep), "top");
    EXPECT_EQ(torvik::sourceRootName(dir / "top/inner/.."), "top");
    EXPECT_EQ(torvik::sourceRootName("."), "");
    EXPECT_EQ(torvik::sourceRootName(""), "");
    EXPECT_EQ(torvik::sourceRootName(dir / "top/."), "");
    EXPECT_EQ(torvik::sourceRootName(sep), "");
}

// Records each visit with a marker: "F" for a file, ">" on entering a folder and "<" on leaving
// it. Every visit returns noEngineError so the walk goes on.
class Recorder final : public torvik::SourceVisitor {
public:
    int32_t file(const torvik::SourceItem& item) override
    {
        seen.push_back("F " + item.name);
        return noEngineError;
    }
    int32_t enterFolder(const torvik::SourceItem& item) override
    {
        seen.push_back("> " + item.name);
        return noEngineError;
    }
    int32_t leaveFolder(const torvik::SourceItem& item) override
    {
        seen.push_back("< " + item.name);
        return noEngineError;
    }
    std::vector<std::string> seen;
};

TEST(WriterSteps, WalkGivesFoldersDepthFirstWithStoredNames)
{
    TempDir dir;
    tvtest::makeFolders(dir / "d/s");
    tvtest::writeFile(dir / "d/s/f", std::string("1"));
    Recorder r;
    ASSERT_EQ(torvik::walkSource(dir / "d", r), noEngineError);
    // Folder names end in a slash and are stored relative to the source's parent. A file given as
    // the source is stored under its bare name.
    EXPECT_EQ(r.seen, (std::vector<std::string>{"> d/", "> d/s/", "F d/s/f", "< d/s/", "< d/"}));
    Recorder one;
    ASSERT_EQ(torvik::walkSource(dir / "d/s/f", one), noEngineError);
    EXPECT_EQ(one.seen, std::vector<std::string>{"F f"});
}

TEST(WriterSteps, ScanCountsFilesAndLetsTheCallbackSubstituteThePath)
{
    TempDir dir;
    tvtest::makeFolders(dir / "d/e");
    tvtest::writeFile(dir / "d/one", std::string(10, 'a'));
    tvtest::writeFile(dir / "d/e/two", std::string(20, 'b'));
    WriterPtr w = makeWriter();
    Log log;
    setWriterUserData(reinterpret_cast<TvOpaque>(&log), w.get());
    setWriterFileScan(onScan, w.get());
    std::string source = dir / "d";
    const char* paths[] = {source.c_str(), nullptr};
    torvik::ScanTotals totals;
    // Two files are counted, holding 10 + 20 = 30 bytes, and onScan runs once for each.
    ASSERT_EQ(torvik::scanSources(*w, paths, {}, &totals), noEngineError);
    EXPECT_EQ(totals.files, 2);
    EXPECT_EQ(totals.bytes, 30u);
    EXPECT_EQ(log.events.size(), 2u);

    // a missing source: the Zip rules end the scan; the Torvik rules ask the Error callback
    std::string missing = dir / "missing";
    const char* bad[] = {missing.c_str(), source.c_str(), nullptr};
    // Under the default rules the missing first source ends the scan with engineErrorInputOpen.
    EXPECT_EQ(torvik::scanSources(*w, bad, {}, &totals), engineErrorInputOpen);
    torvik::ScanRules ask;
    ask.askOnOpenFailure = true;
    EXPECT_EQ(torvik::scanSources(*w, bad, ask, &totals), noEngineError);  // default Error answer skips
    // The default error answer skips the missing source, so the totals again show just the two
    // files that exist.
    EXPECT_EQ(totals.files, 2);
    setWriterError(onError, w.get());
    // onError answers 0, which ends the scan with engineErrorInputScan.
    EXPECT_EQ(torvik::scanSources(*w, bad, ask, &totals), engineErrorInputScan);

    torvik::ScanRules small;
    small.maxFileSize = 15;
    // The 20-byte file is over the limit of 15, so the scan fails with engineErrorInputScan.
    EXPECT_EQ(torvik::scanSources(*w, paths, small, &totals), engineErrorInputScan);
}

// ---- CRC ----------------------------------------------------------------

TEST(CrcEngine, CheckValuesAndPiecewiseFeeding)
{
    // "123456789" is the standard check input for CRCs. 0xCBF43926 is the CRC-32 check value,
    // 0xBB3D the CRC-16/ARC one, and 0x31C3 the XMODEM one, which uses polynomial 0x1021, a zero
    // start and a zero final XOR, with bits taken in direct order.
    const char* check = "123456789";
    auto crc32 = torvik::CrcEngine::crc32();
    EXPECT_EQ(crc32.of(check, 9), 0xCBF43926u);
    EXPECT_EQ(crc32.tableEntry(1), 0x77073096u);
    auto crc16 = torvik::CrcEngine::crc16();
    EXPECT_EQ(crc16.of(check, 9), 0xBB3Du);  // CRC-16/ARC
    torvik::CrcEngine xmodem(0x1021, 0, 0, torvik::CrcEngine::Order::Direct16);
    EXPECT_EQ(xmodem.of(check, 9), 0x31C3u);

    // any split of the input gives the same value as one call
    tvtest::Bytes data = tvtest::randomBytes(1000, 3);
    uint32_t whole = crc32.of(data.data(), data.size());
    // Each cut feeds a block of that size followed by single bytes, covering an empty first block,
    // a one-byte one, sizes around 8, a middle one and all but the last byte.
    for (size_t cut : {0u, 1u, 7u, 8u, 9u, 500u, 999u}) {
        crc32.reset();
        crc32.update(data.data(), cut);
        for (size_t i = cut; i < data.size(); ++i) crc32.update(data[i]);
        EXPECT_EQ(crc32.value(), whole) << cut;
    }
    // For CRC-32 empty input gives 0, since the all-ones start is undone by the all-ones final
    // XOR.
    EXPECT_EQ(crc32.of(nullptr, 0), 0u);

    // long runs (folded 64 bytes at a time where the processor can) agree
    // with byte-by-byte feeding, at every offset of the blocks
    tvtest::Bytes big = tvtest::randomBytes(5000, 4);
    for (size_t from : {0u, 1u, 13u}) {
        // The lengths sit just under, on and just over multiples of 64, plus a long odd one. The
        // largest read, 13 + 4109, stays inside the 5000 bytes.
        for (size_t n : {63u, 64u, 65u, 127u, 128u, 129u, 1000u, 4096u + 13u}) {
            crc32.reset();
            for (size_t i = 0; i < n; ++i) crc32.update(big[from + i]);
            const uint32_t byByte = crc32.value();
            EXPECT_EQ(crc32.of(big.data() + from, n), byByte) << from << " " << n;
        }
    }
}

}  // namespace
