// Two layers that go under the file layer in place of the system's own: for
// the life of a scope on the calling thread, or through their platform() table
// per process (plat::ProcessPlatformScope) or on any thread (plat::PlatformScope).
// An engine object made while a layer is in use keeps it for its files.
//
// MemoryFileSystem keeps files and folders in memory: fuzzing and fault tests
// run without touching the disk. Paths are full or relative to the layer's own
// current folder ("/" at the start); '/' and '\\' both separate, and a drive
// ("C:") counts as a plain first level. One lock guards the tree, so scopes on
// several threads may share one file system.
//
// FaultInjector passes every call to the layer that was in use when it was made
// and fails the Nth call of one kind, the way the system fails: nothing done,
// false or no handle returned. Its counts are plain numbers: one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "file/platform.h"

namespace torvik::plat {

class MemoryFileSystem {
public:
    MemoryFileSystem();
    ~MemoryFileSystem();
    MemoryFileSystem(const MemoryFileSystem&) = delete;
    MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

    // Direct access for the code that sets up and inspects a run; these do
    // not go through the table and are never counted or failed.
    void putFile(const std::string& path, const std::vector<uint8_t>& data);  // parents made too
    void putFolder(const std::string& path);
    bool getFile(const std::string& path, std::vector<uint8_t>* data) const;
    // Every file below a folder as relative '/' names, sorted ("" for all).
    std::vector<std::string> files(const std::string& folder = "") const;
    size_t openHandles() const;
    // A write that would make a file larger than this fails, as on a full
    // disk, so that an archive which honestly expands to gigabytes cannot
    // exhaust the memory of a fuzz run.
    static constexpr uint64_t kCapacity = uint64_t(4) << 20;

    // The table that works on this file system; engine objects made with it
    // must be gone before the file system is.
    const Platform& platform() const { return table_; }

    struct Node;
    struct OpenFile;
    struct State;

    // Puts this file system in place on the calling thread.
    class Scope {
    public:
        explicit Scope(MemoryFileSystem& fs) : platform_(&fs.platform()) {}

    private:
        PlatformScope platform_;
    };

private:
    std::unique_ptr<State> state_;
    Platform table_;
};

enum class FaultKind {
    Open, Read, Write, Seek, Size, Truncate, Close,
    Rename, Delete, MakeFolder, SetTimes, SetAttributes,  // Unix modes count as attributes
    Count
};
const char* faultKindName(FaultKind kind);

class FaultInjector {
public:
    // Fails call number `nth` (from 1) of `kind`; 0 fails nothing and only counts.
    // Puts itself in place on the calling thread for its life; injectors nest.
    // Engine objects opened under it must be gone before it ends.
    FaultInjector(FaultKind kind = FaultKind::Open, uint32_t nth = 0);
    ~FaultInjector();
    FaultInjector(const FaultInjector&) = delete;
    FaultInjector& operator=(const FaultInjector&) = delete;

    // Calls of a kind seen so far (the failed one included).
    uint32_t calls(FaultKind kind) const { return counts_[static_cast<size_t>(kind)]; }
    bool fired() const { return fired_; }
    // Bytes the layer below took in write calls.
    uint64_t bytesWritten() const { return bytesWritten_; }
    // The last counted call was the one made to fail (for the error number).
    bool injectedLast() const { return injectedLast_; }

    // Decides a call of a kind: true when it must fail.
    bool failNow(FaultKind kind);
    void countWritten(uint32_t n) { bytesWritten_ += n; }
    const Platform& inner() const { return *inner_; }
    const Platform& platform() const { return table_; }

private:
    const Platform* inner_;
    FaultKind kind_;
    uint32_t nth_;
    uint32_t counts_[static_cast<size_t>(FaultKind::Count)] = {};
    bool fired_ = false;
    bool injectedLast_ = false;
    uint64_t bytesWritten_ = 0;
    Platform table_;
    PlatformScope platform_;
};

}  // namespace torvik::plat
