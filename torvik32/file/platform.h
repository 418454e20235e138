// The few system calls that differ between the Win32 and the POSIX back end.
// Everything above them is shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvik::plat {

using Handle = intptr_t;
inline constexpr Handle kNoHandle = -1;
inline constexpr uint32_t kNoAttributes = 0xFFFFFFFFu;

#if defined(_WIN32)
inline constexpr char kPathSep = '\\';
inline constexpr bool kHasDrives = true;
#else
inline constexpr char kPathSep = '/';
inline constexpr bool kHasDrives = false;
#endif

#if defined(_WIN32)
// Names are UTF-8 inside the engine; the Win32 back end calls the wide API.
std::wstring widePath(const std::string& text);  // UTF-8, else the ANSI code page
std::string utf8Of(const wchar_t* wide);
#endif

Handle openForRead(const std::string& path);
Handle createForWrite(const std::string& path);
bool readOnce(Handle h, void* dst, uint32_t count, uint32_t* got);
bool writeOnce(Handle h, const void* src, uint32_t count, uint32_t* written);
bool seekTo(Handle h, uint64_t position);
bool sizeOf(Handle h, uint64_t* size);
bool closeHandle(Handle h);

bool deletePath(const std::string& path);
// Moves a file onto another name, replacing a file already there.
bool replacePath(const std::string& from, const std::string& to);
uint32_t attributesOf(const std::string& path);
bool setAttributesOf(const std::string& path, uint32_t attributes);
bool statTimes(const std::string& path, int64_t* created, int64_t* modified);
bool setTimes(const std::string& path, int64_t time);

bool currentDir(std::string* out);
bool changeDir(const std::string& path);
bool makeDir(const std::string& path);
bool resolveFullPath(const std::string& name, std::string* out);

// The system's error number of the last failed call (errno, GetLastError).
int lastSystemError();
// Gives a written file the permission bits an archive stored for it, as far
// as the file's present bits (made under the umask) allow: bits the stored
// mode lacks are taken away, execute bits are added where reading is allowed.
// Nothing happens on systems without Unix permissions.
void applyUnixMode(const std::string& path, uint32_t mode);

struct DirItem {
    std::string name;
    bool isFolder;
};
bool listDir(const std::string& folder, std::vector<DirItem>* items);

}  // namespace torvik::plat
