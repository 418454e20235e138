// The reader targets' frame: each input becomes an archive in a file system
// of its own in memory (nothing touches the disk), the target's reader runs
// on it, and afterwards nothing may exist outside the destination folder but
// the archive, and no file may be left open.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "file/memory/memory_platform.h"

namespace fuzzsupport {

inline constexpr const char* kArchive = "/work/input.arch";
inline constexpr const char* kDestination = "/work/out/dest";

// run(archivePath, destinationPath) drives the reader.
template <class Run>
void runReaderInMemory(const uint8_t* data, size_t size, Run run)
{
    torvik::plat::MemoryFileSystem fs;
    fs.putFile(kArchive, std::vector<uint8_t>(data, data + size));
    fs.putFolder(kDestination);
    {
        torvik::plat::MemoryFileSystem::Scope scope(fs);
        run(kArchive, kDestination);
    }
    const std::string inside = std::string(kDestination + 1) + "/";
    for (const std::string& name : fs.files()) {
        if (name == kArchive + 1 || name.compare(0, inside.size(), inside) == 0) continue;
        std::fprintf(stderr, "output outside the destination: /%s\n", name.c_str());
        std::abort();
    }
    if (fs.openHandles() != 0) {
        std::fprintf(stderr, "a file was left open\n");
        std::abort();
    }
}

}  // namespace fuzzsupport
