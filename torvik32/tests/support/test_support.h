// Helpers shared by the engine tests: scratch folders, whole-file I/O and the
// location of the fixtures made by other programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvtest {

using Bytes = std::vector<uint8_t>;

// A fresh folder below the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with a relative name ('/' in rel becomes the platform separator)
    std::string operator/(const std::string& rel) const;

private:
    std::string path_;
};

// The fixtures folder, or a file inside it (rel uses '/').
std::string fixturePath(const std::string& rel = "");
std::string toNative(const std::string& path);  // '/' to the platform separator

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& data);
void writeFile(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);
void makeFolders(const std::string& path);
// Every file below a folder, as relative '/' names, sorted.
std::vector<std::string> listTree(const std::string& folder);

// Deterministic pseudo-random bytes.
Bytes randomBytes(size_t n, uint32_t seed = 1);

}  // namespace tvtest
