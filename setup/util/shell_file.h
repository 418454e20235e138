// A read-only file over a Win32 handle that reports failures as CFileException,
// the way the shell's loading steps expect.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "util/win_handles.h"

class ShellFile {
public:
    ShellFile() = default;
    ~ShellFile();
    ShellFile(const ShellFile&) = delete;
    ShellFile& operator=(const ShellFile&) = delete;

    // Opens an existing file for reading; throws CFileException when it cannot.
    void OpenForReading(const std::string& path);
    // Reads up to count bytes (fewer only at the end of the file); throws on a read error.
    size_t Read(void* buffer, size_t count);
    void Close();

private:
    win::File m_handle;
    std::string m_path;
};
