#include "test_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tvtest {

namespace {

#if defined(_WIN32)
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

std::atomic<unsigned> gCounter{0};

}  // namespace

std::string toNative(const std::string& path)
{
    std::string out = path;
    std::replace(out.begin(), out.end(), '/', kSep);
    return out;
}

TempDir::TempDir()
{
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = base / ("tvtest-" + std::to_string(stamp % 1000000007) + "-" + std::to_string(gCounter++));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    // read-only files inside must not keep the folder alive
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& rel) const { return path_ + kSep + toNative(rel); }

std::string fixturePath(const std::string& rel)
{
    std::string root = TV_FIXTURES_DIR;
#if defined(_WIN32)
    // the build tree's absolute Unix paths are reached through Wine's Z: drive
    if (!root.empty() && root[0] == '/') root = "Z:" + root;
#endif
    return toNative(rel.empty() ? root : root + "/" + rel);
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void writeFile(const std::string& path, const std::string& text) { writeFile(path, Bytes(text.begin(), text.end())); }

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

void makeFolders(const std::string& path) { fs::create_directories(path); }

std::vector<std::string> listTree(const std::string& folder)
{
    std::vector<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), folder).generic_string();
        names.push_back(rel);
    }
    std::sort(names.begin(), names.end());
    return names;
}

Bytes randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

}  // namespace tvtest
