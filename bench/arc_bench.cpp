// Arc extraction throughput: the engine's Arc reader side by side with `arc x`
// and `nomarch` on the same archives, made at run time by arc 5.21 (crunched,
// squashed, stored) and by the test-only writer (method 6, which arc no longer
// writes). Every tool runs as a whole process (this program re-runs itself to
// extract), so process start-up counts for all; the engine is also timed in
// process. Figures: best of N runs, MB/s of extracted data, peak memory.
//
//   arc_bench [runs]            (default 5)
//   arc_bench --extract <archive> <folder>    (used by the bench itself)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../torvik32/tests/support/arc_test_archive.h"
#include "decode/arc_codecs.h"
#include "decode/arc_header.h"
#include "torvik32.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

// Returns false if either the open or the decode fails; the decode is skipped once the open has
// failed, and the reader is always deleted.
bool extractWithEngine(const std::string& archive, const std::string& folder)
{
    TvArchiveReader* r = newArchiveReader();
    bool ok = openArchive(archive.c_str(), r);
    setReaderDestination(folder.c_str(), r);
    ok = ok && decodeArchive(r);
    deleteArchiveReader(r);
    return ok;
}

// Reads the whole file; a file that cannot be opened gives an empty vector, since both iterators
// then compare equal.
Bytes readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates any earlier file; write errors are not reported.
void writeAll(const fs::path& p, const Bytes& b)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The same seed always gives the same bytes: a linear congruential step per byte, keeping bits 23
// to 30 of the state.
Bytes randomBytes(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (auto& c : b) {
        seed = seed * 1103515245u + 12345u;
        c = uint8_t(seed >> 23);
    }
    return b;
}

// seconds starts huge so that the first real run becomes the best; maxRssKb of -1 means no peak is
// known.
struct Timing {
    double seconds = 1e30;
    long maxRssKb = 0;
    bool ok = true;
};

// Runs argv in `dir` as a child process; wall time and the child's peak memory.
// The peak is taken by /usr/bin/time, whose own child starts from a small
// process rather than from a copy of this one.
Timing runProcess(const std::vector<std::string>& command, const fs::path& dir)
{
    // The peak file is kept outside dir, so it never lands among the files a tool reads or writes
    // there.
    const fs::path peakFile = dir.parent_path() / "peak.txt";
    // With -f %M and -o, /usr/bin/time writes the child's peak resident set in KB to peakFile; the
    // status seen by wait4 is time's own.
    std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", peakFile.string()};
    argv.insert(argv.end(), command.begin(), command.end());
    Timing t;
    // The wall time includes fork, exec and the time wrapper, as the header says start-up counts.
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // The child works in dir with its output silenced; exit code 127 marks a failed chdir or
        // exec.
        if (chdir(dir.c_str()) != 0) _exit(127);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::ifstream peak(peakFile);
    // A missing or unreadable peak file, for example after a failed exec, is reported as -1.
    if (!(peak >> t.maxRssKb)) t.maxRssKb = -1;
    t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return t;
}

struct Input {
    std::string name;
    Bytes data;
};

// Compares each input byte for byte with the file of the same name in folder; a missing file reads
// as empty and so differs from any non-empty input.
bool sameFiles(const fs::path& folder, const std::vector<Input>& inputs)
{
    for (const auto& in : inputs)
        if (readAll(folder / in.name) != in.data) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // The child mode used by the "engine (process)" tool: exit status 0 only when extraction
    // succeeded.
    if (argc == 4 && std::strcmp(argv[1], "--extract") == 0) return extractWithEngine(argv[2], argv[3]) ? 0 : 1;
    // A zero, negative or non-numeric count still gives one run.
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string self = fs::canonical("/proc/self/exe").string();

    // The process id in the name keeps concurrent runs apart.
    const fs::path work = fs::temp_directory_path() / ("arc-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "in");

    // inputs: text, structured binary, long runs, incompressible data
    Bytes hamlet = readAll(TV_FIXTURES_DIR "/inputs/hamlet.txt");
    std::vector<Input> inputs;
    {
        Bytes text;
        for (int i = 0; i < 10; ++i) text.insert(text.end(), hamlet.begin(), hamlet.end());
        Bytes binary;
        // Deterministic structured bytes: 1.5 million of them, from squares, shifts and a marker
        // every 251st byte.
        for (uint32_t i = 0; i < 1500000; ++i) binary.push_back(uint8_t((i * i >> 9) ^ (i >> 4) ^ (i % 251 == 0 ? 0x5A : 0)));
        Bytes runs;
        uint32_t x = 5;
        // Appends runs of 1 to 400 equal bytes until at least 1.5 million bytes exist; the last
        // run may overshoot that size.
        while (runs.size() < 1500000) {
            x = x * 1103515245u + 12345u;
            runs.insert(runs.end(), 1 + (x >> 8) % 400, uint8_t(x >> 24));
        }
        inputs = {{"text.txt", text}, {"binary.bin", binary}, {"runs.bin", runs}, {"random.bin", randomBytes(600000, 9)}};
    }
    std::string names;
    uint64_t total = 0;
    for (const auto& in : inputs) {
        writeAll(work / "in" / in.name, in.data);
        total += in.data.size();
    }

    struct Archive {
        std::string label;
        fs::path path;
    };
    std::vector<Archive> archives;
    // Each mode makes one archive of all inputs; arc runs inside in/ so the names it stores carry
    // no directory.
    for (const char* mode : {"a", "aq", "as"}) {
        fs::path path = work / (std::string("arc-") + mode + ".arc");
        std::vector<std::string> cmd = {"arc", mode, path.string()};
        for (const auto& in : inputs) cmd.push_back(in.name);
        if (!runProcess(cmd, work / "in").ok) {
            std::fprintf(stderr, "arc %s failed\n", mode);
            return 1;
        }
        archives.push_back({std::string("arc ") + mode, path});
    }
    {
        std::vector<arctest::Entry> entries;
        // Method 6 entries come from the test writer, since arc is not asked to make them.
        for (const auto& in : inputs) entries.push_back(arctest::makeEntry(in.name, 6, in.data));
        fs::path path = work / "method6.arc";
        writeAll(path, arctest::archive(entries));
        archives.push_back({"method 6", path});
    }

    std::printf("Arc extraction, %llu bytes in %zu files per archive, best of %d runs\n",
                static_cast<unsigned long long>(total), inputs.size(), runs);
    std::printf("%-10s %10s  %-22s %9s %9s %9s  %s\n", "archive", "size", "extractor", "seconds", "MB/s", "peak KB",
                "output");
    for (const auto& a : archives) {
        const uint64_t size = fs::file_size(a.path);
        struct Tool {
            const char* name;
            std::vector<std::string> argv;
            bool inProcess;
        };
        // The process form of the engine extracts into ".", which is out because runProcess
        // changes into that folder first.
        const Tool tools[] = {
            {"engine (in process)", {}, true},
            {"engine (process)", {self, "--extract", a.path.string(), "."}, false},
            {"arc x", {"arc", "xo", a.path.string()}, false},
            {"nomarch", {"nomarch", a.path.string()}, false},
        };
        for (const auto& tool : tools) {
            Timing best;
            bool same = true;
            for (int i = 0; i < runs; ++i) {
                fs::path out = work / "out";
                // out is emptied before every run, so sameFiles judges only that run's files.
                fs::remove_all(out);
                fs::create_directories(out);
                Timing t;
                if (tool.inProcess) {
                    auto start = Clock::now();
                    t.ok = extractWithEngine(a.path.string(), out.string());
                    t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
                    t.maxRssKb = -1;  // shares the bench's own memory
                } else {
                    t = runProcess(tool.argv, out);
                }
                same = same && sameFiles(out, inputs);
                // best takes the fastest run's time and peak, but its ok flag is the AND over
                // every run, so one failed run marks the tool failed.
                if (t.seconds < best.seconds) best = t;
                best.ok = best.ok && t.ok;
            }
            // "identical" needs every run to match the inputs; a mismatch reads "DIFFERS" when all
            // runs exited cleanly, otherwise "failed".
            const char* verdict = same ? "identical" : (best.ok ? "DIFFERS" : "failed");
            std::string peak = best.maxRssKb < 0 ? "-" : std::to_string(best.maxRssKb);
            std::printf("%-10s %10llu  %-22s %9.4f %9.1f %9s  %s\n", a.label.c_str(),
                        static_cast<unsigned long long>(size), tool.name, best.seconds,
                        double(total) / 1e6 / best.seconds, peak.c_str(), verdict);
        }
    }

    // the decompressors alone, in memory, over every entry of every method
    std::vector<std::pair<int, Bytes>> streams;  // method, data (with the length in front)
    // Walks the entry headers: each entry starts with 0x1A and a method byte, and method 0 ends
    // the walk; a[pos - n - 1] is that method byte once pos has moved past the 2 + n header bytes,
    // and the compressed bytes are then taken and skipped.
    auto collect = [&](const Bytes& a) {
        size_t pos = 0;
        while (pos + 2 <= a.size() && a[pos] == 0x1A && a[pos + 1] != 0) {
            torvik::ArcEntryHeader h;
            const size_t n = torvik::arcFieldsLength(a[pos + 1]);
            torvik::parseArcFields(a[pos + 1], a.data() + pos + 2, &h);
            pos += 2 + n;
            streams.push_back({a[pos - n - 1], Bytes(a.begin() + long(pos), a.begin() + long(pos + h.compressedSize))});
            pos += h.compressedSize;
        }
    };
    for (const auto& a : archives) collect(readAll(a.path));
    // Adds test-writer streams for methods 3, 5, 7 and 9, so those decompressors are timed too.
    for (int method : {3, 5, 7, 9}) {
        std::vector<arctest::Entry> entries;
        for (const auto& in : inputs) entries.push_back(arctest::makeEntry(in.name, method, in.data));
        collect(arctest::archive(entries));
    }
    std::printf("\nDecompressors alone (in memory), best of %d runs\n", runs);
    std::printf("%-8s %8s %12s %12s %9s\n", "method", "entries", "in bytes", "out bytes", "MB/s out");
    // Methods with no collected streams are skipped, leaving no row.
    for (int method = 1; method <= 9; ++method) {
        uint64_t inBytes = 0, outBytes = 0;
        int count = 0;
        double best = 1e30;
        for (int i = 0; i < runs; ++i) {
            // The counters restart each run, so the printed sizes describe one run, not the sum of
            // all.
            inBytes = outBytes = 0;
            count = 0;
            auto start = Clock::now();
            for (const auto& [m, data] : streams) {
                if (m != method) continue;
                // A fresh decoder and sink per stream, so their creation is inside the timed loop.
                auto decoder = torvik::makeArcDecompressor(m);
                torvik::MemorySource src(data);
                torvik::VectorSink sink;
                sink.out.reserve(4u << 20);
                // The decode result is not checked; only the output size counts.
                decoder->decode(src, sink, torvik::Decompressor::kUnknownSize);
                inBytes += data.size();
                outBytes += sink.out.size();
                ++count;
            }
            best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        }
        if (count == 0) continue;
        std::printf("%-8d %8d %12llu %12llu %9.1f\n", method, count, static_cast<unsigned long long>(inBytes),
                    static_cast<unsigned long long>(outBytes), double(outBytes) / 1e6 / best);
    }
    // Removes the whole work tree: inputs, archives, extracted output and the peak file.
    fs::remove_all(work);
    return 0;
}
