// Packing and unpacking a small tree in memory while one system call fails:
// every call of every kind in turn. A run either ends with an engine error (its
// result, or a file passed over through the Error callback), or
// succeeds with exactly what a run without faults makes; it never leaves a
// partial archive or output file, never an open handle, and a file the run
// would have replaced keeps its old bytes unless the new ones are complete.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "file/memory/memory_platform.h"
#include "test_support.h"
#include "torvik32.h"

namespace {

using torvik::plat::FaultInjector;
using torvik::plat::FaultKind;
using torvik::plat::MemoryFileSystem;
using tvtest::Bytes;
using Files = std::map<std::string, Bytes>;

constexpr size_t kKinds = static_cast<size_t>(FaultKind::Count);
const Bytes kOldBytes = {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'};

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Two files at the top, one below a folder, and an empty folder.
void putSources(MemoryFileSystem& fs)
{
    fs.putFile("/src/a.txt", tvtest::readFile(tvtest::fixturePath("inputs/small.txt")));
    fs.putFile("/src/sub/b.bin", tvtest::randomBytes(70000, 7));
    fs.putFile("/src/sub/c.txt", textBytes(std::string(5000, 'c')));
    fs.putFolder("/src/sub/empty");
}

Files filesBelow(const MemoryFileSystem& fs, const std::string& folder)
{
    Files out;
    for (const std::string& name : fs.files(folder)) fs.getFile(folder + "/" + name, &out[name]);
    return out;
}

// Names and sizes, for messages.
std::string describe(const Files& files)
{
    std::string out;
    for (const auto& [name, bytes] : files) out += name + ":" + std::to_string(bytes.size()) + " ";
    return out.empty() ? "(nothing)" : out;
}

// ok: the run reported success and its Error callback heard of nothing;
// error: the result's error, else the first one the callback heard of.
struct Outcome {
    bool ok = false;
    int32_t error = 0;
};

// The Error callbacks note the first code. The writer's answers "stop": a run
// told to go on stores the other sources and fails, which its own tests show.
// The reader's answers "go on", as the default does.
TvBool TORVIK_CALL noteWriterError(TvError code, ArchiveWriter* w)
{
    auto* first = reinterpret_cast<int32_t*>(getWriterUserData(w));
    if (!*first) *first = code;
    return 0;
}
TvBool TORVIK_CALL noteReaderError(TvError code, TvArchiveReader* r)
{
    auto* first = reinterpret_cast<int32_t*>(getReaderUserData(r));
    if (!*first) *first = code;
    return 1;
}

Outcome pack(TvFormat format, const std::string& archive)
{
    ArchiveWriter* w = newArchiveWriter();
    setWriterArchiveFormat(format, w);
    setWriterOnConflict(0, w);  // replace what is there
    setWriterArchiveName(archive.c_str(), w);
    int32_t heard = 0;
    setWriterUserData(reinterpret_cast<TvOpaque>(&heard), w);
    setWriterError(noteWriterError, w);
    const char* paths[] = {"/src/a.txt", "/src/sub", nullptr};
    Outcome o;
    o.ok = createArchive(paths, w) != 0;
    o.error = getWriterError(w) ? getWriterError(w) : heard;
    o.ok = o.ok && !heard;
    deleteArchiveWriter(w);
    return o;
}

Outcome unpack(const std::string& archive, const std::string& dest)
{
    TvArchiveReader* r = newArchiveReader();
    setReaderOnConflict(0, r);
    int32_t heard = 0;
    setReaderUserData(reinterpret_cast<TvOpaque>(&heard), r);
    setReaderError(noteReaderError, r);
    Outcome o;
    if (openArchive(archive.c_str(), r)) {
        setReaderDestination(dest.c_str(), r);
        o.ok = decodeArchive(r) != 0;
    }
    o.error = getReaderError(r) ? getReaderError(r) : heard;
    o.ok = o.ok && !heard;
    deleteArchiveReader(r);
    return o;
}

// What an archive holds, unpacked in a file system of its own.
Files unpacked(const Bytes& archive)
{
    MemoryFileSystem fs;
    fs.putFile("/a.arch", archive);
    fs.putFolder("/dest");
    MemoryFileSystem::Scope scope(fs);
    if (!unpack("/a.arch", "/dest").ok) return {};
    return filesBelow(fs, "/dest");
}

// Runs `run` in a fresh file system made by `setup`, once per call of each kind
// with that call failing, and hands each outcome to `check`.
template <class Setup, class Run, class Check>
void failEveryCall(Setup setup, Run run, Check check)
{
    uint32_t counts[kKinds] = {};
    {
        MemoryFileSystem fs;
        setup(fs);
        MemoryFileSystem::Scope scope(fs);
        FaultInjector counter;
        ASSERT_TRUE(run().ok) << "the run without faults must succeed";
        std::string table;
        for (size_t k = 0; k < kKinds; ++k) {
            counts[k] = counter.calls(static_cast<FaultKind>(k));
            table += std::string(" ") + torvik::plat::faultKindName(static_cast<FaultKind>(k)) + " " + std::to_string(counts[k]) + ",";
        }
        std::printf("calls failed in turn:%s\n", table.c_str());
    }
    for (size_t k = 0; k < kKinds; ++k) {
        const FaultKind kind = static_cast<FaultKind>(k);
        for (uint32_t n = 1; n <= counts[k]; ++n) {
            SCOPED_TRACE(std::string(torvik::plat::faultKindName(kind)) + " call " + std::to_string(n) + " of " +
                         std::to_string(counts[k]));
            MemoryFileSystem fs;
            setup(fs);
            Outcome o;
            {
                MemoryFileSystem::Scope scope(fs);
                FaultInjector faults(kind, n);
                o = run();
                EXPECT_TRUE(faults.fired());
            }
            EXPECT_EQ(fs.openHandles(), 0u);
            if (!o.ok) {
                EXPECT_NE(o.error, noEngineError);
            }
            check(fs, o);
        }
    }
}

struct PackCase {
    const char* name;
    TvFormat format;
};

void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

class PackFaults : public testing::TestWithParam<PackCase> {};

TEST_P(PackFaults, EveryFailedCallEndsInAnErrorAndKeepsTheOldArchive)
{
    const TvFormat format = GetParam().format;
    const std::string archive = "/out/pack.arch";
    auto setup = [&](MemoryFileSystem& fs) {
        putSources(fs);
        fs.putFile(archive, kOldBytes);
    };
    Files clean;
    {
        MemoryFileSystem fs;
        setup(fs);
        MemoryFileSystem::Scope scope(fs);
        ASSERT_TRUE(pack(format, archive).ok);
        clean = filesBelow(fs, "/out");
        ASSERT_EQ(clean.size(), 1u);
        ASSERT_NE(clean["pack.arch"], kOldBytes);
    }
    Files sources;
    {
        MemoryFileSystem fs;
        putSources(fs);
        sources = filesBelow(fs, "/src");
    }
    failEveryCall(setup, [&] { return pack(format, archive); },
                  [&](const MemoryFileSystem& fs, const Outcome& o) {
                      Files out = filesBelow(fs, "/out");
                      if (o.ok) {
                          // the same archive, or another layout of the same files (a
                          // failed seek makes the Zip writer use data descriptors)
                          EXPECT_TRUE(out == clean || (out.size() == 1 && unpacked(out.begin()->second) == sources))
                              << "a success must be the complete archive: " << describe(out);
                      } else {
                          EXPECT_TRUE(out == (Files{{"pack.arch", kOldBytes}}))
                              << "error " << o.error << ", left behind or lost: " << describe(out);
                      }
                      EXPECT_TRUE(filesBelow(fs, "/src") == sources);
                  });
}

INSTANTIATE_TEST_SUITE_P(Formats, PackFaults,
                         testing::Values(PackCase{"Zip", formatZip}, PackCase{"Torvik", formatTorvik}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnpackCase {
    const char* name;
    Bytes (*archive)();
};

Bytes packedInMemory(TvFormat format)
{
    MemoryFileSystem fs;
    putSources(fs);
    MemoryFileSystem::Scope scope(fs);
    Bytes bytes;
    if (pack(format, "/made.arch").ok) fs.getFile("/made.arch", &bytes);
    return bytes;
}

void PrintTo(const UnpackCase& c, std::ostream* os) { *os << c.name; }

class UnpackFaults : public testing::TestWithParam<UnpackCase> {};

TEST_P(UnpackFaults, EveryFailedCallEndsInAnErrorAndLeavesNoPartialOutput)
{
    const Bytes archiveBytes = GetParam().archive();
    ASSERT_FALSE(archiveBytes.empty());
    const std::string archive = "/in/archive.arch";
    // a run without faults names the outputs; the first is there already
    Files clean;
    {
        MemoryFileSystem fs;
        fs.putFile(archive, archiveBytes);
        fs.putFolder("/dest");
        MemoryFileSystem::Scope scope(fs);
        ASSERT_TRUE(unpack(archive, "/dest").ok);
        clean = filesBelow(fs, "/dest");
        ASSERT_GE(clean.size(), 2u);
    }
    const std::string victim = clean.begin()->first;
    auto setup = [&](MemoryFileSystem& fs) {
        fs.putFile(archive, archiveBytes);
        fs.putFile("/dest/" + victim, kOldBytes);
    };
    failEveryCall(setup, [&] { return unpack(archive, "/dest"); },
                  [&](const MemoryFileSystem& fs, const Outcome& o) {
                      Files out = filesBelow(fs, "/dest");
                      if (o.ok) {
                          EXPECT_TRUE(out == clean) << "a success must be the complete output: " << describe(out);
                          return;
                      }
                      for (const auto& [name, bytes] : out) {
                          auto want = clean.find(name);
                          if (want == clean.end()) {
                              ADD_FAILURE() << "left behind: " << name;
                          } else if (bytes != want->second && !(name == victim && bytes == kOldBytes)) {
                              ADD_FAILURE() << "partial or damaged: " << name;
                          }
                      }
                      EXPECT_TRUE(out.count(victim)) << "the file that was there is gone";
                      Bytes in;
                      EXPECT_TRUE(fs.getFile(archive, &in) && in == archiveBytes);
                  });
}

INSTANTIATE_TEST_SUITE_P(Formats, UnpackFaults,
                         testing::Values(UnpackCase{"Zip", [] { return packedInMemory(formatZip); }},
                                         UnpackCase{"Arc", [] { return tvtest::readFile(tvtest::fixturePath("arc/method5.arc")); }},
                                         UnpackCase{"Torvik", [] { return packedInMemory(formatTorvik); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The layer itself: what the tests above stand on.
TEST(MemoryFileSystem, KeepsFilesFoldersAndNamesLikeTheSystem)
{
    MemoryFileSystem fs;
    MemoryFileSystem::Scope scope(fs);
    const auto& sys = torvik::plat::current();
    EXPECT_TRUE(sys.makeDir("/a"));
    EXPECT_TRUE(sys.makeDir("/a"));        // there already
    EXPECT_FALSE(sys.makeDir("/x/y"));     // no parent
    EXPECT_EQ(sys.open("/x/f", torvik::plat::OpenMode::CreateWrite), torvik::plat::kNoHandle);
    auto h = sys.open("/a/f", torvik::plat::OpenMode::CreateReadWrite);
    ASSERT_NE(h, torvik::plat::kNoHandle);
    uint32_t done = 0;
    EXPECT_TRUE(sys.write(h, "hello", 5, &done));
    EXPECT_TRUE(sys.seek(h, 1));
    char buf[8] = {};
    EXPECT_TRUE(sys.read(h, buf, 8, &done));
    EXPECT_EQ(std::string(buf, done), "ello");
    EXPECT_TRUE(sys.close(h));
    EXPECT_FALSE(sys.close(h));
    EXPECT_TRUE(sys.changeDir("/a"));
    EXPECT_TRUE(sys.replace("f", "../g"));
    EXPECT_EQ(fs.files(), std::vector<std::string>{"g"});
    EXPECT_FALSE(sys.remove("/a"));  // a folder is not a file
    EXPECT_TRUE(sys.remove("/g"));
    EXPECT_EQ(sys.attributes("/g"), torvik::plat::kNoAttributes);
    std::string full;
    EXPECT_TRUE(sys.resolveFullPath("b/../c/", &full));
    EXPECT_EQ(full, "/a/c/");
}

}  // namespace
