// A small harness for the benchmarks: CPU and wall timing with repetitions,
// peak memory of a piece of work run in a child process, generated corpora and
// a plain text table. The machine is shared, so throughput is reported from the
// CPU time of the measuring thread; wall time is shown beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<uint8_t>;

struct Timing {
    double cpuSeconds = 0;   // best run, CPU time of the calling thread
    double wallSeconds = 0;  // wall time of that run
    int runs = 0;
};

// Runs f at least minRuns times and until minSeconds of CPU time are spent;
// keeps the fastest run.
Timing timeBest(const std::function<void()>& f, int minRuns = 3, double minSeconds = 1.0);

double threadCpuSeconds();
double wallSeconds();

// Megabytes (10^6 bytes) per second.
inline double mbPerSecond(uint64_t bytes, double seconds) { return seconds > 0 ? bytes / seconds / 1e6 : 0; }

struct PeakMemory {
    bool ok = false;
    long baselineKb = 0;  // peak resident size before `work` (after `setup`)
    long peakKb = 0;      // peak resident size at the end
    double cpuSeconds = 0;
    std::string note;     // text that `work` handed back
};

// Runs setup then work in a forked child and reports its peak resident set size
// (getrusage ru_maxrss) before and after work. work returns a short note.
PeakMemory measureInChild(const std::function<void()>& setup, const std::function<std::string()>& work);

// Reads a whole file (empty when it cannot be read).
Bytes readFile(const std::string& path);

// A deterministic corpus mixing text, structured binary, runs and noise in
// pieces of a few kilobytes.
Bytes mixedCorpus(size_t size, uint32_t seed = 1);

// The corpora the codecs are compared on, size bytes each: "text" (the
// fixture inputs/hamlet.txt repeated), "binary" (inputs/binary.bin repeated)
// or "mixed" (mixedCorpus). Empty when the fixture cannot be read.
Bytes comparisonCorpus(const std::string& fixturesDir, const std::string& kind, size_t size);

// A text table, printed with aligned columns.
class Table {
public:
    explicit Table(std::vector<std::string> header) { rows_.push_back(std::move(header)); }
    void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    void print() const;

private:
    std::vector<std::vector<std::string>> rows_;
};

std::string fmt(double v, int decimals = 1);

}  // namespace bench
