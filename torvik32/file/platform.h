// The system calls under the file layer, gathered in one table. A test, or an
// engine object that runs on a layer of its own (in memory, or one that
// injects faults), replaces any call this way without touching the code above.
// The table in use is chosen, first match wins:
//   - per thread: a PlatformScope on the calling thread;
//   - per process: the table set by ProcessPlatformScope, for every thread
//     without a scope of its own (new threads included);
//   - the system's own.
// Engine objects (reader, writer, open files) keep the table in use when they
// were made and put it in place around their own work, so an object made on
// one layer stays on it whichever thread uses it later. Everything above the
// table is shared by the Win32 and the POSIX back end.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/path_text.h"

namespace torvik::plat {

using Handle = intptr_t;
inline constexpr Handle kNoHandle = -1;
inline constexpr uint32_t kNoAttributes = 0xFFFFFFFFu;
inline constexpr char kPathSep = torvik::kPathSep;
inline constexpr bool kHasDrives = torvik::kHasDrives;

enum class OpenMode {
    Read,             // an existing file (never a folder)
    CreateWrite,      // created or emptied, write only
    CreateReadWrite,  // created or emptied, read and write
};

// What the system says about a path without opening it for data.
struct FileFacts {
    bool isFolder = false;
    bool isRegular = false;  // a plain file: not a folder, device or pipe
    uint64_t size = 0;       // plain files only
    int64_t created = 0;     // seconds since 1970, UTC (status change time on POSIX)
    int64_t modified = 0;
    uint32_t mode = 0;       // POSIX permission and type bits; 0 where there are none
    bool identityKnown = false;
    uint64_t device = 0;     // volume, and the file's number on it
    uint64_t index = 0;
};

struct DirItem {
    std::string name;
    bool isFolder;
};

struct Platform {
    // open files
    Handle (*open)(const std::string& path, OpenMode mode);
    // reads until count is met or the file ends
    bool (*read)(Handle h, void* dst, uint32_t count, uint32_t* got);
    bool (*write)(Handle h, const void* src, uint32_t count, uint32_t* written);
    bool (*seek)(Handle h, uint64_t position);
    bool (*size)(Handle h, uint64_t* size);
    bool (*truncate)(Handle h, uint64_t length);  // at length; the position is left there
    bool (*close)(Handle h);

    // paths
    bool (*remove)(const std::string& path);
    // moves a file onto another name, replacing a file already there
    bool (*replace)(const std::string& from, const std::string& to);
    uint32_t (*attributes)(const std::string& path);  // kNoAttributes when missing
    bool (*setAttributes)(const std::string& path, uint32_t attributes);
    bool (*facts)(const std::string& path, FileFacts* out);
    bool (*setTimes)(const std::string& path, int64_t time);  // access and modification
    // Gives a written file the permission bits an archive stored for it, as far
    // as the file's present bits (made under the umask) allow: bits the stored
    // mode lacks are taken away, execute bits are added where reading is allowed.
    // Nothing happens on systems without Unix permissions.
    void (*applyUnixMode)(const std::string& path, uint32_t mode);

    // folders
    bool (*currentDir)(std::string* out);
    bool (*changeDir)(const std::string& path);
    bool (*makeDir)(const std::string& path);
    bool (*resolveFullPath)(const std::string& name, std::string* out);
    bool (*listDir)(const std::string& folder, std::vector<DirItem>* items);

    // the local time zone
    bool (*localTime)(int64_t seconds, std::tm* out);
    bool (*fromLocalTime)(const std::tm& local, int64_t* seconds);

    // the system's error number of the last failed call (errno, GetLastError)
    int (*lastError)();

    // The state the calls work on, for a layer that is an object of its own
    // (a file system in memory, a fault injector); the calls find it through
    // current(), so such a table works only while it is the one in use. The
    // system's tables have none.
    void* context = nullptr;
};

// Files are created with read and write permission as the umask allows (0666
// less the umask on POSIX). Names are UTF-8 inside the engine; the Win32 back
// end calls the wide API (a name that is not UTF-8, from an ANSI caller, is
// read in the ANSI code page).

// The back end of this build (Win32 or POSIX).
const Platform& systemPlatform();
// The table in use on this thread.
const Platform& current();

// Puts a table in place on this thread for the scope's life (null: the one in
// use stays); scopes nest.
class PlatformScope {
public:
    explicit PlatformScope(const Platform* platform);
    ~PlatformScope();
    PlatformScope(const PlatformScope&) = delete;
    PlatformScope& operator=(const PlatformScope&) = delete;

private:
    const Platform* previous_;
};

// A table put in place for one call through it, as in `Use(table)->read(...)`:
// a layer that is an object finds its state only while its table is in use.
class Use {
public:
    explicit Use(const Platform& platform) : platform_(platform), scope_(&platform) {}
    const Platform* operator->() const { return &platform_; }

private:
    const Platform& platform_;
    PlatformScope scope_;
};

// Puts a table in place for the whole process for the scope's life (null: the
// system's), under every thread's own scopes. Meant to be set before the work
// starts: objects already made keep the table they were made with. The table
// must outlive every object made while it was in use; scopes nest, and are
// opened and closed on one thread.
class ProcessPlatformScope {
public:
    explicit ProcessPlatformScope(const Platform* platform);
    ~ProcessPlatformScope();
    ProcessPlatformScope(const ProcessPlatformScope&) = delete;
    ProcessPlatformScope& operator=(const ProcessPlatformScope&) = delete;

private:
    const Platform* previous_;
};

// The system's error number of the last failed call in the table in use.
inline int lastSystemError() { return current().lastError(); }

}  // namespace torvik::plat
