// Which file layer the engine works on: a thread's own, the process's, and the
// one an engine object was made on, through the exported functions alone.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "file/memory/memory_platform.h"
#include "test_support.h"
#include "torvik32.h"

namespace {

using torvik::plat::MemoryFileSystem;
using tvtest::Bytes;
using Names = std::vector<std::string>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Two runs meet here, each from inside its work, so that they overlap; a run
// that never comes lets the other go after a while rather than hang the test.
class Rendezvous {
public:
    // The first caller to arrive waits, and the second raises the count to 2, wakes it and returns
    // true at once. The waiter gets true once the count reaches 2, or false if 20 seconds pass
    // first. The count is never reset, so one Rendezvous serves one meeting of two runs.
    bool arrive()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (++arrived_ == 2) {
            met_.notify_all();
            return true;
        }
        return met_.wait_for(lock, std::chrono::seconds(20), [this] { return arrived_ == 2; });
    }

private:
    std::mutex mutex_;
    std::condition_variable met_;
    int arrived_ = 0;
};

// Carries the shared rendezvous into an engine callback through the object's user data; met
// records whether this run saw the other arrive in time.
struct Meeting {
    Rendezvous* meet = nullptr;
    bool met = false;
};

// Packs one file into a Zip archive on the layer in use.
bool pack(const std::string& archive, const std::string& source, Meeting* run = nullptr)
{
    ArchiveWriter* w = newArchiveWriter();
    setWriterArchiveFormat(formatZip, w);
    setWriterArchiveName(archive.c_str(), w);
    // With a run given, the callback at the start of encoding blocks inside createArchive until
    // the other run arrives, so both runs are mid-work at once. Returning 1 lets the writer carry
    // on.
    if (run) {
        setWriterUserData(reinterpret_cast<TvOpaque>(run), w);
        setWriterFileEncodeBegin([](ArchiveWriter* w) -> TvBool {
            auto* r = reinterpret_cast<Meeting*>(getWriterUserData(w));
            r->met = r->meet->arrive();
            return 1;
        }, w);
    }
    const char* paths[] = {source.c_str(), nullptr};
    // The writer is deleted whether or not creation succeeded.
    bool ok = createArchive(paths, w) != 0;
    deleteArchiveWriter(w);
    return ok;
}

bool unpack(TvArchiveReader* r, const std::string& archive, const std::string& dest, Meeting* run = nullptr)
{
    // The same meeting as in pack, placed at the start of decoding the first file.
    if (run) {
        setReaderUserData(reinterpret_cast<TvOpaque>(run), r);
        setReaderFileDecodeBegin([](uint32_t, TvArchiveReader* reader) -> TvBool {
            auto* r = reinterpret_cast<Meeting*>(getReaderUserData(reader));
            r->met = r->meet->arrive();
            return 1;
        }, r);
    }
    // On a failed open this returns without deleting r; the caller owns the reader and deletes it
    // either way.
    if (!openArchive(archive.c_str(), r)) return false;
    setReaderDestination(dest.c_str(), r);
    return decodeArchive(r) != 0;
}

// The result of getFile is ignored, so a missing file gives empty bytes and the comparison fails
// on content.
Bytes fileOf(const MemoryFileSystem& fs, const std::string& path)
{
    Bytes b;
    fs.getFile(path, &b);
    return b;
}

TEST(PlatformLayers, TwoThreadsEachOnItsOwnLayerAtOnce)
{
    MemoryFileSystem writing, reading;
    writing.putFile("/src/w.txt", text("packed on one thread"));
    reading.putFile("/src/r.txt", text("unpacked on the other"));
    reading.putFolder("/out");
    {
        // r.zip is packed onto the reading layer beforehand, so the reader thread has an archive
        // to unpack while the writer packs.
        MemoryFileSystem::Scope scope(reading);
        ASSERT_TRUE(pack("/r.zip", "/src/r.txt"));
    }

    Rendezvous meet;
    Meeting writerRun{&meet}, readerRun{&meet};
    bool packed = false, unpacked = false;
    std::thread writer([&] {
        MemoryFileSystem::Scope scope(writing);
        packed = pack("/w.zip", "/src/w.txt", &writerRun);
    });
    std::thread reader([&] {
        MemoryFileSystem::Scope scope(reading);
        TvArchiveReader* r = newArchiveReader();
        unpacked = unpack(r, "/r.zip", "/out", &readerRun);
        deleteArchiveReader(r);
    });
    writer.join();
    reader.join();

    // Either flag is false only when that run's arrive timed out, meaning the two runs never
    // overlapped.
    EXPECT_TRUE(writerRun.met && readerRun.met) << "the runs did not overlap";
    EXPECT_TRUE(packed);
    EXPECT_TRUE(unpacked);
    // Each layer holds only its own files, so neither thread's work leaked onto the other's layer.
    EXPECT_EQ(writing.files(), (Names{"src/w.txt", "w.zip"}));
    EXPECT_EQ(reading.files(), (Names{"out/r.txt", "r.zip", "src/r.txt"}));
    EXPECT_EQ(fileOf(reading, "/out/r.txt"), text("unpacked on the other"));
    EXPECT_EQ(writing.openHandles() + reading.openHandles(), 0u);
}

TEST(PlatformLayers, AProcessLayerServesThreadsWithoutOneOfTheirOwn)
{
    // The process id keeps the name unique to this run, so the later check that the disk has no
    // such file is not upset by another process.
    const std::string name = "/tv-process-layer-" + std::to_string(::getpid()) + ".zip";
    MemoryFileSystem process, own;
    process.putFile("/src/p.txt", text("on the process's layer"));
    own.putFile("/src/p.txt", text("on the thread's own layer"));
    bool first = false, second = false;
    {
        // For as long as this scope lasts, threads without a layer of their own use the process
        // memory layer.
        torvik::plat::ProcessPlatformScope scope(&process.platform());
        std::thread plain([&] { first = pack(name, "/src/p.txt"); });
        plain.join();
        std::thread scoped([&] {
            MemoryFileSystem::Scope mine(own);  // a thread's own layer comes first
            second = pack("/own.zip", "/src/p.txt");
        });
        scoped.join();
    }
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(process.files(), (Names{"src/p.txt", name.substr(1)}));
    EXPECT_EQ(own.files(), (Names{"own.zip", "src/p.txt"}));
    EXPECT_FALSE(std::filesystem::exists(name));  // the disk was never asked

    // the scope over, new threads are on the system's layer again
    bool onDisk = true;
    // A null context is taken here as the system's own layer.
    std::thread after([&] { onDisk = torvik::plat::current().context != nullptr; });
    after.join();
    EXPECT_FALSE(onDisk);
}

TEST(PlatformLayers, AReaderKeepsTheLayerItWasMadeOn)
{
    MemoryFileSystem fs;
    fs.putFile("/src/k.txt", text("kept"));
    fs.putFolder("/out");
    TvArchiveReader* r = nullptr;
    {
        MemoryFileSystem::Scope scope(fs);
        ASSERT_TRUE(pack("/k.zip", "/src/k.txt"));
        // The reader is made while fs is current, and the scope closes before it is used.
        r = newArchiveReader();
    }
    // used on a thread that has no layer of its own
    bool ok = false;
    // This thread has no scope of its own, yet the unpack still reads k.zip from fs and writes
    // into it, because the reader kept its layer.
    std::thread elsewhere([&] {
        ok = unpack(r, "/k.zip", "/out");
        deleteArchiveReader(r);
    });
    elsewhere.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(fileOf(fs, "/out/k.txt"), text("kept"));
    EXPECT_EQ(fs.openHandles(), 0u);
}

}  // namespace
