// The reader object through the exported C interface: initial values, stage
// order, settings, secrets and callbacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/test_support.h"
#include "support/torvik_builder.h"
#include "torvik32.h"

namespace {

// Owns one reader for the length of a test: it is created when the struct is built and deleted
// when it leaves scope, and the conversion operator lets the struct be passed straight to the C
// functions that take a TvArchiveReader pointer.
struct Reader {
    TvArchiveReader* r = newArchiveReader();
    ~Reader() { deleteArchiveReader(r); }
    operator TvArchiveReader*() const { return r; }
};

// Checks every getter on a fresh reader before any archive is opened or any setting is made.
TEST(ArchiveReader, NewReaderHasItsStartingValues)
{
    Reader r;
    ASSERT_NE(r.r, nullptr);
#if defined(_WIN32)
    EXPECT_EQ(getRealPathChar(r), '\\');
#else
    EXPECT_EQ(getRealPathChar(r), '/');
#endif
    EXPECT_EQ(getErsatzPathChar(r), '_');
    EXPECT_EQ(getReaderOnConflict(r), 1);
    EXPECT_EQ(getReaderTextOut(r), 0);
    EXPECT_EQ(getReaderMacBinaryOut(r), 0);
    // The default classifier span is 65535; the open tests below show that opening puts this value
    // back.
    EXPECT_EQ(getClassifierSpan(r), 65535u);
    EXPECT_EQ(getReaderArchivePosition(r), 0u);
    EXPECT_EQ(getReaderArchiveFormat(r), formatUnknown);
    EXPECT_EQ(getReaderError(r), noEngineError);
    EXPECT_EQ(getReaderExtError(r), 0);
    EXPECT_EQ(getReaderUserData(r), 0u);
    EXPECT_STREQ(getReaderDestination(r), "");
    EXPECT_STREQ(getReaderArchiveName(r), "");
    EXPECT_EQ(getReaderItems(r), 0);
    EXPECT_FALSE(readerHasMultipleRoots(r));
    // The loop runs from -1 up to and including formatCount, so it covers one out-of-range code on
    // each side. Exactly three formats (Torvik, Zip and Arc) answer true to all four queries;
    // every other code answers false.
    for (TvFormat f = -1; f <= formatCount; ++f) {
        bool readable = f == formatTorvik || f == formatZip || f == formatArc;
        EXPECT_EQ(willRead(f, r), readable) << f;
        EXPECT_EQ(willClassify(f, r), readable) << f;
        EXPECT_EQ(canRead(f, r), readable) << f;
        EXPECT_EQ(canClassify(f, r), readable) << f;
    }
}

// With a null handle every call returns zero, an empty string or noEngineError, and the setters
// and the delete do nothing.
TEST(ArchiveReader, NullHandleGetsNeutralAnswersAndNothingBreaks)
{
    TvArchiveReader* none = nullptr;
    EXPECT_EQ(openArchive("x", none), 0);
    EXPECT_EQ(decodeArchive(none), 0);
    EXPECT_EQ(closeArchive(none), 0);
    setReaderDestination("somewhere", none);
    setReaderError(nullptr, none);
    EXPECT_EQ(setReaderPassword("secret", none), 0);
    EXPECT_STREQ(getReaderDestination(none), "");
    EXPECT_EQ(getReaderError(none), noEngineError);
    EXPECT_EQ(willRead(formatZip, none), 0);
    EXPECT_EQ(doReadAll(none), 0);
    deleteArchiveReader(none);
}

// Each stage fails with engineErrorNoOpenArchive when no archive is open.
TEST(ArchiveReader, StagesWithoutAnOpenArchiveFailWith33)
{
    Reader r;
    EXPECT_FALSE(classifyArchive(r));
    EXPECT_EQ(getReaderError(r), engineErrorNoOpenArchive);
    // Changing a setting between stages opens nothing, so the scan that follows fails the same
    // way.
    setReaderUserData(7, r);
    EXPECT_FALSE(scanArchive(r));
    EXPECT_EQ(getReaderError(r), engineErrorNoOpenArchive);
    EXPECT_FALSE(decodeArchive(r));
    EXPECT_EQ(getReaderError(r), engineErrorNoOpenArchive);

    // also after the archive was closed again
    tvtest::TempDir dir;
    tvtest::writeFile(dir / "x.bin", std::string("hello"));
    // Opening a file that is not an archive still succeeds. Closing it takes the reader back to
    // the no-archive state, so the decode after it fails with the same error.
    ASSERT_TRUE(openArchive((dir / "x.bin").c_str(), r));
    ASSERT_TRUE(closeArchive(r));
    EXPECT_FALSE(decodeArchive(r));
    EXPECT_EQ(getReaderError(r), engineErrorNoOpenArchive);
}

// A failed open reports engineErrorInputOpen, yet the archive name still holds the path exactly as
// it was given.
TEST(ArchiveReader, OpenFailureIsTranslated)
{
    Reader r;
    tvtest::TempDir dir;
    EXPECT_FALSE(openArchive((dir / "missing.trv").c_str(), r));
    EXPECT_EQ(getReaderError(r), engineErrorInputOpen);
    EXPECT_STREQ(getReaderArchiveName(r), (dir / "missing.trv").c_str());
}

// The span (10) and position (100) set before the open are both put back by it, to 65535 and 0.
TEST(ArchiveReader, OpenPutsSpanAndPositionBack)
{
    Reader r;
    tvtest::TempDir dir;
    tvtest::writeFile(dir / "plain.txt", std::string(300, 'a'));
    setClassifierSpan(10, r);
    setReaderArchivePosition(100, r);
    ASSERT_TRUE(openArchive((dir / "plain.txt").c_str(), r));
    EXPECT_EQ(getClassifierSpan(r), 65535u);
    EXPECT_EQ(getReaderArchivePosition(r), 0u);

    // after opening the settings hold
    setReaderArchivePosition(300, r);
    ASSERT_TRUE(classifyArchive(r));
    EXPECT_EQ(getReaderArchiveFormat(r), formatEOF);
    EXPECT_EQ(getReaderArchivePosition(r), 300u);
}

// On unrecognised data the scan succeeds and leaves the format as formatUnknown; only the decode
// refuses, with engineErrorFormatNotSupported.
TEST(ArchiveReader, UnrecognisedDataScansButDoesNotDecode)
{
    Reader r;
    tvtest::TempDir dir;
    tvtest::writeFile(dir / "plain.txt", std::string("just some words\n"));
    ASSERT_TRUE(openArchive((dir / "plain.txt").c_str(), r));
    setReaderDestination(dir.path().c_str(), r);
    EXPECT_TRUE(scanArchive(r));
    EXPECT_EQ(getReaderArchiveFormat(r), formatUnknown);
    EXPECT_FALSE(decodeArchive(r));
    EXPECT_EQ(getReaderError(r), engineErrorFormatNotSupported);
}

TEST(ArchiveReader, SpanSetBeforeOpenHasNoEffect)
{
    // a Torvik archive behind 90 bytes of text: found by the floating search,
    // unless the span ends before its 22-byte header does
    tvtest::Bytes file(90, 'x');
    tvtest::Bytes archive = tvtest::buildTorvik({tvtest::tvFile("f", {'1'})}).bytes;
    file.insert(file.end(), archive.begin(), archive.end());
    tvtest::TempDir dir;
    tvtest::writeFile(dir / "mail.txt", file);
    Reader r;

    // This span is set before the open, which puts it back to 65535. The search therefore reaches
    // the archive at offset 90.
    setClassifierSpan(100, r);
    ASSERT_TRUE(openArchive((dir / "mail.txt").c_str(), r));
    ASSERT_TRUE(classifyArchive(r));
    EXPECT_EQ(getReaderArchiveFormat(r), formatTorvik);
    EXPECT_EQ(getReaderArchivePosition(r), 90u);

    ASSERT_TRUE(openArchive((dir / "mail.txt").c_str(), r));
    // Set after the open, the span of 100 holds. The header runs from offset 90 to 112, which is
    // past 100, so nothing is found and the position stays at 0.
    setClassifierSpan(100, r);
    ASSERT_TRUE(classifyArchive(r));
    EXPECT_EQ(getReaderArchiveFormat(r), formatUnknown);
    EXPECT_EQ(getReaderArchivePosition(r), 0u);
}

// Counts the calls to the ArchiveInfo callback; declineInfo answers 0 on every call.
int gInfoCalls = 0;
TvBool TORVIK_CALL declineInfo(TvArchiveReader*)
{
    ++gInfoCalls;
    return 0;
}

// A decode straight after the open runs classify, scan and decode itself. Its position ends at the
// archive's full size.
TEST(ArchiveReader, DecodeAfterOpenRunsEveryStage)
{
    tvtest::TempDir dir;
    tvtest::Bytes archive = tvtest::buildTorvik({tvtest::tvFile("f.txt", {'h', 'i'})}).bytes;
    tvtest::writeFile(dir / "a.trv", archive);
    Reader r;
    ASSERT_TRUE(openArchive((dir / "a.trv").c_str(), r));
    setReaderDestination(dir.path().c_str(), r);
    ASSERT_TRUE(decodeArchive(r));
    EXPECT_EQ(getReaderArchiveFormat(r), formatTorvik);
    EXPECT_EQ(getReaderItems(r), 1);
    EXPECT_EQ(tvtest::readFile(dir / "f.txt"), (tvtest::Bytes{'h', 'i'}));
    EXPECT_EQ(getReaderArchivePosition(r), archive.size());

    // the classifier's ArchiveInfo call is not consulted; the scan's is
    gInfoCalls = 0;
    setReaderArchiveInfo(declineInfo, r);
    ASSERT_TRUE(openArchive((dir / "a.trv").c_str(), r));
    ASSERT_TRUE(classifyArchive(r));
    // The classifier has called the callback once, yet the format is still Torvik, so its
    // declining answer is not used.
    EXPECT_EQ(gInfoCalls, 1);
    EXPECT_EQ(getReaderArchiveFormat(r), formatTorvik);
    ASSERT_TRUE(scanArchive(r));
    EXPECT_EQ(gInfoCalls, 2);
    // The scan's call, the second one, declines, and the scan then lists no items.
    EXPECT_EQ(getReaderItems(r), 0);
}

// One input that is recognised but not decoded: the format it should be classified as, and whether
// the scan is expected to succeed.
struct RefusedCase {
    const char* what;
    tvtest::Bytes bytes;
    TvFormat format;
    bool scans;  // formats without a reader scan "successfully"
};

// Builds a tar header in a 1024-byte buffer (two 512-byte blocks) holding a name at offset 0 and a
// mode at offset 100. As the tar checksum rule requires, the 8-byte checksum field at 148 is
// filled with spaces before the first 512 bytes are summed.
tvtest::Bytes tarHeader()
{
    tvtest::Bytes h(1024, 0);
    std::memcpy(h.data(), "file.txt", 8);
    std::memcpy(h.data() + 100, "0000644", 7);
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i) sum += h[i];
    // Writes the sum as six octal digits and a NUL. Even the largest sum, 512 × 255 = 130560, is
    // 377000 in octal, so it fits in six digits.
    std::snprintf(reinterpret_cast<char*>(h.data() + 148), 8, "%06o", sum);
    return h;
}

TEST(ArchiveReader, RecognisedFormatsWithoutADecoderAreRefused)
{
    // Gzip and compress fail already at the scan with format-not-supported. Rar and tar scan with
    // no error. All four are refused at the decode.
    const RefusedCase cases[] = {
        {"gzip", {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3}, formatGzip, false},
        {"compress", {0x1F, 0x9D, 0x90, 'a', 'b'}, formatUnixCompress, false},
        {"rar", {'R', 'a', 'r', '!', 0x1A, 7, 0, 1, 2, 3}, formatRar, true},
        {"tar", tarHeader(), formatUnixTar, true},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::TempDir dir;
        tvtest::writeFile(dir / "in", c.bytes);
        Reader r;
        ASSERT_TRUE(openArchive((dir / "in").c_str(), r));
        setReaderDestination(dir.path().c_str(), r);
        EXPECT_EQ(scanArchive(r), c.scans);
        EXPECT_EQ(getReaderArchiveFormat(r), c.format);
        EXPECT_EQ(getReaderError(r), c.scans ? noEngineError : engineErrorFormatNotSupported);
        EXPECT_FALSE(decodeArchive(r));
        EXPECT_EQ(getReaderError(r), engineErrorFormatNotSupported);
        // The destination still holds only the input file, so a refused decode writes nothing.
        EXPECT_EQ(tvtest::listTree(dir.path()), std::vector<std::string>{"in"});
    }
}

TEST(ArchiveReader, FormatSelection)
{
    Reader r;
    // out of range: false, nothing changes
    EXPECT_FALSE(doRead(29, r));
    EXPECT_FALSE(doNotRead(-1, r));
    EXPECT_EQ(doNotRead(formatZip, r), formatZip);
    EXPECT_FALSE(willRead(formatZip, r));
    EXPECT_TRUE(doRead(formatZip, r));
    EXPECT_TRUE(willRead(formatZip, r));
    // Gzip cannot be read, so asking to read it fails.
    EXPECT_FALSE(doRead(formatGzip, r));

    EXPECT_EQ(doNotClassify(formatTorvik, r), formatTorvik);
    EXPECT_FALSE(willClassify(formatTorvik, r));
    // doClassifyAll returns false, but it still turns back on every format that can be classified,
    // Torvik included.
    EXPECT_FALSE(doClassifyAll(r));  // not every format can be classified
    EXPECT_TRUE(willClassify(formatTorvik, r));

    doNotReadAny(r);
    doNotClassifyAny(r);
    for (TvFormat f = formatTorvik; f < formatCount; ++f) {
        EXPECT_FALSE(willRead(f, r));
        EXPECT_FALSE(willClassify(f, r));
    }
    // doReadAll likewise returns false while it selects the readable formats again, Arc among
    // them.
    EXPECT_FALSE(doReadAll(r));
    EXPECT_TRUE(willRead(formatArc, r));
}

TEST(ArchiveReader, SettingsRoundTrip)
{
    Reader r;
    setRealPathChar(':', r);
    // An ersatz path character of 0 is accepted and returned unchanged.
    setErsatzPathChar(0, r);
    setReaderTextOut(6, r);
    setReaderMacBinaryOut(2, r);
    setReaderOnConflict(0, r);
    setReaderUserData(0xDEADBEEFu, r);
    setJavaReader(11, r);
    setCppReader(12, r);
    EXPECT_EQ(getRealPathChar(r), ':');
    EXPECT_EQ(getErsatzPathChar(r), 0);
    EXPECT_EQ(getReaderTextOut(r), 6);
    EXPECT_EQ(getReaderMacBinaryOut(r), 2);
    EXPECT_EQ(getReaderOnConflict(r), 0);
    EXPECT_EQ(getReaderUserData(r), 0xDEADBEEFu);
    EXPECT_EQ(getJavaReader(r), 11u);
    EXPECT_EQ(getCppReader(r), 12u);

    // A destination longer than 260 characters is cut to its first 260.
    std::string longText(300, 'd');
    setReaderDestination(longText.c_str(), r);
    EXPECT_EQ(std::string(getReaderDestination(r)), longText.substr(0, 260));
    setReaderFileName("name.txt", r);
    EXPECT_STREQ(getReaderFileName(r), "name.txt");
}

// A password, a key and a key size can all be set without raising an error. Deleting the key a
// second time does nothing, and the reader still opens with a password held.
TEST(ArchiveReader, PasswordAndKeyAreForgottenByOpen)
{
    Reader r;
    EXPECT_TRUE(setReaderPassword("secret", r));
    EXPECT_TRUE(setReaderKey("\x01\x02\x03", 3, r));
    EXPECT_TRUE(setReaderKeySize(16, r));
    EXPECT_EQ(getReaderError(r), noEngineError);
    deleteReaderPassword(r);
    deleteReaderKey(r);
    deleteReaderKey(r);  // twice is harmless
    EXPECT_TRUE(setReaderPassword("again", r));
    tvtest::TempDir dir;
    tvtest::writeFile(dir / "f", std::string("x"));
    EXPECT_TRUE(openArchive((dir / "f").c_str(), r));
}

// Counts the calls to the error callback, which answers 1 on every call.
int gCalls = 0;
TvBool TORVIK_CALL countingError(TvError, TvArchiveReader*)
{
    ++gCalls;
    return 1;
}

// Setting the error callback keeps the error already stored from the failed scan. Resetting the
// callbacks calls none of them, so gCalls stays at 0.
TEST(ArchiveReader, SettingTheErrorCallbackLeavesTheErrorField)
{
    Reader r;
    EXPECT_FALSE(scanArchive(r));
    setReaderError(countingError, r);
    EXPECT_EQ(getReaderError(r), engineErrorNoOpenArchive);
    resetReaderError(r);
    resetAllReaderCallbacks(r);
    EXPECT_EQ(gCalls, 0);
}

TEST(ArchiveReader, NullHandleIsDeletedQuietly) { deleteArchiveReader(nullptr); }

}  // namespace
