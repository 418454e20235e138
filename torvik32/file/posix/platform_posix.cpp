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

#include "file/engine_file.h"
#include "file/platform.h"

namespace torvik::plat {

namespace {

// Handles on this back end are file descriptors held in an intptr_t, so the narrowing cast gives
// back the descriptor that openForRead or createForWrite stored.
int fdOf(Handle h) { return static_cast<int>(h); }

// Returns the last name in a '/'-separated path and ignores trailing slashes: "a/b/" gives "b" and
// "name" gives "name". A path of only slashes, or an empty one, gives an empty string.
std::string lastComponent(const std::string& path)
{
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return {};
    size_t start = path.find_last_of('/', end);
    // start is one past the last slash before end, or 0 if there is none; for "a/b/", end is 2 and
    // start is 1, so the length is 2 - 2 + 1 = 1.
    return path.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

}  // namespace

Handle openForRead(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kNoHandle;
    struct stat st;
    // open succeeds on a folder with O_RDONLY, so this fstat check is what keeps Read mode off
    // folders; the descriptor is closed before failure is reported.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return kNoHandle;
    }
    return fd;
}

Handle createForWrite(const std::string& path)
{
    // The 0666 mode is narrowed by the process umask, and O_TRUNC empties a file that already
    // exists.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd < 0 ? kNoHandle : fd;
}

bool readOnce(Handle h, void* dst, uint32_t count, uint32_t* got)
{
    // like ReadFile: keep reading until the count is met or the file ends
    auto* p = static_cast<char*>(dst);
    uint32_t done = 0;
    // This loops because read may return fewer bytes than asked. EINTR retries, 0 means end of
    // file and stops with success and a short count, and an error reports the bytes read before
    // it.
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
    // Same loop as reading: a partial write continues from where it stopped and EINTR retries; on
    // an error, written holds what reached the file.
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
    // lseek returns the new offset, so success means the offset is exactly the requested position.
    return ::lseek(fdOf(h), static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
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
    // An empty path, or one stat cannot read, answers kNoAttributes; stat follows links, so a link
    // to a folder reports the folder bit.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return kNoAttributes;
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= kAttrFolder;
    if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
    std::string name = lastComponent(path);
    // ".profile" counts as hidden, but "." (size 1) and ".." do not.
    if (name.size() > 1 && name[0] == '.' && name != "..") a |= kAttrHidden;
    return a;
}

bool setAttributesOf(const std::string& path, uint32_t attributes)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // Keeps the permission bits plus setuid, setgid and sticky. Setting read-only clears every
    // write bit; clearing it adds back only the owner's.
    mode_t mode = st.st_mode & 07777;
    if (attributes & kAttrReadOnly) mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else mode |= S_IWUSR;
    return ::chmod(path.c_str(), mode) == 0;
}

bool statTimes(const std::string& path, int64_t* created, int64_t* modified)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    *created = static_cast<int64_t>(st.st_ctime);
    *modified = static_cast<int64_t>(st.st_mtime);
    return true;
}

bool setTimes(const std::string& path, int64_t time)
{
    struct utimbuf t;
    // Access and modification times both take the one value.
    t.actime = static_cast<time_t>(time);
    t.modtime = static_cast<time_t>(time);
    return ::utime(path.c_str(), &t) == 0;
}

bool currentDir(std::string* out)
{
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return false;
    *out = buf;
    // A folder path longer than kMaxPath fails, although out has already been filled.
    return out->size() <= kMaxPath;
}

bool changeDir(const std::string& path) { return ::chdir(path.c_str()) == 0; }

// An existing entry at the path counts as success.
bool makeDir(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

bool resolveFullPath(const std::string& name, std::string* out)
{
    // lexical resolution, as GetFullPathName does: the name need not exist
    std::string base;
    // An empty name fails. A relative name is put after the current folder, so it also fails when
    // that folder is longer than kMaxPath.
    if (name.empty()) return false;
    if (name[0] != '/') {
        if (!currentDir(&base)) return false;
    }
    std::vector<std::string> parts;
    // Splits on '/' and folds each piece into parts: empty pieces and "." vanish, and ".." drops
    // the last kept part (at the root it does nothing). With current folder "/home/u" and name
    // "../x/./y/", parts become home, u, then u is dropped, then x and y are added.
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
    // No parts left means the root; a trailing '/' on the name is kept, so the example gives
    // "/home/x/y/".
    if (result.empty()) result = "/";
    if (name.back() == '/' && result != "/") result += '/';
    *out = result;
    return true;
}

bool listDir(const std::string& folder, std::vector<DirItem>* items)
{
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return false;
    items->clear();
    // readdir also yields "." and "..", and they are listed like any other entry.
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        std::string full = folder.empty() ? name : joinPath(folder, name);
        struct stat st;
        // stat follows links, and an entry stat cannot read is listed as not a folder.
        bool dir = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        items->push_back({name, dir});
    }
    ::closedir(d);
    return true;
}

}  // namespace torvik::plat

namespace torvik::plat {

int lastSystemError() { return errno; }

void applyUnixMode(const std::string& path, uint32_t mode)
{
    struct stat st;
    // Only regular files are changed; a missing path or a folder is left as it is.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    mode_t present = st.st_mode & 0777;
    // Keeps only the bits that both the present mode and the stored one grant: present 0644 and
    // stored 0755 give 0644.
    mode_t wanted = present & mode_t(mode & 0777);
    // execute where the archive says so and the umask let reading through
    wanted |= mode_t(mode & 0111) & (present >> 2);
    // Shifting right by 2 moves each read bit onto the execute bit of the same class. With present
    // 0644 the shift gives 0151, masked by stored 0111 it adds 0111, and 0644 becomes 0755; chmod
    // runs only when the bits change.
    if (wanted != present) ::chmod(path.c_str(), wanted);
}

}  // namespace torvik::plat
