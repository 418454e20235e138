/*
 * Measurement and input helpers shared by the benchmarks. timeBest times a callback by thread CPU
 * time and keeps its fastest run. measureInChild runs setup and work in a forked child and sends
 * the peak resident set and CPU time back through a pipe as text, so the parent's memory does not
 * count. readFile, comparisonCorpus and mixedCorpus provide inputs, mixedCorpus reproducibly from
 * its seed, and Table and fmt lay out the results as aligned text.
 */
#include "bench_harness.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>

namespace bench {

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Timing timeBest(const std::function<void()>& f, int minRuns, double minSeconds)
{
    Timing t;
    double spent = 0;
    // Runs until both minRuns and minSeconds of summed CPU time are reached, capped at 50 runs.
    // The wall time kept is from the run with the fastest CPU time, not the fastest wall time.
    while (t.runs < minRuns || spent < minSeconds) {
        double c0 = threadCpuSeconds(), w0 = wallSeconds();
        f();
        double c = threadCpuSeconds() - c0, w = wallSeconds() - w0;
        spent += c;
        if (t.runs == 0 || c < t.cpuSeconds) {
            t.cpuSeconds = c;
            t.wallSeconds = w;
        }
        ++t.runs;
        if (t.runs >= 50) break;
    }
    return t;
}

PeakMemory measureInChild(const std::function<void()>& setup, const std::function<std::string()>& work)
{
    PeakMemory r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    // Flushes all stdio streams before fork so buffered output is not written twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        close(fds[0]);
        setup();
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        // ru_maxrss is in kB on Linux. Reading it after setup makes setup's memory part of the
        // baseline.
        long base = u.ru_maxrss;
        double c0 = threadCpuSeconds();
        std::string note = work();
        double cpu = threadCpuSeconds() - c0;
        getrusage(RUSAGE_SELF, &u);
        char buf[512];
        // One line of text, "<baseline> <peak> <cpu> <note>", where note is whatever work
        // returned; buf caps the message at 511 characters.
        int n = std::snprintf(buf, sizeof buf, "%ld %ld %.6f %s", base, long(u.ru_maxrss), cpu, note.c_str());
        if (write(fds[1], buf, size_t(n)) < 0) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A crash or nonzero exit leaves ok false. %n records where the note starts, so the note is
    // returned unparsed, spaces included.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
    int used = 0;
    if (std::sscanf(text.c_str(), "%ld %ld %lf %n", &r.baselineKb, &r.peakKb, &r.cpuSeconds, &used) >= 3) {
        r.ok = true;
        r.note = text.substr(size_t(used));
    }
    return r;
}

Bytes readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Bytes comparisonCorpus(const std::string& fixturesDir, const std::string& kind, size_t size)
{
    // "text" tiles hamlet.txt, and any other kind except "mixed" tiles binary.bin, cut to exactly
    // size bytes. A missing file gives an empty result.
    if (kind == "mixed") return mixedCorpus(size);
    const Bytes piece = readFile(fixturesDir + "/inputs/" + (kind == "text" ? "hamlet.txt" : "binary.bin"));
    if (piece.empty()) return {};
    Bytes b;
    b.reserve(size);
    while (b.size() < size) b.insert(b.end(), piece.begin(), piece.begin() + std::min(piece.size(), size - b.size()));
    return b;
}

Bytes mixedCorpus(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    // Inclusive range: rnd(1, 10) yields 1 to 10.
    auto rnd = [&](uint32_t lo, uint32_t hi) { return lo + rng() % (hi - lo + 1); };
    std::vector<std::string> words;
    for (int i = 0; i < 4000; ++i) {
        std::string w;
        for (uint32_t k = rnd(1, 10); k > 0; --k) w += char('a' + rnd(0, 25));
        words.push_back(w);
    }
    Bytes b;
    b.reserve(size + 70000);
    while (b.size() < size) {
        // Segments run 2000 to 60000 bytes: kinds 0 to 4 are text, 5 to 7 records, 8 runs and 9
        // noise.
        uint32_t kind = rnd(0, 9);
        size_t end = b.size() + rnd(2000, 60000);
        if (kind < 5) {  // text with a Zipf-like word choice
            while (b.size() < end) {
                uint32_t r = rnd(0, 3999);
                // The word index r % (1 + (r % 400) × 10) favours low indexes. For example, r =
                // 1234 gives modulus 341 and word 211, while r = 800 gives modulus 1 and word 0.
                const std::string& w = words[r % (1 + r % 400 * 10)];
                b.insert(b.end(), w.begin(), w.end());
                b.push_back(rnd(0, 12) == 0 ? '\n' : ' ');
            }
        } else if (kind < 8) {  // records: counters, small fields and repeats
            uint32_t counter = rng();
            while (b.size() < end) {
                for (int i = 0; i < 4; ++i) b.push_back(uint8_t(counter >> (8 * i)));
                counter += rnd(1, 3);
                b.push_back(uint8_t(rnd(0, 15)));
                b.push_back(0);
                if (b.size() > 200 && rnd(0, 3) == 0) {
                    // Copies 4 to 30 bytes from 16 to 200 bytes back, byte by byte, so a copy
                    // longer than its distance repeats what it has just written.
                    size_t from = b.size() - rnd(16, 200);
                    for (uint32_t i = 0, k = rnd(4, 30); i < k; ++i) b.push_back(b[from + i]);
                } else {
                    b.push_back(uint8_t(rng()));
                }
            }
        } else if (kind == 8) {  // runs
            while (b.size() < end) b.insert(b.end(), rnd(1, 300), uint8_t(rnd(0, 3) ? 0 : rng()));
        } else {  // noise
            while (b.size() < end) b.push_back(uint8_t(rng()));
        }
    }
    // Segments overshoot their end; the reserve covers the overshoot, and resize cuts to exactly
    // size.
    b.resize(size);
    return b;
}

void Table::print() const
{
    // Column widths span all rows, the header included.
    std::vector<size_t> width;
    for (const auto& row : rows_)
        for (size_t i = 0; i < row.size(); ++i) {
            if (width.size() <= i) width.push_back(0);
            width[i] = std::max(width[i], row[i].size());
        }
    for (size_t r = 0; r < rows_.size(); ++r) {
        std::string line;
        for (size_t i = 0; i < rows_[r].size(); ++i) {
            const std::string& cell = rows_[r][i];
            std::string pad(width[i] - cell.size(), ' ');
            line += i == 0 ? cell + pad : "  " + pad + cell;  // first column left, others right
        }
        std::printf("%s\n", line.c_str());
        // The rule under the header is the sum of the widths plus two per separator: widths 5 and
        // 3 give 10 dashes.
        if (r == 0) {
            size_t total = 0;
            for (size_t w : width) total += w + 2;
            std::printf("%s\n", std::string(total - 2, '-').c_str());
        }
    }
}

// For example, fmt(3.14159, 2) gives "3.14".
std::string fmt(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace bench
