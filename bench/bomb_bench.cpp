// Decompression bombs and lying lengths through the readers: every Arc and
// every Torvik method, as the reader tests make them (tests/support/
// bomb_archives.h), with larger streams. Each case is extracted by a fresh
// process (this program run again), which reports the engine's error, its own
// peak resident memory (VmHWM, counted from its start) and the time the
// extraction took. Every case must end with its error, leave nothing in the
// destination and stay under 32 MB.
//
//   bomb_bench [expansion MB (default 64)] [declared MB (default 8)]
//   bomb_bench --extract <archive> <folder>    (used by the bench itself)
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../torvik32/tests/support/bomb_archives.h"
#include "torvik32.h"

namespace fs = std::filesystem;

namespace {

constexpr long kLimitKb = 32 * 1024;

long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The child: extracts and prints "<engine error> <peak KB> <seconds>".
int extract(const char* archive, const char* folder)
{
    auto start = std::chrono::steady_clock::now();
    TvArchiveReader* r = newArchiveReader();
    setReaderError([](TvError, TvArchiveReader*) -> TvBool { return 0; }, r);
    bool ok = openArchive(archive, r);
    setReaderDestination(folder, r);
    ok = ok && decodeArchive(r);
    int32_t error = ok ? 0 : getReaderError(r);
    deleteArchiveReader(r);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %ld %.4f\n", int(error), peakResidentKb(), seconds);
    return 0;
}

struct Outcome {
    bool ran = false;
    int error = -1;
    long peakKb = -1;
    double seconds = 0;
};

Outcome runChild(const std::string& self, const fs::path& archive, const fs::path& folder)
{
    Outcome o;
    const std::string command = "'" + self + "' --extract '" + archive.string() + "' '" + folder.string() + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return o;
    o.ran = std::fscanf(p, "%d %ld %lf", &o.error, &o.peakKb, &o.seconds) == 3;
    o.ran = pclose(p) == 0 && o.ran;
    return o;
}

std::string mb(uint64_t bytes)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", double(bytes) / (1024.0 * 1024.0));
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--extract") == 0) return extract(argv[2], argv[3]);
    const size_t expansionMb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const uint32_t declaredMb = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 8;
    const std::string self = fs::canonical("/proc/self/exe").string();

    char pattern[] = "/tmp/tv_bombs.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path work = pattern;

    std::printf("bombs: overrunning streams decode to %zu MiB under a declared %u MiB; lies claim %u bytes\n",
                expansionMb, declaredMb, tvtest::kLyingLength);
    std::printf("%-24s %10s %12s %12s %6s %9s %9s %s\n", "case", "archive", "declared MiB", "stream MiB",
                "error", "peak MB", "ms", "met");
    bool allMet = true;
    for (int format = 0; format < 2; ++format) {
        const size_t expansion = expansionMb << 20;
        const uint32_t declared = declaredMb << 20;
        std::vector<tvtest::BombCase> cases =
            format == 0 ? tvtest::arcBombs(expansion, declared) : tvtest::torvikBombs(expansion, declared);
        for (const auto& c : cases) {
            const fs::path archive = work / c.file;
            const fs::path out = work / "out";
            fs::remove_all(out);
            fs::create_directories(out);
            {
                std::ofstream f(archive, std::ios::binary | std::ios::trunc);
                f.write(reinterpret_cast<const char*>(c.archive.data()), std::streamsize(c.archive.size()));
            }
            Outcome o = runChild(self, archive, out);
            const bool empty = fs::is_empty(out);
            const bool met = o.ran && o.error == c.error && empty && o.peakKb > 0 && o.peakKb < kLimitKb;
            allMet = allMet && met;
            std::printf("%-24s %10zu %12s %12s %6d %9.1f %9.1f %s\n", c.name.c_str(), c.archive.size(),
                        mb(c.declared).c_str(), mb(c.expansion).c_str(), o.error, double(o.peakKb) / 1024.0,
                        o.seconds * 1000.0, met ? "yes" : (empty ? "NO" : "NO (output left)"));
            std::fflush(stdout);
        }
    }
    fs::remove_all(work);
    std::printf("every case ended with its error, left nothing and stayed under 32 MB: %s\n", allMet ? "yes" : "NO");
    return allMet ? 0 : 1;
}
