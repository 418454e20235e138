// The Torvik writer's archive file: opened for reading and writing (created or
// truncated, read and write permission as the umask allows), written and read at given
// positions, and cut back when an entry is dropped. It goes through the C
// library's low-level calls, which offer the truncation the file layer lacks.
#pragma once

#include <cstdint>
#include <string>

namespace torvik {

class TorvikArchiveFile {
public:
    TorvikArchiveFile() = default;
    ~TorvikArchiveFile();
    TorvikArchiveFile(const TorvikArchiveFile&) = delete;
    TorvikArchiveFile& operator=(const TorvikArchiveFile&) = delete;

    bool create(const std::string& path);
    bool writeAt(uint64_t position, const void* data, size_t n);
    // false unless all n bytes were read
    bool readAt(uint64_t position, void* data, size_t n);
    bool truncate(uint64_t length);
    bool close();
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace torvik
