// Unpacking Torvik archives through the exported reader interface: stages,
// callbacks, position lists, text and MacBinary output, damaged and hostile
// archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "codec/byte_stream.h"
#include "file/engine_file.h"
#include "own/method13_encoder.h"
#include "support/torvik_method_encoders.h"
#include "support/test_support.h"
#include "support/torvik_builder.h"
#include "torvik32.h"

using tvtest::Bytes;
using tvtest::TvEntry;
using tvtest::tvFile;
using tvtest::tvFolder;

namespace {

// Copies the characters byte for byte, with no terminator, so expected file contents compare
// directly with what readFile returns.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// What the callbacks saw; reached through the reader's user data.
struct Recorder {
    // Ordered log of "info:<name>", "archive-begin", "archive-info", "files-done:<n>" and
    // "size-end" entries, so tests can check both which callbacks ran and in what order.
    std::vector<std::string> events;
    // Item values passed to FileInfo; the walk test matches them against the builder's entry
    // offsets.
    std::vector<uint32_t> infoItems;
    // Output paths seen at FileDecodeBegin, recorded before any redirect is applied.
    std::vector<std::string> decodeNames;
    std::vector<TvError> errors;
    // Paths reported through FileChangedName when a name conflict makes the reader pick a numbered
    // name.
    std::vector<std::string> changedNames;
    // Return values for the matching callbacks: true lets the reader go on, and a test sets one to
    // false to see how the reader handles the refusal.
    bool answerError = true;
    bool answerFileInfo = true;
    bool answerArchiveDecodeBegin = true;
    bool answerFilesDone = true;
    bool answerSizeMove = true;
    bool answerFileDelete = true;
    bool answerArchiveInfo = true;
    std::string redirect;  // FileDecodeBegin sends the output here
    int sizeMoves = 0;
};

// Recovers the Recorder stored as user data in SetUp; tests reset it with recorder = Recorder{},
// which assigns in place, so the stored pointer stays valid.
Recorder* rec(TvArchiveReader* r) { return reinterpret_cast<Recorder*>(getReaderUserData(r)); }

// With true, the decode goes on past the failed item; with false, decodeArchive returns false and
// keeps that error.
TvBool TORVIK_CALL onError(TvError e, TvArchiveReader* r)
{
    rec(r)->errors.push_back(e);
    return rec(r)->answerError;
}
// Declining stops the scan early without failure: after one refusal getReaderItems reports 1.
TvBool TORVIK_CALL onFileInfo(uint32_t item, TvArchiveReader* r)
{
    rec(r)->infoItems.push_back(item);
    rec(r)->events.push_back(std::string("info:") + getReaderFileName(r));
    return rec(r)->answerFileInfo;
}
// setReaderFileName replaces the output path for this item, so a non-empty redirect sends the data
// there instead of under the destination.
TvBool TORVIK_CALL onFileDecodeBegin(uint32_t, TvArchiveReader* r)
{
    rec(r)->decodeNames.push_back(getReaderFileName(r));
    if (!rec(r)->redirect.empty()) setReaderFileName(rec(r)->redirect.c_str(), r);
    return 1;
}
// Declining makes decodeArchive return true with no error and nothing written.
TvBool TORVIK_CALL onArchiveDecodeBegin(TvArchiveReader* r)
{
    rec(r)->events.push_back("archive-begin");
    return rec(r)->answerArchiveDecodeBegin;
}
// Declining makes scanArchive succeed with zero items.
TvBool TORVIK_CALL onArchiveInfo(TvArchiveReader* r)
{
    rec(r)->events.push_back("archive-info");
    return rec(r)->answerArchiveInfo;
}
// The first call comes before any item, so declining it ends the decode with success and an empty
// destination.
TvBool TORVIK_CALL onFilesDone(int32_t n, TvArchiveReader* r)
{
    rec(r)->events.push_back("files-done:" + std::to_string(n));
    return rec(r)->answerFilesDone;
}
// Declining aborts the decode with engineErrorAborted.
TvBool TORVIK_CALL onSizeMove(uint32_t, TvArchiveReader* r)
{
    ++rec(r)->sizeMoves;
    return rec(r)->answerSizeMove;
}
// Decides whether a damaged or aborted output file is removed: true removes it, false keeps the
// partial bytes.
TvBool TORVIK_CALL onFileDelete(TvArchiveReader* r) { return rec(r)->answerFileDelete; }
void TORVIK_CALL onChangedName(const char* name, TvArchiveReader* r) { rec(r)->changedNames.push_back(name); }
// Logged even after an abort, as the last event.
void TORVIK_CALL onSizeEnd(TvArchiveReader* r) { rec(r)->events.push_back("size-end"); }

// Each test gets a fresh reader with every callback wired to one Recorder and an existing out
// folder inside a temporary directory.
class TorvikReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        r = newArchiveReader();
        setReaderUserData(reinterpret_cast<TvOpaque>(&recorder), r);
        setReaderError(onError, r);
        setReaderFileInfo(onFileInfo, r);
        setReaderFileDecodeBegin(onFileDecodeBegin, r);
        setReaderArchiveDecodeBegin(onArchiveDecodeBegin, r);
        setReaderArchiveInfo(onArchiveInfo, r);
        setReaderProgressFilesDone(onFilesDone, r);
        setReaderProgressSizeMove(onSizeMove, r);
        setReaderFileDelete(onFileDelete, r);
        setReaderFileChangedName(onChangedName, r);
        setReaderProgressSizeEnd(onSizeEnd, r);
        // The destination folder must exist before decoding, since tests compare its listing.
        tvtest::makeFolders(out());
    }
    // The reader is deleted here, while the recorder it points to is still alive.
    void TearDown() override { deleteArchiveReader(r); }

    // Both helpers return plain path strings, so callers can pass them to the reader through
    // c_str().
    std::string out() const { return dir / "out"; }
    std::string outFile(const std::string& rel) const { return dir / ("out/" + rel); }

    // Writes the archive and opens it with the destination set.
    void open(const Bytes& bytes, const std::string& name = "a.trv")
    {
        closeArchive(r);  // Windows does not let the file be rewritten while it is open
        tvtest::writeFile(dir / name, bytes);
        // A fatal assertion here only leaves this helper, so the calling test keeps running even
        // if the open fails.
        ASSERT_TRUE(openArchive((dir / name).c_str(), r));
        // Every open resets the destination to out/, so tests that want another folder set it
        // after calling open.
        setReaderDestination(out().c_str(), r);
    }

    TvArchiveReader* r = nullptr;
    Recorder recorder;
    tvtest::TempDir dir;
};

// Times are Mac-epoch seconds; the tree holds four files (readme.txt, a.bin, z, last) and three
// folders, and "last" gets no explicit time.
const std::vector<TvEntry> kTree = {
    tvFile("readme.txt", text("hello, world\n"), 3000000000u),
    tvFolder("docs",
             {tvFile("a.bin", tvtest::randomBytes(70000, 3), 3100000000u),
              tvFolder("empty", {}, 3200000000u),
              tvFolder("deep", {tvFile("z", {}, 3300000000u)})}),
    tvFile("last", tvtest::randomBytes(5, 9)),
};

// Runs the same checks against archives built with header version 1 and with version 2.
class TorvikVersions : public TorvikReaderTest, public ::testing::WithParamInterface<int> {};

TEST_P(TorvikVersions, DecodeStraightAfterOpenUnpacksTheWholeTree)
{
    tvtest::TvArchive a = tvtest::buildTorvik(kTree, GetParam());
    Bytes file = a.bytes;
    // Trailing bytes check that the reader stops at the archive's own end rather than at the end
    // of the file.
    file.insert(file.end(), {'t', 'a', 'i', 'l'});  // something after the archive
    open(file);
    ASSERT_TRUE(decodeArchive(r)) << getReaderError(r);
    EXPECT_EQ(getReaderError(r), noEngineError);
    EXPECT_EQ(getReaderArchiveFormat(r), formatTorvik);
    EXPECT_EQ(getReaderArchivePosition(r), a.bytes.size());  // the next archive may start here
    // Only files count as items: 4 here, although the walk below reports 7 entries.
    EXPECT_EQ(getReaderItems(r), 4);
    // Sum of the file sizes: 13 for readme.txt, 70000 for a.bin, 0 for z and 5 for last.
    EXPECT_EQ(getReaderUncompSize(r), 13u + 70000u + 5u);
    // Two or more top-level entries give multiple roots and an empty root name.
    EXPECT_TRUE(readerHasMultipleRoots(r));
    EXPECT_STREQ(getReaderRootName(r), "");

    EXPECT_EQ(tvtest::readFile(outFile("readme.txt")), text("hello, world\n"));
    EXPECT_EQ(tvtest::readFile(outFile("docs/a.bin")), tvtest::randomBytes(70000, 3));
    EXPECT_EQ(tvtest::readFile(outFile("docs/deep/z")), Bytes{});
    EXPECT_EQ(tvtest::readFile(outFile("last")), tvtest::randomBytes(5, 9));
    EXPECT_TRUE(torvik::isFolder(outFile("docs/empty")));

    int64_t t = 0;
    ASSERT_EQ(torvik::getModificationTime(outFile("readme.txt"), &t), 0);
    // Stored Mac times come back as Unix times, that is, the stored value minus kMacEpoch.
    EXPECT_EQ(t, 3000000000LL - tvtest::kMacEpoch);
    ASSERT_EQ(torvik::getModificationTime(outFile("docs/a.bin"), &t), 0);
    EXPECT_EQ(t, 3100000000LL - tvtest::kMacEpoch);
#if !defined(_WIN32)
    // the C runtime's _utime cannot give a folder a time on Windows
    ASSERT_EQ(torvik::getModificationTime(outFile("docs/empty"), &t), 0);
    EXPECT_EQ(t, 3200000000LL - tvtest::kMacEpoch);
#endif

    // scan order and item values: files and folders, in walk order
    std::vector<std::string> infos;
    // rfind with position 0 only matches at the start, so this keeps just the entries that begin
    // with "info:".
    for (auto& e : recorder.events)
        if (e.rfind("info:", 0) == 0) infos.push_back(e.substr(5));
    EXPECT_EQ(infos, (std::vector<std::string>{"readme.txt", "docs", "a.bin", "empty", "deep", "z", "last"}));
    // Item values are archive offsets: the first FileInfo call carries readme.txt's entry offset,
    // and the second carries the docs folder's.
    EXPECT_EQ(recorder.infoItems[0], a.fileOffsets[0]);
    EXPECT_EQ(recorder.infoItems[1], a.folderOffsets[0]);
}

INSTANTIATE_TEST_SUITE_P(Versions, TorvikVersions, ::testing::Values(1, 2));

// An entry whose data fork is stored with method 13.
TvEntry method13File(const std::string& name, const Bytes& data)
{
    torvik::Method13Encoder encoder;
    torvik::MemorySource source(data);
    torvik::VectorSink sink;
    EXPECT_EQ(encoder.compress(source, sink), torvik::CodecResult::Ok);
    TvEntry e = tvFile(name, data);
    e.dataMethod = 13;
    e.hasStoredData = true;
    e.storedData = sink.out;
    return e;
}

TEST_F(TorvikReaderTest, Method13EntriesDecode)
{
    std::string words;
    // 5000 CR-ended lines repeating every 97, giving compressible text that is long enough to run
    // the decoder over many blocks.
    for (int i = 0; i < 5000; ++i) words += "line " + std::to_string(i % 97) + " of the text\r";
    TvEntry textEntry = method13File("words.txt", text(words));
    // The TEXT type code, so text mode 1 converts this item's line ends.
    textEntry.type = 0x54455854u;
    TvEntry rsrcEntry = method13File("forked", tvtest::randomBytes(1000, 8));
    // The resource fork is also 3000 bytes stored with method 13, so both forks go through the
    // decoder.
    rsrcEntry.rsrc = text(words.substr(0, 3000));
    rsrcEntry.rsrcMethod = 13;
    {
        torvik::Method13Encoder encoder;
        torvik::MemorySource source(rsrcEntry.rsrc);
        torvik::VectorSink sink;
        ASSERT_EQ(encoder.compress(source, sink), torvik::CodecResult::Ok);
        rsrcEntry.hasStoredRsrc = true;
        rsrcEntry.storedRsrc = sink.out;
    }
    std::vector<TvEntry> items = {
        textEntry, method13File("random.bin", tvtest::randomBytes(200000, 7)),
        tvFolder("sub", {method13File("one", text("a")), rsrcEntry})};
    open(tvtest::buildTorvik(items).bytes);
    // MacBinary mode 2 wraps only items that have a resource fork; text mode 1 turns CR into CR LF
    // for TEXT items.
    setReaderMacBinaryOut(2, r);
    setReaderTextOut(1, r);
    ASSERT_TRUE(decodeArchive(r)) << getReaderError(r);
    std::string crlf;
    for (char c : words) crlf += c == '\r' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(tvtest::readFile(outFile("words.txt")), text(crlf));
    EXPECT_EQ(tvtest::readFile(outFile("random.bin")), tvtest::randomBytes(200000, 7));
    EXPECT_EQ(tvtest::readFile(outFile("sub/one")), text("a"));
    Bytes mb = tvtest::readFile(outFile("sub/forked"));
    // Header 128, plus the 1000-byte data fork padded to 1024, plus the 3000-byte resource fork
    // padded to 3072.
    ASSERT_EQ(mb.size(), 128u + 1024u + 3072u);
    EXPECT_EQ(Bytes(mb.begin() + 128, mb.begin() + 1128), tvtest::randomBytes(1000, 8));
    // The resource fork starts after the padded data fork: 128 + 1024 = 1152.
    EXPECT_EQ(Bytes(mb.begin() + 1152, mb.begin() + 4152), text(words.substr(0, 3000)));

    // a damaged stream ends as an invalid format, and its output is gone
    TvEntry broken = method13File("broken", tvtest::randomBytes(5000, 9));
    // Cutting the compressed stream in half makes the decoder run out of input partway through.
    broken.storedData.resize(broken.storedData.size() / 2);
    tvtest::TempDir second;
    open(tvtest::buildTorvik({broken}).bytes);
    // A separate folder, so the empty-listing check sees only what this decode left behind.
    setReaderDestination(second.path().c_str(), r);
    EXPECT_FALSE(decodeArchive(r));
    EXPECT_EQ(getReaderError(r), engineErrorInvalidFormat);
    EXPECT_TRUE(tvtest::listTree(second.path()).empty());
}

// A method number paired with the test encoder that produces its stored bytes.
struct MethodCase {
    int method;
    Bytes (*encode)(const Bytes&);
};

TEST_F(TorvikReaderTest, EveryMethodDecodesInBothForks)
{
    // The lambda has no captures, so it converts to the plain function pointer MethodCase expects.
    const MethodCase cases[] = {{1, tvtest::encodeRunLength},
                                {2, [](const Bytes& b) { return tvtest::encodeCompressLzw(b); }},
                                {3, tvtest::encodeStaticHuffman},
                                {5, tvtest::encodeLzssHuffman},
                                {8, tvtest::encodeJoinedLzw}};
    std::string words;
    // Repetitive text gives the compressing methods something to shrink, while the random resource
    // fork gives them data they cannot shrink.
    for (int i = 0; i < 3000; ++i) words += "entry " + std::to_string(i % 41) + " aaaaaaa\r";
    Bytes random = tvtest::randomBytes(40000, 11);
    std::vector<TvEntry> items;
    for (const MethodCase& c : cases) {
        TvEntry e = tvFile("m" + std::to_string(c.method), text(words));
        e.dataMethod = c.method;
        e.hasStoredData = true;
        // The same encoder packs both forks, so each method is checked on text and on random
        // bytes.
        e.storedData = c.encode(e.data);
        e.rsrc = random;
        e.rsrcMethod = c.method;
        e.hasStoredRsrc = true;
        e.storedRsrc = c.encode(random);
        items.push_back(e);
    }
    open(tvtest::buildTorvik(items).bytes);
    setReaderMacBinaryOut(2, r);
    ASSERT_TRUE(decodeArchive(r)) << getReaderError(r);
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(c.method);
        Bytes mb = tvtest::readFile(outFile("m" + std::to_string(c.method)));
        // The data fork is padded to a multiple of 128, for example 129 bytes become 256.
        size_t dataRounded = (words.size() + 127) / 128 * 128;
        // 40064 is 40000 rounded up to 128 × 313.
        ASSERT_EQ(mb.size(), 128 + dataRounded + 40064);
        EXPECT_EQ(Bytes(mb.begin() + 128, mb.begin() + 128 + words.size()), text(words));
        EXPECT_EQ(Bytes(mb.begin() + 128 + dataRounded, mb.begin() + 128 + dataRounded + 40000), random);
    }
}

TEST_F(TorvikReaderTest, WhatTheWriterPacksUnpacksToTheSameFiles)
{
    std::string words;
    for (int i = 0; i < 4000; ++i) words += "word " + std::to_string(i % 53) + " ";
    const std::pair<std::string, Bytes> files[] = {
        {"src/top.txt", text(words)},
        {"src/folder/random.bin", tvtest::randomBytes(100000, 21)},
        {"src/folder/empty.dat", {}},
        {"src/folder/sub/ro.txt", text("read only")},
    };
    // Each file gets a time 1000 seconds after the one before: 1100001000, 1100002000, and so on.
    int64_t stamp = 1100000000;
    tvtest::makeFolders(dir / "src/folder/sub");
    for (const auto& [name, data] : files) {
        tvtest::writeFile(dir / name, data);
        ASSERT_EQ(torvik::setFileTime(tvtest::toNative(dir / name), stamp += 1000), 0);
    }
    // An empty folder, which must survive the round trip even though it holds no item.
    tvtest::makeFolders(dir / "src/folder/emptydir");
    torvik::setReadOnly(tvtest::toNative(dir / "src/folder/sub/ro.txt"));

    ArchiveWriter* w = newArchiveWriter();
    setWriterArchiveFormat(formatTorvik, w);
    std::string archive = dir / "packed.trv";
    setWriterArchiveName(archive.c_str(), w);
    std::string top = dir / "src/top.txt", folder = dir / "src/folder";
    // The list ends with a null pointer; the file and the folder become the archive's two roots.
    const char* paths[] = {top.c_str(), folder.c_str(), nullptr};
    ASSERT_TRUE(createArchive(paths, w)) << getWriterError(w);
    deleteArchiveWriter(w);

    tvtest::TempDir dest;
    closeArchive(r);
    ASSERT_TRUE(openArchive(archive.c_str(), r));
    setReaderDestination(dest.path().c_str(), r);
    ASSERT_TRUE(decodeArchive(r)) << getReaderError(r);
    // Four files; the empty folder is not counted as an item.
    EXPECT_EQ(getReaderItems(r), 4);
    // The listing holds files only, so the empty folder is checked separately with isFolder.
    EXPECT_EQ(tvtest::listTree(dest.path()), (std::vector<std::string>{
                                                 "folder/empty.dat", "folder/random.bin", "folder/sub/ro.txt",
                                                 "top.txt"}));
    EXPECT_TRUE(torvik::isFolder(tvtest::toNative(dest / "folder/emptydir")));
    // Replays the same time sequence that was used when the files were written.
    stamp = 1100000000;
    for (const auto& [name, data] : files) {
        // Drops the "src/" prefix, since the roots were packed as top.txt and folder.
        std::string unpacked = dest / name.substr(4);
        EXPECT_EQ(tvtest::readFile(unpacked), data) << name;
        int64_t t = 0;
        ASSERT_EQ(torvik::getModificationTime(tvtest::toNative(unpacked), &t), 0);
        EXPECT_EQ(t, stamp += 1000) << name;
    }
    // The read-only flag is carried through the archive, and a file without it stays writable.
    EXPECT_TRUE(torvik::isReadOnly(tvtest::toNative(dest / "folder/sub/ro.txt")));
    EXPECT_FALSE(torvik::isReadOnly(tvtest::toNative(dest / "top.txt")));
}

TEST_F(TorvikReaderTest, SingleRootKeepsTheLastListedName)
{
    // One top-level folder makes a single root.
    open(tvtest::buildTorvik({tvFolder("top", {tvFile("x", text("1")), tvFile("y", text("2"))})}).bytes);
    ASSERT_TRUE(scanArchive(r));
    EXPECT_FALSE(readerHasMultipleRoots(r));
    EXPECT_STREQ(getReaderRootName(r), "y");
    EXPECT_EQ(getReaderItems(r), 2);
    // Two one-byte files stored without compression.
    EXPECT_EQ(getReaderCompSize(r), 2u);
}

TEST_F(TorvikReaderTest, PositionListSelectsItems)
{
    tvtest::TvArchive a = tvtest::buildTorvik(
        {tvFile("one", text("1")), tvFile("two", text("2")), tvFolder("f", {tvFile("three", text("3"))})});
    open(a.bytes);
    ASSERT_TRUE(scanArchive(r));
    // A list holding only the 0xFFFFFFFF terminator selects every item.
    const uint32_t all[] = {0xFFFFFFFFu};
    setReaderPositionList(all, r);
    ASSERT_TRUE(decodeArchive(r));
    EXPECT_EQ(tvtest::listTree(out()).size(), 3u);

    tvtest::TempDir second;
    setReaderDestination(second.path().c_str(), r);
    // Entry offsets of "one" and "three"; "three" still comes out under its folder f.
    const uint32_t some[] = {a.fileOffsets[0], a.fileOffsets[2], 0xFFFFFFFFu};
    setReaderPositionList(some, r);
    ASSERT_TRUE(decodeArchive(r));
    EXPECT_EQ(tvtest::listTree(second.path()), (std::vector<std::string>{"f/three", "one"}));

    // each scan puts the empty list back (the decode moved past the archive)
    EXPECT_EQ(getReaderArchivePosition(r), a.bytes.size());
    tvtest::TempDir third;
    setReaderDestination(third.path().c_str(), r);
    // Moves back to the archive's start; the scan then clears the position list, so the decode
    // unpacks all three files.
    setReaderArchivePosition(0, r);
    ASSERT_TRUE(scanArchive(r));
    ASSERT_TRUE(decodeArchive(r));
    EXPECT_EQ(tvtest::listTree(third.path()).size(), 3u);
}

TEST_F(TorvikReaderTest, DeclinedCallbacksEndEarlyWithSuccess)
{
    Bytes bytes = tvtest::buildTorvik({tvFile("one", text("1")), tvFile("two", text("2"))}).bytes;

    // Each block below declines one callback on a freshly opened archive.
    recorder.answerArchiveDecodeBegin = false;
    open(bytes);
    EXPECT_TRUE(decodeArchive(r));
    EXPECT_EQ(getReaderError(r), noEngineError);
    EXPECT_TRUE(tvtest::listTree(out()).empty());

    recorder = Recorder{};
    recorder.answerFilesDone = false;  // the first call, before any item
    open(bytes);
    EXPECT_TRUE(decodeArchive(r));
    EXPECT_TRUE(tvtest::listTree(out()).empty());

    recorder = Recorder{};
    recorder.answerFileInfo = false;
    open(bytes);
    // FileInfo is declined at the first item, so the scan keeps that one item.
    EXPECT_TRUE(scanArchive(r));
    EXPECT_EQ(getReaderItems(r), 1);

    recorder = Recorder{};
    recorder.answerArchiveInfo = false;
    open(bytes);
    EXPECT_TRUE(scanArchive(r));
    EXPECT_EQ(getReaderItems(r), 0);
}

TEST_F(TorvikReaderTest, DeclinedProgressAbortsWithCodeOne)
{
    open(tvtest::buildTorvik({tvFile("big", tvtest::randomBytes(100000))}).bytes);
    recorder.answerSizeMove = false;
    EXPECT_FALSE(decodeArchive(r));
    EXPECT_EQ(getReaderError(r), engineErrorAborted);
    // The output is removed because onFileDelete answers true by default.
    EXPECT_FALSE(tvtest::fileExists(outFile("big")));  // FileDelete agreed
    EXPECT_EQ(recorder.events.back(), "size-end");
}

TEST_F(TorvikReaderTest, WrongCrcLeavesNoOutputWhenFileDeleteAgrees)
{
    TvEntry bad = tvFile("bad", text("payload"));
    // Shifts the stored CRC by one so the check on "bad" fails.
    bad.crcDelta = 1;
    Bytes bytes = tvtest::buildTorvik({bad, tvFile("good", text("ok"))}).bytes;

    open(bytes);
    EXPECT_TRUE(decodeArchive(r));  // the Error callback let it go on
    // onError returned true, so the error is reported once and the decode goes on to "good".
    EXPECT_EQ(recorder.errors, std::vector<TvError>{engineErrorInvalidData});
    EXPECT_FALSE(tvtest::fileExists(outFile("bad")));
    EXPECT_TRUE(tvtest::fileExists(outFile("good")));

    recorder = Recorder{};
    // Now the first error ends the decode and FileDelete refuses removal, so "bad" keeps its bytes
    // and "good" is never reached.
    recorder.answerError = false;
    recorder.answerFileDelete = false;
    tvtest::TempDir second;
    open(bytes);
    setReaderDestination(second.path().c_str(), r);
    EXPECT_FALSE(decodeArchive(r));
    EXPECT_EQ(getReaderError(r), engineErrorInvalidData);
    EXPECT_EQ(tvtest::readFile(second / "bad"), text("payload"));  // kept: FileDelete said no
    EXPECT_FALSE(tvtest::fileExists(second / "good"));
}

TEST_F(TorvikReaderTest, UnsupportedAndEncryptedMethods)
{
    TvEntry odd = tvFile("odd", text("x"));
    odd.dataMethod = 7;
    TvEntry locked = tvFile("locked", text("y"));
    // Setting the high bit on the method marks the entry encrypted.
    locked.dataMethod = 0x80 | 13;
    open(tvtest::buildTorvik({odd, tvFile("fine", text("z")), locked, tvFile("after", text("w"))}).bytes);
    EXPECT_FALSE(decodeArchive(r));
    // The unsupported method goes through the Error callback and is skipped, while the encrypted
    // entry ends the decode directly, so "after" is never written.
    EXPECT_EQ(recorder.errors, std::vector<TvError>{engineErrorMethodNotSupported});
    EXPECT_EQ(getReaderError(r), engineErrorEncrypted);
    EXPECT_EQ(tvtest::listTree(out()), std::vector<std::string>{"fine"});
}

// A text mode, a file type, the stored fork and the bytes expected on disk.
struct TextCase {
    int32_t mode;
    uint32_t type;
    std::string stored, written;
};

TEST_F(TorvikReaderTest, TextConversion)
{
    const TextCase cases[] = {
        {1, 0x54455854u, "a\rb\rc", "a\r\nb\r\nc"},      // TEXT: CR LF
        {1, 0x54455854u, "a\nb\r\nc\n\r", "a\r\nb\r\nc\r\n\r\n"},
        {1, 0x3F3F3F3Fu, "a\rb\n", "a\rb\n"},             // not TEXT: as stored
        {2, 0x3F3F3F3Fu, "a\rb\r\nc", "a\nb\nc"},         // any item, LF
        {4, 0x3F3F3F3Fu, "a\nb", "a\rb"},                 // CR
        {0, 0x54455854u, "a\rb", "a\rb"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.stored);
        TvEntry e = tvFile("t.txt", text(c.stored));
        e.type = c.type;
        // A new folder for each case, so leftovers from one case cannot be mistaken for another's
        // output.
        tvtest::TempDir dest;
        open(tvtest::buildTorvik({e}).bytes);
        setReaderDestination(dest.path().c_str(), r);
        setReaderTextOut(c.mode, r);
        ASSERT_TRUE(decodeArchive(r)) << getReaderError(r);  // the CRC is over the stored data
        EXPECT_EQ(tvtest::readFile(dest / "t.txt"), text(c.written));
    }
}

TEST_F(TorvikReaderTest, MacBinaryOutput)
{
    // Without a resource fork this item stays raw in mode 2.
    TvEntry plain = tvFile("plain", tvtest::randomBytes(200, 1));
    TvEntry forked = tvFile("forked", tvtest::randomBytes(130, 2));
    forked.rsrc = tvtest::randomBytes(256, 4);
    forked.type = 0x54455854u;  // text conversion is off for MacBinary output
    forked.creator = 0x74747874u;
    // The high byte of the flags is written at offset 73 and the low byte at 101.
    forked.finderFlags = 0x4123;
    // Written big-endian: 3000000001 is B2 D0 5E 01.
    forked.created = 3000000001u;
    forked.modified = 3000000002u;
    open(tvtest::buildTorvik({plain, forked}).bytes);
    setReaderMacBinaryOut(2, r);
    setReaderTextOut(1, r);
    ASSERT_TRUE(decodeArchive(r)) << getReaderError(r);

    EXPECT_EQ(tvtest::readFile(outFile("plain")), tvtest::randomBytes(200, 1));
    Bytes mb = tvtest::readFile(outFile("forked"));
    ASSERT_EQ(mb.size(), 128u + 256u + 256u);  // 130 and 256 rounded up to 128
    // Byte 0 is zero and byte 1 holds the name length, 6, followed by the name itself.
    EXPECT_EQ(mb[0], 0);
    EXPECT_EQ(mb[1], 6);
    EXPECT_EQ(std::string(mb.begin() + 2, mb.begin() + 8), "forked");
    // Type and creator sit at offsets 65 to 72.
    EXPECT_EQ(std::string(mb.begin() + 65, mb.begin() + 73), "TEXTttxt");
    EXPECT_EQ(mb[73], 0x41);
    EXPECT_EQ(mb[101], 0x23);
    // Data length 130 and resource length 256, each as a big-endian 32-bit value at 83 and 87.
    EXPECT_EQ(Bytes(mb.begin() + 83, mb.begin() + 91), (Bytes{0, 0, 0, 130, 0, 0, 1, 0}));
    EXPECT_EQ(Bytes(mb.begin() + 91, mb.begin() + 99), (Bytes{0xB2, 0xD0, 0x5E, 0x01, 0xB2, 0xD0, 0x5E, 0x02}));
    // The header check value is a CRC-16 with polynomial 0x1021 over the first 124 bytes, stored
    // high byte first.
    uint16_t crc = tvtest::tvCrc16(mb.data(), 124, 0x1021);
    EXPECT_EQ(mb[124], crc >> 8);
    EXPECT_EQ(mb[125], crc & 0xFF);
    EXPECT_EQ(Bytes(mb.begin() + 128, mb.begin() + 258), tvtest::randomBytes(130, 2));
    // The data fork's padding, from 258 up to the next 128 boundary at 384, is zeros.
    EXPECT_TRUE(std::all_of(mb.begin() + 258, mb.begin() + 384, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(Bytes(mb.begin() + 384, mb.end()), tvtest::randomBytes(256, 4));

    // mode 1: every item, resource fork or not
    tvtest::TempDir all;
    setReaderDestination(all.path().c_str(), r);
    setReaderMacBinaryOut(1, r);
    ASSERT_TRUE(decodeArchive(r));
    // In mode 1 even "plain" is wrapped: a 128-byte header plus its 200 bytes padded to 256.
    EXPECT_EQ(tvtest::readFile(all / "plain").size(), 128u + 256u);
}

TEST_F(TorvikReaderTest, ExistingFilesGetNumberedNames)
{
    tvtest::writeFile(outFile("same.txt"), text("old"));
    // By default an existing name is kept, and the new file gets a numbered name.
    open(tvtest::buildTorvik({tvFile("same.txt", text("new"))}).bytes);
    ASSERT_TRUE(decodeArchive(r));
    EXPECT_EQ(tvtest::readFile(outFile("same.txt")), text("old"));
    EXPECT_EQ(tvtest::readFile(outFile("same_1.txt")), text("new"));
    // The changed-name callback receives the full native path of the numbered file.
    EXPECT_EQ(recorder.changedNames, std::vector<std::string>{tvtest::toNative(outFile("same_1.txt"))});

    setReaderOnConflict(0, r);  // replace instead
    ASSERT_TRUE(decodeArchive(r));
    EXPECT_EQ(tvtest::readFile(outFile("same.txt")), text("new"));
}

TEST_F(TorvikReaderTest, AFailedReplacementKeepsTheExistingFile)
{
    tvtest::writeFile(outFile("keep.txt"), text("precious"));
    TvEntry bad = tvFile("keep.txt", text("damaged"));
    bad.crcDelta = 1;
    open(tvtest::buildTorvik({bad}).bytes);
    setReaderOnConflict(0, r);
    // The damaged replacement fails its CRC, but onError answers true, so the decode still reports
    // success.
    EXPECT_TRUE(decodeArchive(r));  // the Error callback let it go on
    EXPECT_EQ(recorder.errors, std::vector<TvError>{engineErrorInvalidData});
    EXPECT_EQ(tvtest::readFile(outFile("keep.txt")), text("precious"));
    // Only the original file remains, with no partly written copy beside it.
    EXPECT_EQ(tvtest::listTree(out()), std::vector<std::string>{"keep.txt"});  // nothing partial left
}

TEST_F(TorvikReaderTest, FileDecodeBeginMayRedirectTheOutput)
{
    open(tvtest::buildTorvik({tvFile("a", text("abc"))}).bytes);
    recorder.redirect = dir / "elsewhere.bin";
    ASSERT_TRUE(decodeArchive(r));
    // The callback saw the planned path under out/ before the redirect changed it.
    EXPECT_EQ(recorder.decodeNames, std::vector<std::string>{tvtest::toNative(outFile("a"))});
    EXPECT_EQ(tvtest::readFile(dir / "elsewhere.bin"), text("abc"));
    EXPECT_FALSE(tvtest::fileExists(outFile("a")));
}

TEST_F(TorvikReaderTest, EmptyDestinationMeansTheArchiveFolder)
{
    open(tvtest::buildTorvik({tvFile("beside", text("x"))}).bytes);
    setReaderDestination("", r);
    ASSERT_TRUE(decodeArchive(r));
    EXPECT_EQ(tvtest::readFile(dir / "beside"), text("x"));
    // The reader stores the archive's own folder, in native form, as its destination.
    EXPECT_EQ(std::string(getReaderDestination(r)), tvtest::toNative(dir.path()));
}

TEST_F(TorvikReaderTest, HostileNamesStayInsideTheDestination)
{
    std::vector<TvEntry> items = {
        tvFile("..", text("dotdot")),
        tvFile(".", text("dot")),
        tvFile("", text("empty")),
        tvFile("../escape", text("slash")),
        tvFile("..\\escape2", text("backslash")),
        tvFile("/abs", text("absolute")),
        tvFolder("..", {tvFile("inner", text("in a dot-dot folder"))}),
        tvFile(std::string("c\x01ntrol|?"), text("cleaned")),
    };
    open(tvtest::buildTorvik(items).bytes);
    // Each rejected name is only skipped, so the remaining entries are still written.
    recorder.answerError = true;
    EXPECT_TRUE(decodeArchive(r)) << getReaderError(r);
    // three items have no usable name; the others are written below out/
    EXPECT_EQ(std::count(recorder.errors.begin(), recorder.errors.end(), engineErrorInvalidFilename), 4);
    std::vector<std::string> inside = tvtest::listTree(out());
    std::vector<std::string> outside = tvtest::listTree(dir.path());
    // The only entry outside out/ is the archive itself, so nothing escaped the destination.
    EXPECT_EQ(outside.size() - inside.size(), 1u);  // just a.trv
    // The contents of the ".." folder land directly in out/.
    EXPECT_TRUE(tvtest::fileExists(outFile("inner")));
    // The control character and the characters | and ? are removed from the name.
    EXPECT_TRUE(tvtest::fileExists(outFile("cntrol")));
#if !defined(_WIN32)
    // Path separators inside a name become underscores, so the entry stays a single file.
    EXPECT_TRUE(tvtest::fileExists(outFile(".._escape")));
    EXPECT_TRUE(tvtest::fileExists(outFile("_abs")));
#endif
}

TEST_F(TorvikReaderTest, OverlongPathsGoToTheErrorCallback)
{
    open(tvtest::buildTorvik({tvFile(std::string(31, 'n'), text("x")), tvFile("short", text("y"))}).bytes);
    std::string deep = out();
    while (deep.size() < 240) deep += "/" + std::string(9, 'd');
    setReaderDestination(tvtest::toNative(deep).c_str(), r);
    EXPECT_TRUE(decodeArchive(r));
    EXPECT_EQ(recorder.errors, std::vector<TvError>{engineErrorPathnameTooLong});
    // The deep folders hold one file, "short".
    EXPECT_EQ(tvtest::listTree(out()).size(), 1u);  // only "short"

    recorder = Recorder{};
    recorder.answerError = false;
    // Rewinds to the archive's start for a second decode, in which the first error now ends the
    // run.
    setReaderArchivePosition(0, r);
    EXPECT_FALSE(decodeArchive(r));
    EXPECT_EQ(getReaderError(r), engineErrorPathnameTooLong);
}

#if defined(_WIN32)
TEST_F(TorvikReaderTest, DeviceNamesAreNotOpened)
{
    // Device names, with or without an extension, are refused as DOS-reserved names.
    open(tvtest::buildTorvik({tvFile("CON", text("x")), tvFile("nul.txt", text("y")), tvFile("ok", text("z"))}).bytes);
    EXPECT_TRUE(decodeArchive(r));
    EXPECT_EQ(recorder.errors, (std::vector<TvError>{engineErrorDosReserved, engineErrorDosReserved}));
    EXPECT_EQ(tvtest::listTree(out()), std::vector<std::string>{"ok"});
}
#endif

TEST_F(TorvikReaderTest, DamagedArchivesEndWithAnErrorAndNoCrash)
{
    const std::pair<std::string, Bytes> complete[] = {
        {"readme.txt", text("hello, world\n")}, {"a.bin", tvtest::randomBytes(70000, 3)},
        {"z", {}}, {"last", tvtest::randomBytes(5, 9)}};
    for (int version : {1, 2}) {
        Bytes bytes = tvtest::buildTorvik(kTree, version).bytes;
        int failures = 0;
        // Tries every cut in the first 260 bytes, then one cut every 331 bytes.
        for (size_t cut = 0; cut < bytes.size(); cut += (cut < 260 ? 1 : 331)) {
            SCOPED_TRACE(cut);
            Bytes part(bytes.begin(), bytes.begin() + cut);
            // keep the header's length honest so that the classifier still accepts it
            if (cut >= 22) {
                part[6] = uint8_t(cut >> 24), part[7] = uint8_t(cut >> 16);
                part[8] = uint8_t(cut >> 8), part[9] = uint8_t(cut);
            }
            tvtest::TempDir dest;
            tvtest::writeFile(dest / "cut.trv", part);
            ASSERT_TRUE(openArchive((dest / "cut.trv").c_str(), r));
            setReaderDestination((dest / "x").c_str(), r);
            // Each error ends the decode, so every cut exits at its first problem.
            recorder.answerError = false;
            if (!decodeArchive(r)) ++failures;
            // whatever is left is complete: no half-written file stays behind
            for (const std::string& f : tvtest::listTree(dest.path())) {
                if (f == "cut.trv") continue;
                // Files are matched by their last path component, since the cut may leave them in
                // any folder of the tree.
                std::string name = f.substr(f.rfind('/') + 1);
                auto it = std::find_if(std::begin(complete), std::end(complete),
                                       [&](const auto& c) { return c.first == name; });
                ASSERT_NE(it, std::end(complete)) << f;
                EXPECT_EQ(tvtest::readFile(dest / f), it->second) << f;
            }
        }
        // Most cuts must fail; a cut that lands after the last entry can still decode.
        EXPECT_GT(failures, 200);
    }
}

TEST_F(TorvikReaderTest, LinkLoopIsAnInvalidFormat)
{
    tvtest::TvArchive a = tvtest::buildTorvik({tvFile("one", text("1")), tvFile("two", text("2"))}, 2);
    Bytes bytes = a.bytes;
    // the second entry's next link points back at the first
    uint32_t second = a.fileOffsets[1];
    // In version 2, bytes 54 to 57 of an entry hold the big-endian link to the next entry; 22 is
    // the first entry's offset.
    bytes[second + 54] = 0, bytes[second + 55] = 0, bytes[second + 56] = 0, bytes[second + 57] = 22;
    open(bytes);
    EXPECT_FALSE(scanArchive(r));
    EXPECT_EQ(getReaderError(r), engineErrorInvalidFormat);
}

TEST_F(TorvikReaderTest, TwoReadersUnpackAtOnce)
{
    Bytes one = tvtest::buildTorvik({tvFile("one.bin", tvtest::randomBytes(300000, 5))}).bytes;
    // The second archive uses version 1, so both header versions run at the same time.
    Bytes two = tvtest::buildTorvik({tvFile("two.bin", tvtest::randomBytes(300000, 6))}, 1).bytes;
    tvtest::writeFile(dir / "one.trv", one);
    tvtest::writeFile(dir / "two.trv", two);
    auto unpack = [&](const std::string& archive, bool* ok) {
        TvArchiveReader* rr = newArchiveReader();
        *ok = openArchive((dir / archive).c_str(), rr);
        setReaderDestination(out().c_str(), rr);
        for (int i = 0; i < 5 && *ok; ++i) {
            // Replace mode before each round, so all five decodes overwrite the same output
            // instead of creating numbered copies.
            setReaderOnConflict(0, rr);
            *ok = decodeArchive(rr);
        }
        deleteArchiveReader(rr);
    };
    bool ok1 = false, ok2 = false;
    // Each thread has its own reader and its own result flag; the two outputs share one folder but
    // have different names.
    std::thread t1(unpack, "one.trv", &ok1);
    std::thread t2(unpack, "two.trv", &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    EXPECT_EQ(tvtest::readFile(outFile("one.bin")), tvtest::randomBytes(300000, 5));
    EXPECT_EQ(tvtest::readFile(outFile("two.bin")), tvtest::randomBytes(300000, 6));
}

}  // namespace
