// Names beyond ASCII survive a trip through both archive formats, on both
// platforms: Latin-1 letters, CJK, an emoji, and a name with a reserved
// character (cleaned on the way out, like every output name). Zip names are
// read by their flag: UTF-8 with bit 11, code page 437 without.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "file/engine_file.h"
#include "test_support.h"
#include "torvik32.h"
#include "zip/zip_names.h"

namespace {

using tvtest::TempDir;

struct NameCase {
    std::string stored;  // the source file's name
    std::string out;     // what unpacking makes of it
};
const NameCase kNames[] = {
    {"caf\xC3\xA9 \xC3\x86r\xC3\xB8 \xC3\xBC" "ber.txt", "caf\xC3\xA9 \xC3\x86r\xC3\xB8 \xC3\xBC" "ber.txt"},
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"},
    {"\xF0\x9F\x98\x80 smile.txt", "\xF0\x9F\x98\x80 smile.txt"},
#if !defined(_WIN32)  // Windows itself refuses the character in a file name
    {"a?b.txt", "ab.txt"},
#endif
};

// Files through the engine's own file layer, which takes UTF-8 on every platform.
void makeFile(const std::string& path, const std::string& content)
{
    torvik::EngineFile f;
    ASSERT_EQ(f.openWrite(path), torvik::kFileOk) << path;
    ASSERT_EQ(f.write(content.data(), uint32_t(content.size())), torvik::kFileOk);
    f.close();
}

std::set<std::string> namesIn(const std::string& folder)
{
    std::vector<torvik::FolderEntry> entries;
    EXPECT_TRUE(torvik::listFolder(folder, &entries)) << folder;
    std::set<std::string> names;
    for (auto& e : entries) names.insert(e.name);
    return names;
}

TvBool TORVIK_CALL collectPath(uint32_t, TvArchiveReader* r)
{
    reinterpret_cast<std::set<std::string>*>(getReaderUserData(r))->insert(getReaderItemPath(r));
    return 1;
}

std::set<std::string> listArchive(const std::string& archive)
{
    std::set<std::string> paths;
    TvArchiveReader* r = newArchiveReader();
    setReaderUserData(reinterpret_cast<TvOpaque>(&paths), r);
    setReaderFileInfo(collectPath, r);
    EXPECT_TRUE(openArchive(archive.c_str(), r) && scanArchive(r)) << getReaderError(r);
    deleteArchiveReader(r);
    return paths;
}

bool unpack(const std::string& archive, const std::string& dest)
{
    TvArchiveReader* r = newArchiveReader();
    bool ok = openArchive(archive.c_str(), r);
    setReaderDestination(dest.c_str(), r);
    ok = ok && decodeArchive(r);
    deleteArchiveReader(r);
    return ok;
}

TEST(Names, SurviveBothFormatsThroughTheEngine)
{
    TempDir dir;
    std::string src = dir / "src";
    ASSERT_TRUE(torvik::createFolderPath(src));
    std::set<std::string> stored, out;
    for (const NameCase& c : kNames) {
        makeFile(torvik::joinPath(src, c.stored), "contents of " + c.stored);
        stored.insert("src/" + c.stored);
        out.insert(c.out);
    }
    stored.insert("src");
    for (const char* ext : {".zip", ".trv"}) {
        SCOPED_TRACE(ext);
        std::string archive = dir / (std::string("names") + ext);
        ArchiveWriter* w = newArchiveWriter();
        setWriterArchiveFormat(std::string(ext) == ".zip" ? formatZip : formatTorvik, w);
        setWriterArchiveName(archive.c_str(), w);
        const char* paths[] = {src.c_str(), nullptr};
        ASSERT_TRUE(createArchive(paths, w)) << getWriterError(w);
        deleteArchiveWriter(w);

        std::set<std::string> listed;
        for (std::string p : listArchive(archive)) {
            if (!p.empty() && p.back() == '/') p.pop_back();
            listed.insert(p);
        }
        EXPECT_EQ(listed, stored);
        std::string dest = dir / (std::string("out") + ext);
        ASSERT_TRUE(unpack(archive, dest));
        EXPECT_EQ(namesIn(torvik::joinPath(dest, "src")), out);
    }
}

// A Zip archive of one stored entry with the given name bytes, flags and host.
tvtest::Bytes oneEntryZip(const std::string& name, uint16_t flags, uint8_t host)
{
    tvtest::Bytes z;
    auto put16 = [&](uint32_t v) { z.push_back(uint8_t(v)); z.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    const std::string data = "x";
    const uint32_t crc = 0x8CDC1683;  // CRC-32 of "x"
    put32(0x04034B50); put16(10); put16(flags); put16(0); put32(0x00210000);
    put32(crc); put32(1); put32(1); put16(uint32_t(name.size())); put16(0);
    z.insert(z.end(), name.begin(), name.end());
    z.insert(z.end(), data.begin(), data.end());
    const uint32_t central = uint32_t(z.size());
    put32(0x02014B50); put16(uint32_t(host) << 8 | 20); put16(10); put16(flags); put16(0); put32(0x00210000);
    put32(crc); put32(1); put32(1); put16(uint32_t(name.size())); put16(0); put16(0); put16(0); put16(0);
    put32(0); put32(0);
    z.insert(z.end(), name.begin(), name.end());
    const uint32_t centralSize = uint32_t(z.size()) - central;
    put32(0x06054B50); put16(0); put16(0); put16(1); put16(1); put32(centralSize); put32(central); put16(0);
    return z;
}

TEST(Names, ZipNamesAreReadByTheirFlag)
{
    const std::string cafe = "caf\xC3\xA9.txt";
    struct Case {
        std::string bytes;
        uint16_t flags;
        uint8_t host;
        std::string name;
    } cases[] = {
        {"caf\x82.txt", 0, 0, cafe},             // code page 437, MS-DOS
        {"caf\x82.txt", 0, 11, cafe},            // code page 437, NTFS
        {cafe, 0x0800, 0, cafe},                 // UTF-8 by bit 11
        {cafe, 0, 3, cafe},                      // a Unix archiver's UTF-8 bytes
        {"\xE4\xF6.txt", 0, 3, "\xCE\xA3\xC3\xB7.txt"},  // not UTF-8: code page 437 after all
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        std::string archive = dir / ("cp" + std::to_string(n++) + ".zip");
        tvtest::writeFile(archive, oneEntryZip(c.bytes, c.flags, c.host));
        EXPECT_EQ(listArchive(archive), std::set<std::string>{c.name});
        std::string dest = dir / ("out" + std::to_string(n));
        ASSERT_TRUE(unpack(archive, dest));
        EXPECT_EQ(namesIn(dest), std::set<std::string>{c.name});
    }
}

TEST(Names, Cp437TableAndUtf8Checks)
{
    EXPECT_EQ(torvik::cp437ToUtf8("\x80\x9B\xE1\xFE\xFF"), "\xC3\x87\xC2\xA2\xC3\x9F\xE2\x96\xA0\xC2\xA0");
    EXPECT_TRUE(torvik::isValidUtf8("plain \xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80"));
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\x80"})
        EXPECT_FALSE(torvik::isValidUtf8(bad)) << bad;
    EXPECT_TRUE(torvik::zipNameWantsUtf8Flag("d/caf\xC3\xA9"));
    EXPECT_FALSE(torvik::zipNameWantsUtf8Flag("d/cafe"));
    EXPECT_FALSE(torvik::zipNameWantsUtf8Flag("caf\xE9"));  // not UTF-8: stored as it is
}

TEST(Names, TorvikShortNamesNeverCutALetterInTwo)
{
    // 12 three-byte letters: 36 bytes, more than a Torvik name holds
    std::string name;
    for (int i = 0; i < 12; ++i) name += "\xE6\x97\xA5";
    std::string s = torvik::shortName31(name);
    EXPECT_EQ(s.size(), 30u);
    EXPECT_TRUE(torvik::isValidUtf8(s));
    std::string withExt = torvik::shortName31(name + ".txt");
    EXPECT_TRUE(torvik::isValidUtf8(withExt));
    EXPECT_LE(withExt.size(), 31u);
    EXPECT_EQ(withExt.substr(withExt.size() - 4), ".txt");
}

}  // namespace
