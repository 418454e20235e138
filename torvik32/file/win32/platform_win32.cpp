// Win32 back end of the engine file layer (the DLL).
#include <windows.h>

#include <sys/stat.h>
#include <sys/utime.h>

#include "file/engine_file.h"
#include "file/platform.h"

namespace torvik::plat {

namespace {

// Handles here are Win32 HANDLE values stored in an intptr_t; fromWin maps INVALID_HANDLE_VALUE to
// kNoHandle.
HANDLE toWin(Handle h) { return reinterpret_cast<HANDLE>(h); }

std::wstring W(const std::string& s) { return widePath(s); }
Handle fromWin(HANDLE h) { return h == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(h); }

}  // namespace

// The engine's names are UTF-8; a text that is not (an ANSI caller's) is read
// in the ANSI code page, so both kinds of caller reach the same files.
std::wstring widePath(const std::string& text)
{
    // Each pass measures first and then converts into a buffer of that size. MB_ERR_INVALID_CHARS
    // makes the UTF-8 pass fail on a malformed byte, which sends the text to the ANSI code page
    // with no flags.
    if (text.empty()) return {};
    UINT page = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    int n = MultiByteToWideChar(page, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n == 0) {
        page = CP_ACP;
        flags = 0;
        n = MultiByteToWideChar(page, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    }
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(page, flags, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string utf8Of(const wchar_t* wide)
{
    // Length -1 makes the count include the terminating zero, so 1 means an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.pop_back();  // the terminating zero
    return text;
}

Handle openForRead(const std::string& path)
{
    // FILE_SHARE_READ lets others read but not write while the file is open, and OPEN_EXISTING
    // fails on a missing file instead of creating one.
    return fromWin(CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
}

Handle createForWrite(const std::string& path)
{
    // CREATE_ALWAYS creates or empties the file, and share mode 0 keeps others from opening it
    // until it is closed.
    return fromWin(CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
}

bool readOnce(Handle h, void* dst, uint32_t count, uint32_t* got)
{
    DWORD n = 0;
    // One ReadFile call; got is filled with the bytes transferred even when the call fails.
    BOOL ok = ReadFile(toWin(h), dst, count, &n, nullptr);
    *got = n;
    return ok != FALSE;
}

bool writeOnce(Handle h, const void* src, uint32_t count, uint32_t* written)
{
    DWORD n = 0;
    BOOL ok = WriteFile(toWin(h), src, count, &n, nullptr);
    *written = n;
    return ok != FALSE;
}

bool seekTo(Handle h, uint64_t position)
{
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(toWin(h), to, nullptr, FILE_BEGIN) != FALSE;
}

bool sizeOf(Handle h, uint64_t* size)
{
    LARGE_INTEGER s;
    if (h == kNoHandle || !GetFileSizeEx(toWin(h), &s)) return false;
    *size = static_cast<uint64_t>(s.QuadPart);
    return true;
}

bool closeHandle(Handle h) { return CloseHandle(toWin(h)) != FALSE; }

bool deletePath(const std::string& path) { return DeleteFileW(W(path).c_str()) != FALSE; }

bool replacePath(const std::string& from, const std::string& to)
{
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite a file already at the target name.
    return MoveFileExW(W(from).c_str(), W(to).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

uint32_t attributesOf(const std::string& path)
{
    if (path.empty()) return kNoAttributes;
    DWORD a = GetFileAttributesW(W(path).c_str());
    // The system's attribute bits pass through unchanged; a missing path becomes kNoAttributes.
    return a == INVALID_FILE_ATTRIBUTES ? kNoAttributes : static_cast<uint32_t>(a);
}

bool setAttributesOf(const std::string& path, uint32_t attributes)
{
    // FILE_ATTRIBUTE_DIRECTORY cannot be set; the call ignores it
    return SetFileAttributesW(W(path).c_str(), attributes & ~uint32_t(FILE_ATTRIBUTE_DIRECTORY)) != FALSE;
}

bool statTimes(const std::string& path, int64_t* created, int64_t* modified)
{
    struct _stat64 st;
    // With the Microsoft C runtime, st_ctime is the creation time, unlike the status change time
    // on POSIX.
    if (_wstat64(W(path).c_str(), &st) != 0) return false;
    *created = static_cast<int64_t>(st.st_ctime);
    *modified = static_cast<int64_t>(st.st_mtime);
    return true;
}

bool setTimes(const std::string& path, int64_t time)
{
    struct __utimbuf64 t;
    t.actime = static_cast<__time64_t>(time);
    t.modtime = static_cast<__time64_t>(time);
    return _wutime64(W(path).c_str(), &t) == 0;
}

bool currentDir(std::string* out)
{
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, buf);
    // When the buffer is too small, GetCurrentDirectoryW returns the size it needs with the
    // terminating zero included, so an n above MAX_PATH means the folder did not fit.
    if (n == 0 || n > MAX_PATH) return false;
    *out = utf8Of(buf);
    return true;
}

bool changeDir(const std::string& path) { return SetCurrentDirectoryW(W(path).c_str()) != FALSE; }

bool makeDir(const std::string& path)
{
    // As on POSIX, a folder already at the path counts as success.
    return CreateDirectoryW(W(path).c_str(), nullptr) != FALSE || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool resolveFullPath(const std::string& name, std::string* out)
{
    wchar_t buf[MAX_PATH + 1];
    wchar_t* filePart = nullptr;
    // GetFullPathNameW resolves against the current folder without needing the name to exist; the
    // same size rule as currentDir rejects longer results.
    DWORD n = GetFullPathNameW(W(name).c_str(), MAX_PATH + 1, buf, &filePart);
    if (n == 0 || n > MAX_PATH) return false;
    *out = utf8Of(buf);
    return true;
}

bool listDir(const std::string& folder, std::vector<DirItem>* items)
{
    // "*.*" matches every name, so "." and ".." are listed as the system reports them.
    std::string pattern = folder.empty() ? std::string("*.*") : joinPath(folder, "*.*");
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(W(pattern).c_str(), &fd);
    // A folder with no match at all counts as success; any other failure, such as a missing
    // folder, returns false.
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    items->clear();
    do {
        items->push_back({utf8Of(fd.cFileName), (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return true;
}

}  // namespace torvik::plat

namespace torvik::plat {

// GetLastError is kept per thread and must be read before another Win32 call overwrites it.
int lastSystemError() { return static_cast<int>(GetLastError()); }

void applyUnixMode(const std::string&, uint32_t) {}  // no Unix permissions here

}  // namespace torvik::plat
