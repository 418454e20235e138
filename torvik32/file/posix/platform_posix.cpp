// POSIX back end of the engine file layer (the native library).
// Attributes map onto what a POSIX file system has: the folder bit, read-only
// as a missing owner write permission, and hidden for dot names. System and
// archive bits are not kept.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdlib>

#include <ctime>

#include "file/engine_file.h"
#include "file/platform.h"

namespace torvik::plat {

namespace {

int fdOf(Handle h) { return static_cast<int>(h); }

Handle openFile(const std::string& path, OpenMode mode)
{
    int fd = -1;
    switch (mode) {
    case OpenMode::Read: fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); break;
    case OpenMode::CreateWrite: fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); break;
    case OpenMode::CreateReadWrite:
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);  // less the umask
        break;
    }
    if (fd < 0) return kNoHandle;
    struct stat st;
    if (mode == OpenMode::Read && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
        ::close(fd);
        return kNoHandle;
    }
    return fd;
}

bool readOnce(Handle h, void* dst, uint32_t count, uint32_t* got)
{
    // like ReadFile: keep reading until the count is met or the file ends
    auto* p = static_cast<char*>(dst);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fdOf(h), p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            *got = done;
            return false;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    *got = done;
    return true;
}

bool writeOnce(Handle h, const void* src, uint32_t count, uint32_t* written)
{
    const auto* p = static_cast<const char*>(src);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fdOf(h), p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            *written = done;
            return false;
        }
        done += static_cast<uint32_t>(n);
    }
    *written = done;
    return true;
}

bool seekTo(Handle h, uint64_t position)
{
    return ::lseek(fdOf(h), static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

bool truncateAt(Handle h, uint64_t length)
{
    return ::ftruncate(fdOf(h), static_cast<off_t>(length)) == 0 && seekTo(h, length);
}

bool sizeOf(Handle h, uint64_t* size)
{
    struct stat st;
    if (h == kNoHandle || ::fstat(fdOf(h), &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool closeHandle(Handle h) { return ::close(fdOf(h)) == 0; }

bool deletePath(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool replacePath(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

uint32_t attributesOf(const std::string& path)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return kNoAttributes;
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= kAttrFolder;
    if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
    std::string name = lastComponent(withoutTrailingSeparators(path));
    if (name.size() > 1 && name[0] == '.' && name != "..") a |= kAttrHidden;
    return a;
}

bool setAttributesOf(const std::string& path, uint32_t attributes)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    if (attributes & kAttrReadOnly) mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else mode |= S_IWUSR;
    return ::chmod(path.c_str(), mode) == 0;
}

bool factsOf(const std::string& path, FileFacts* out)
{
    struct stat st;
    const std::string p = withoutTrailingSeparators(path);
    if (p.empty() || ::stat(p.c_str(), &st) != 0) return false;
    FileFacts f;
    f.isFolder = S_ISDIR(st.st_mode);
    f.isRegular = S_ISREG(st.st_mode);
    f.size = f.isRegular ? static_cast<uint64_t>(st.st_size) : 0;
    f.created = static_cast<int64_t>(st.st_ctime);
    f.modified = static_cast<int64_t>(st.st_mtime);
    f.mode = static_cast<uint32_t>(st.st_mode) & 0xFFFF;
    f.identityKnown = true;
    f.device = static_cast<uint64_t>(st.st_dev);
    f.index = static_cast<uint64_t>(st.st_ino);
    *out = f;
    return true;
}

bool setTimes(const std::string& path, int64_t time)
{
    struct utimbuf t;
    t.actime = static_cast<time_t>(time);
    t.modtime = static_cast<time_t>(time);
    return ::utime(path.c_str(), &t) == 0;
}

bool currentDir(std::string* out)
{
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return false;
    *out = buf;
    return out->size() <= kMaxPath;
}

bool changeDir(const std::string& path) { return ::chdir(path.c_str()) == 0; }

bool makeDir(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

bool resolveFullPath(const std::string& name, std::string* out)
{
    // lexical resolution, as GetFullPathName does: the name need not exist
    std::string base;
    if (name.empty()) return false;
    if (name[0] != '/') {
        if (!currentDir(&base)) return false;
    }
    std::vector<std::string> parts;
    auto push = [&parts](const std::string& all) {
        size_t i = 0;
        while (i <= all.size()) {
            size_t j = all.find('/', i);
            if (j == std::string::npos) j = all.size();
            std::string part = all.substr(i, j - i);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            i = j + 1;
        }
    };
    push(base);
    push(name);
    std::string result;
    for (auto& p : parts) result += "/" + p;
    if (result.empty()) result = "/";
    if (name.back() == '/' && result != "/") result += '/';
    *out = result;
    return true;
}

bool localTimeOf(int64_t seconds, std::tm* out)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    return ::localtime_r(&t, out) != nullptr;
}

bool fromLocal(const std::tm& local, int64_t* seconds)
{
    std::tm copy = local;
    std::time_t t = std::mktime(&copy);
    if (t == static_cast<std::time_t>(-1)) return false;
    *seconds = static_cast<int64_t>(t);
    return true;
}

bool listDir(const std::string& folder, std::vector<DirItem>* items)
{
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return false;
    items->clear();
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        std::string full = folder.empty() ? name : joinPath(folder, name);
        struct stat st;
        bool dir = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        items->push_back({name, dir});
    }
    ::closedir(d);
    return true;
}

int lastError() { return errno; }

void applyUnixMode(const std::string& path, uint32_t mode)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    mode_t present = st.st_mode & 0777;
    mode_t wanted = present & mode_t(mode & 0777);
    // execute where the archive says so and the umask let reading through
    wanted |= mode_t(mode & 0111) & (present >> 2);
    if (wanted != present) ::chmod(path.c_str(), wanted);
}

}  // namespace

const Platform& systemPlatform()
{
    static const Platform kPosix = {
        openFile,   readOnce,   writeOnce,  seekTo,          sizeOf,     truncateAt, closeHandle,
        deletePath, replacePath, attributesOf, setAttributesOf, factsOf, setTimes,  applyUnixMode,
        currentDir, changeDir,  makeDir,    resolveFullPath, listDir,    localTimeOf, fromLocal,
        lastError,
    };
    return kPosix;
}

}  // namespace torvik::plat
