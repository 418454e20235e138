#include "util/shell_file.h"

#include "util/shell_exceptions.h"

ShellFile::~ShellFile() { Close(); }

void ShellFile::OpenForReading(const std::string& path)
{
    Close();
    m_path = path;
    m_handle.reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (m_handle.get() == INVALID_HANDLE_VALUE)
        throw CFileException(path, GetLastError());
}

size_t ShellFile::Read(void* buffer, size_t count)
{
    auto* out = static_cast<char*>(buffer);
    size_t total = 0;
    while (total < count) {
        DWORD chunk = static_cast<DWORD>(count - total > 0x10000000 ? 0x10000000 : count - total);
        DWORD got = 0;
        if (!ReadFile(m_handle.get(), out + total, chunk, &got, nullptr))
            throw CFileException(m_path, GetLastError());
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

void ShellFile::Close()
{
    m_handle.reset();
}
