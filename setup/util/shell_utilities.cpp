#include "util/shell_utilities.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "util/shell_exceptions.h"
#include "util/win_handles.h"

namespace {

// Paths are handed to the system through MAX_PATH buffers; a path that does not
// fit (with its terminating NUL) is refused rather than cut.
bool FitsPathBuffer(const std::string& text) { return text.size() < MAX_PATH; }

// Registry values read by the shell are paths and short texts.
constexpr DWORD kRegValueCapacity = 2048;

thread_local DiagnosticCapture* t_capture = nullptr;

}  // namespace

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

std::string AppVersion(const std::string& path)
{
    std::string version;
    try {
        if (!FitsPathBuffer(path))
            return version;
        DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
        if (size == 0)
            return version;
        std::vector<char> block(size);
        if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()))
            return version;
        VS_FIXEDFILEINFO* info = nullptr;
        UINT infoSize = 0;
        char root[] = "\\";
        if (!VerQueryValueA(block.data(), root, reinterpret_cast<void**>(&info), &infoSize) || info == nullptr ||
            infoSize < sizeof(VS_FIXEDFILEINFO))
            return version;
        version = FormatText("%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                             HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
    } catch (const std::bad_alloc&) {
        ReportApiError(FormatText("AppVersion(%s)\nMemory Allocation Exception", path.c_str()));
    } catch (const std::exception&) {
        ReportApiError(FormatText("AppVersion(%s)\nUnExpected Error", path.c_str()));
    }
    return version;
}

bool VersionAtLeast(const std::string& fileVersion, const std::string& required)
{
    return std::strcmp(fileVersion.c_str(), required.c_str()) >= 0;
}

bool FileExists(const std::string& path)
{
    try {
        std::fflush(nullptr);
        if (!FitsPathBuffer(path))
            return false;
        WIN32_FIND_DATAA found;
        win::FindHandle search(FindFirstFileA(path.c_str(), &found));
        return search.get() != INVALID_HANDLE_VALUE;
    } catch (const CFileException&) {
        ReportApiError(FormatText("FileExists(%s)\nFile Exception", path.c_str()));
    } catch (const std::exception&) {
        ReportApiError(FormatText("FileExists(%s)\nUnExpected Error", path.c_str()));
    }
    return false;
}

bool DeleteFilesByCommand(const std::string& path)
{
    // The path is quoted so that a folder name with blanks cannot turn into
    // several targets of "del".
    std::string command = "cmd.exe /c del \"" + path + "\"";
    if (!FitsPathBuffer(path) || !FitsPathBuffer(command))
        return false;
    std::fflush(nullptr);
    WIN32_FIND_DATAA found;
    if (win::FindHandle(FindFirstFileA(path.c_str(), &found)).get() == INVALID_HANDLE_VALUE)
        return false;
    // The first match goes at once, named inside the searched folder (a bare name
    // would be looked up along the search path and could hit some other file).
    PathParts parts = SplitPath(path);
    std::string first = parts.drive + parts.dir + found.cFileName;
    if (FitsPathBuffer(first))
        DeleteFileA(first.c_str());
    return WinExec(command.c_str(), SW_HIDE) > 31;
}

std::string GetRegValue(HKEY root, const std::string& subKey, const std::string& valueName, RegStatus& status)
{
    std::string value;
    try {
        win::RegKey key;
        status.openResult = RegOpenKeyExA(root, subKey.c_str(), 0, KEY_ALL_ACCESS, key.out());
        if (status.openResult != ERROR_SUCCESS)
            return value;
        // One byte more than the query may fill, so the text always ends in a NUL.
        std::vector<char> buffer(kRegValueCapacity + 1, '\0');
        DWORD type = REG_SZ;
        DWORD size = kRegValueCapacity;
        status.valueResult = RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type,
                                              reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (status.valueResult == ERROR_SUCCESS)
            value = buffer.data();
        status.closeResult = RegCloseKey(key.release());
    } catch (const std::bad_alloc&) {
        ReportApiError("GetRegValue");
    }
    return value;
}

std::string GetRegValue(HKEY root, const std::string& subKey, const std::string& valueName)
{
    RegStatus status;
    return GetRegValue(root, subKey, valueName, status);
}

bool SetRegValue(HKEY root, const std::string& subKey, const std::string& valueName, const std::string& text,
                 RegStatus& status)
{
    bool written = false;
    try {
        win::RegKey key;
        status.openResult = RegOpenKeyExA(root, subKey.c_str(), 0, KEY_ALL_ACCESS, key.out());
        if (status.openResult != ERROR_SUCCESS)
            return false;
        status.valueResult = RegSetValueExA(key.get(), valueName.c_str(), 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(text.c_str()),
                                            static_cast<DWORD>(text.size() + 1));
        written = status.valueResult == ERROR_SUCCESS;
        status.closeResult = RegCloseKey(key.release());
    } catch (const std::bad_alloc&) {
        ReportApiError("SetRegValue");
    }
    return written;
}

bool SetRegValue(HKEY root, const std::string& subKey, const std::string& valueName, const std::string& text)
{
    RegStatus status;
    return SetRegValue(root, subKey, valueName, text, status);
}

std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& defaultValue)
{
    char buffer[4096] = {};
    GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer, sizeof buffer,
                             file.c_str());
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

DWORD CALLBACK RichEditStreamCallback(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* count)
{
    auto* text = reinterpret_cast<std::string*>(cookie);
    try {
        if (size <= 0) {
            *count = 0;
        } else if (text->size() < static_cast<size_t>(size)) {
            std::memcpy(buffer, text->data(), text->size());
            *count = static_cast<LONG>(text->size());
            text->clear();
        } else {
            std::memcpy(buffer, text->data(), static_cast<size_t>(size));
            *count = size;
            text->erase(0, static_cast<size_t>(size));
        }
    } catch (const std::exception&) {
        ReportApiError("RichEditStreamCallback");
        *count = 0;
    }
    return 0;
}

int PlatformCodeFor(DWORD platformId, DWORD majorVersion)
{
    if (platformId == VER_PLATFORM_WIN32_WINDOWS)
        return kPlatformWin95;
    if (platformId == VER_PLATFORM_WIN32_NT && majorVersion == 3)
        return kPlatformNT3;
    return kPlatformNTLater;
}

int GetPlatformCode()
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;  // 148 bytes
    static_assert(sizeof(OSVERSIONINFOA) == 148);
    if (!GetVersionExA(&info))
        return kPlatformNTLater;
    return PlatformCodeFor(info.dwPlatformId, info.dwMajorVersion);
}

std::string ComposeApiErrorText(const std::string& context, DWORD errorCode)
{
    char* message = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, errorCode, 0,
                                  reinterpret_cast<char*>(&message), 0, nullptr);
    std::string text = FormatText("Windows API call failed!\n%s\n(Error Code:  %d)\nProcess Name:  %s",
                                  length != 0 && message ? message : "FormatMessage() failed!",
                                  static_cast<int>(errorCode), context.c_str());
    if (message)
        LocalFree(message);
    return text;
}

void ReportApiError(const std::string& context)
{
    DWORD code = GetLastError();
    try {
        std::string text = ComposeApiErrorText(context, code);
        OutputDebugStringA(text.c_str());
        if (t_capture)
            t_capture->Add(text);
    } catch (const std::exception&) {
        // a diagnostic that cannot be composed is dropped
    }
    SetLastError(code);
}

DiagnosticCapture::DiagnosticCapture() : m_outer(t_capture) { t_capture = this; }

DiagnosticCapture::~DiagnosticCapture() { t_capture = m_outer; }

bool DiagnosticCapture::Reported(std::string_view context) const
{
    for (const std::string& text : m_texts) {
        size_t at = text.find("Process Name:  ");
        if (at != std::string::npos && std::string_view(text).substr(at + 15) == context)
            return true;
    }
    return false;
}

PathParts SplitPath(std::string_view path)
{
    PathParts parts;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    size_t slash = path.find_last_of("\\/");
    if (slash != std::string_view::npos) {
        parts.dir = std::string(path.substr(0, slash + 1));
        path.remove_prefix(slash + 1);
    }
    size_t dot = path.find_last_of('.');
    if (dot != std::string_view::npos) {
        parts.ext = std::string(path.substr(dot));
        path = path.substr(0, dot);
    }
    parts.name = std::string(path);
    return parts;
}

std::string UpperText(std::string text)
{
    if (!text.empty())
        CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

ModuleLocation GetModuleLocation()
{
    // Large enough for any module path, so that a deep folder is never cut.
    std::vector<char> buffer(32768, '\0');
    DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    PathParts parts = SplitPath(std::string_view(buffer.data(), length < buffer.size() ? length : 0));
    return {parts.drive, parts.drive + parts.dir};
}
