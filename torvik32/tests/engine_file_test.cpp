// The same cases run against the POSIX back end natively and the Win32 back end under Wine.
#include <gtest/gtest.h>

#include <string>

#include "file/engine_file.h"
#include "test_support.h"

using namespace torvik;
using tvtest::Bytes;
using tvtest::TempDir;

namespace {

TEST(EngineFile, ShortReadDeliversWhatThereIsAndReportsEnd)
{
    TempDir dir;
    std::string path = dir / "sixty.bin";
    tvtest::writeFile(path, tvtest::randomBytes(60));
    EngineFile f;
    ASSERT_EQ(f.openRead(path), kFileOk);
    uint8_t buf[100];
    uint32_t got = 0;
    EXPECT_EQ(f.read(buf, 100, &got), kFileEof);
    EXPECT_EQ(got, 60u);
    EXPECT_EQ(engineErrorFromFile(kFileEof), 9);
    EXPECT_EQ(f.read(buf, 0, &got), kFileOk);
}

TEST(EngineFile, BufferedReadsWalkTheWholeFileAndStopAtItsEnd)
{
    TempDir dir;
    std::string path = dir / "data.bin";
    Bytes data = tvtest::randomBytes(10'000, 7);
    tvtest::writeFile(path, data);
    EngineFile f;
    ASSERT_EQ(f.openReadBuffered(512, path), kFileOk);
    Bytes back(data.size());
    uint32_t got = 0;
    ASSERT_EQ(f.readBytes(back.data(), 9'999, &got), kFileOk);
    uint8_t last = 0;
    ASSERT_EQ(f.readByte(&last), kFileOk);
    back[9'999] = last;
    EXPECT_EQ(back, data);
    EXPECT_EQ(f.position(), 10'000u);
    EXPECT_EQ(f.readByte(&last), kFileEof);

    ASSERT_EQ(f.setPosition(4'000), kFileOk);
    ASSERT_EQ(f.readByte(&last), kFileOk);
    EXPECT_EQ(last, data[4'000]);
    ASSERT_EQ(f.move(-1), kFileOk);
    ASSERT_EQ(f.readByte(&last), kFileOk);
    EXPECT_EQ(last, data[4'000]);

    EngineFile unbuffered;
    ASSERT_EQ(unbuffered.openRead(path), kFileOk);
    EXPECT_EQ(unbuffered.readByte(&last), kFileNoMemory);
}

TEST(EngineFile, LargeWritesArriveWholeAndCountEveryByte)
{
    TempDir dir;
    std::string path = dir / "out.bin";
    Bytes data = tvtest::randomBytes(70'000, 3);
    EngineFile f;
    ASSERT_EQ(f.openWrite(path), kFileOk);
    uint64_t counter = 5;
    ASSERT_EQ(f.write(data.data(), 70'000, &counter), kFileOk);
    EXPECT_EQ(counter, 70'005u);  // 32,768 + 32,768 + 4,464
    uint64_t size = 0;
    ASSERT_EQ(f.size(&size), kFileOk);
    EXPECT_EQ(size, 70'000u);
    ASSERT_EQ(f.close(), kFileOk);
    EXPECT_EQ(f.close(), kFileOk);  // closing a closed file succeeds
    EXPECT_EQ(tvtest::readFile(path), data);
}

TEST(EngineFile, BufferedWritesFlushOnFinish)
{
    TempDir dir;
    std::string path = dir / "buffered.bin";
    Bytes data = tvtest::randomBytes(5'000, 9);
    EngineFile f;
    ASSERT_EQ(f.openWriteBuffered(1'000, path), kFileOk);
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(f.writeByte(data[i]), kFileOk);
    ASSERT_EQ(f.writeBytes(data.data() + 100, 2'400), kFileOk);  // larger than the buffer
    ASSERT_EQ(f.writeBytes(data.data() + 2'500, 2'500), kFileOk);
    ASSERT_EQ(f.finishWrite(), kFileOk);
    EXPECT_EQ(tvtest::readFile(path), data);
}

TEST(EngineFile, ReadOnlyTargetIsOpenedForWritingAfterClearingTheAttribute)
{
    TempDir dir;
    std::string path = dir / "locked.txt";
    tvtest::writeFile(path, std::string("old contents"));
    setReadOnly(path);
    ASSERT_TRUE(isReadOnly(path));
    EngineFile f;
    ASSERT_EQ(f.openWrite(path), kFileOk);
    ASSERT_EQ(f.write("new", 3), kFileOk);
    ASSERT_EQ(f.close(), kFileOk);
    EXPECT_FALSE(isReadOnly(path));
    EXPECT_EQ(tvtest::readFile(path), (Bytes{'n', 'e', 'w'}));
}

TEST(EngineFile, OpenFailuresAndDelete)
{
    TempDir dir;
    EngineFile f;
    EXPECT_EQ(f.openRead(dir / "missing"), kFileOpenRead);
    EXPECT_EQ(f.openWrite(dir / "no/such/folder/x"), kFileOpenWrite);
    EXPECT_EQ(f.openRead(dir.path()), kFileOpenRead);  // a folder is not a file

    std::string path = dir / "gone.txt";
    ASSERT_EQ(f.openWrite(path), kFileOk);
    EXPECT_EQ(f.remove(), kFileOk);  // open: only closed
    EXPECT_TRUE(tvtest::fileExists(path));
    EXPECT_EQ(f.remove(), kFileOk);  // closed: deleted
    EXPECT_FALSE(tvtest::fileExists(path));
    EXPECT_EQ(f.remove(), kFileDelete);
}

TEST(EnginePaths, TimesAndAttributes)
{
    TempDir dir;
    std::string path = dir / "t.txt";
    tvtest::writeFile(path, std::string("x"));
    const int64_t when = 852'076'800;  // 1997-01-01 00:00:00 UTC
    ASSERT_EQ(setFileTime(path, when), kFileOk);
    int64_t modified = 0;
    ASSERT_EQ(getModificationTime(path, &modified), kFileOk);
    EXPECT_EQ(modified, when);
    EXPECT_EQ(getModificationTime(dir / "missing", &modified), kFileInfo);
    EXPECT_EQ(setFileTime(dir / "missing", when), kFileInfo);

    EXPECT_FALSE(isReadOnly(dir / "missing"));
    setReadOnly(dir / "missing");  // left alone, no crash
    EXPECT_TRUE(isFolder(dir.path()));
    EXPECT_TRUE(isFolder(""));
    EXPECT_FALSE(isFolder(path));
}

TEST(EngineFolders, NestedCreationAndFolderPart)
{
    TempDir dir;
    tvtest::makeFolders(dir / "a");
    std::string deep = dir / "a/b/c";
    ASSERT_TRUE(createFolderPath(deep));
    EXPECT_TRUE(isFolder(dir / "a/b"));
    EXPECT_TRUE(isFolder(deep));
    EXPECT_TRUE(createFolderPath(deep));  // existing: success at once
    EXPECT_TRUE(createFolderPath(""));

    std::string file = dir / "x/y/z.txt";
    ASSERT_TRUE(createFolderOf(file));
    EXPECT_TRUE(isFolder(dir / "x/y"));
    EXPECT_EQ(folderPart(file), dir / "x/y");

    // a file in the way makes creation fail
    tvtest::writeFile(dir / "plain", std::string("f"));
    EXPECT_FALSE(createFolderPath(dir / "plain/sub"));

    std::vector<FolderEntry> entries;
    ASSERT_TRUE(listFolder(dir.path(), &entries));
    EXPECT_EQ(entries.size(), 3u);  // a, x, plain
    for (auto& e : entries) EXPECT_TRUE(e.name != "." && e.name != "..");
}

TEST(EngineNames, CleaningRemovesUnwantedCharacters)
{
    struct Case { std::string in, out; bool changed; };
    const Case cases[] = {
        {"a*b?.txt", "ab.txt", true},
        {"plain.txt", "plain.txt", false},
        {"q\"u<o>t|e;s/", "quotes", true},
        {std::string("ctl\x01\x1f\x7f.x"), "ctl.x", true},
        // letters beyond ASCII stay, whether UTF-8 or a code page's
        {"caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x98\x80.txt", "caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x98\x80.txt", false},
        {std::string("\x80\xff.x"), std::string("\x80\xff.x"), false},
        {"back\\slash:colon", "back\\slash:colon", false},
    };
    for (const auto& c : cases) {
        std::string name = c.in;
        EXPECT_EQ(cleanName(&name), c.changed) << c.in;
        EXPECT_EQ(name, c.out);
    }
    std::string longName(300, 'a');
    EXPECT_FALSE(cleanName(&longName));
    EXPECT_EQ(longName.size(), kMaxPath);  // only the first 260 are looked at

    EXPECT_EQ(substituteChar("a:b:c", 260, ':', '_'), "a_b_c");
    EXPECT_EQ(substituteChar("a:b:c", 3, ':', '\0'), "ab");
}

TEST(EngineNames, NumberedNamesNeverReuseAnExistingFile)
{
    TempDir dir;
    std::string free = dir / "free.zip";
    EXPECT_EQ(uniqueNumberedName(&free), NumberedName::Unchanged);
    EXPECT_EQ(free, dir / "free.zip");

    tvtest::writeFile(dir / "r.zip", std::string("0"));
    tvtest::writeFile(dir / "r_1.zip", std::string("1"));
    std::string name = dir / "r.zip";
    EXPECT_EQ(uniqueNumberedName(&name), NumberedName::Changed);
    EXPECT_EQ(name, dir / "r_2.zip");

    tvtest::makeFolders(dir / "d_1.txt");
    tvtest::writeFile(dir / "d.txt", std::string("d"));
    name = dir / "d.txt";
    EXPECT_EQ(uniqueNumberedName(&name, true), NumberedName::Changed);
    EXPECT_EQ(name, dir / "d_1.txt");  // the reader's variant takes an existing folder
    name = dir / "d.txt";
    EXPECT_EQ(uniqueNumberedName(&name), NumberedName::Changed);
    EXPECT_EQ(name, dir / "d_2.txt");

    tvtest::writeFile(dir / "full", std::string("x"));
    for (int n = 1; n <= 999; ++n) tvtest::writeFile(dir / ("full_" + std::to_string(n)), std::string("x"));
    name = dir / "full";
    EXPECT_EQ(uniqueNumberedName(&name), NumberedName::Exhausted);
    EXPECT_EQ(name, dir / "full");
}

TEST(EngineNames, ShortNamesKeepTheExtension)
{
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"short.txt", "short.txt"},
        {std::string(30, 'n'), std::string(30, 'n')},
        {std::string(40, 'n'), std::string(31, 'n')},
        // 35 characters, several dots: suffix from a later dot, stem cut to fit
        {"abcdefghijklmnopqr.s.tuvwxyz.backup", "abcdefghijklmn.s.tuvwxyz.backup"},
        {"a-very-long-document-name-here.txt", "a-very-long-document-name-h.txt"},
        {"x.0123456789012345678901234567890123", "x.012345678901234567890123"},
    };
    for (const auto& c : cases) {
        std::string out = shortName31(c.in);
        EXPECT_LE(out.size(), 31u) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
    // a suffix of more than 25 characters moves on to the next dot
    EXPECT_EQ(shortName31("stem.aaaaaaaaaaaaaaaaaaaaaaaaaaaaa.doc"), "stem.doc");
}

TEST(EngineNames, SplittingAndJoining)
{
    PathParts p = splitPath(tvtest::toNative("dir/sub/name.tar.gz"));
    EXPECT_EQ(p.dir, tvtest::toNative("dir/sub/"));
    EXPECT_EQ(p.base, "name.tar");
    EXPECT_EQ(p.ext, ".gz");
    EXPECT_EQ(baseAndExtension(tvtest::toNative("a/b.c")), "b.c");
    EXPECT_EQ(joinPath(tvtest::toNative("a/"), "b"), tvtest::toNative("a/b"));
    EXPECT_EQ(joinPath("a", "b"), tvtest::toNative("a/b"));
    std::string full;
    ASSERT_TRUE(fullPath("x", &full));
    std::string cwd;
    ASSERT_EQ(getCurrentFolder(&cwd), kFileOk);
    EXPECT_EQ(full, joinPath(cwd, "x"));
}

}  // namespace
