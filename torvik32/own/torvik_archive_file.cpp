#include "own/torvik_archive_file.h"

#include "file/platform.h"

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#define TV_OPEN(path, flags, perms) ::_wopen(torvik::plat::widePath(path).c_str(), flags, perms)
#define TV_CLOSE ::_close
#define TV_READ ::_read
#define TV_WRITE ::_write
#define TV_SEEK ::_lseeki64
#define TV_PERMS (_S_IREAD | _S_IWRITE)
#define TV_FLAGS (_O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY)
#else
#include <unistd.h>
#define TV_OPEN(path, flags, perms) ::open((path).c_str(), flags, perms)
#define TV_CLOSE ::close
#define TV_READ ::read
#define TV_WRITE ::write
#define TV_SEEK ::lseek
#define TV_PERMS 0666  // less the umask, as for any new file
#define TV_FLAGS (O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC)
#endif

namespace torvik {

namespace {
constexpr size_t kPiece = 1u << 20;  // largest single read or write call
}

TorvikArchiveFile::~TorvikArchiveFile() { close(); }

bool TorvikArchiveFile::create(const std::string& path)
{
    close();
    fd_ = TV_OPEN(path, TV_FLAGS, TV_PERMS);
    return fd_ >= 0;
}

bool TorvikArchiveFile::writeAt(uint64_t position, const void* data, size_t n)
{
    if (fd_ < 0 || TV_SEEK(fd_, static_cast<int64_t>(position), SEEK_SET) < 0) return false;
    auto* p = static_cast<const char*>(data);
    while (n > 0) {
        size_t piece = n < kPiece ? n : kPiece;
        auto done = TV_WRITE(fd_, p, static_cast<unsigned>(piece));
        if (done <= 0) return false;
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

bool TorvikArchiveFile::readAt(uint64_t position, void* data, size_t n)
{
    if (fd_ < 0 || TV_SEEK(fd_, static_cast<int64_t>(position), SEEK_SET) < 0) return false;
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        size_t piece = n < kPiece ? n : kPiece;
        auto done = TV_READ(fd_, p, static_cast<unsigned>(piece));
        if (done <= 0) return false;
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

bool TorvikArchiveFile::truncate(uint64_t length)
{
    if (fd_ < 0) return false;
#ifdef _WIN32
    return ::_chsize_s(fd_, static_cast<int64_t>(length)) == 0;
#else
    return ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
#endif
}

bool TorvikArchiveFile::close()
{
    if (fd_ < 0) return true;
    bool ok = TV_CLOSE(fd_) == 0;
    fd_ = -1;
    return ok;
}

}  // namespace torvik
