// The in-process half of bench/compare.sh: our codecs beside their peers on
// the same inputs in one run, each pair timed in alternation (best CPU time
// of the thread over several rounds), printed as rows of a ratio table:
//
//   measure <TAB> ours <TAB> peer <TAB> ours/peer <TAB> goal <TAB> met
//
// Ratios are speeds (ours over the peer: above 1 means we are faster).
//
//   compare_bench rows [corpus MB (default 8)]
//   compare_bench write <text|binary|mixed> <MB> <file>   (a corpus for the process timings)
//   compare_bench run <command...>   (prints the command's user+sys CPU seconds and peak KB)
#include <libdeflate.h>
#include <zlib.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "deflate_buffers.h"
#include "codec/byte_stream.h"
#include "own/method13_decoder.h"
#include "own/method13_encoder.h"
#include "zip/deflate.h"
#include "zip/inflate.h"

extern char** environ;

using bench::Bytes;

namespace {

// ---- inputs ----

// text: the hamlet fixture; binary: the binary fixture; mixed: the generated corpus.
Bytes corpus(const std::string& kind, size_t size)
{
    Bytes b = bench::comparisonCorpus(TV_FIXTURES_DIR, kind, size);
    if (b.size() != size) {
        std::fprintf(stderr, "compare_bench: no %s corpus (fixtures under %s)\n", kind.c_str(), TV_FIXTURES_DIR);
        std::exit(1);
    }
    return b;
}

// ---- codecs under test ----

using bench::BufferInput;
using bench::BufferOutput;

// Copies into a buffer of the final size, as a whole-buffer decompressor does.
class BufferSink final : public torvik::ByteSink {
public:
    explicit BufferSink(Bytes& b) : b_(b) {}
    bool write(const uint8_t* src, size_t n) override
    {
        if (n > b_.size() - pos_) return false;
        std::memcpy(b_.data() + pos_, src, n);
        pos_ += n;
        return true;
    }
    std::span<uint8_t> lend() override { return pos_ == 0 ? std::span<uint8_t>(b_) : std::span<uint8_t>(); }
    bool commit(size_t n) override
    {
        if (n > b_.size() - pos_) return false;
        pos_ += n;
        return true;
    }
    size_t size() const { return pos_; }

private:
    Bytes& b_;
    size_t pos_ = 0;
};

class VectorByteSink final : public torvik::ByteSink {
public:
    bool write(const uint8_t* src, size_t n) override
    {
        out.insert(out.end(), src, src + n);
        return true;
    }
    Bytes out;
};

Bytes ourDeflate(torvik::Deflater& d, const Bytes& in, int level)
{
    Bytes out;
    BufferInput src(in);
    BufferOutput dst(out);
    uint16_t flags = 0;
    torvik::DeflateOutcome oc;
    if (d.compress(level, &flags, src, dst, &oc) != torvik::DeflateStatus::Ok) std::abort();
    return out;
}

Bytes zlibDeflate(z_stream& zs, const Bytes& in)
{
    Bytes out(deflateBound(&zs, uLong(in.size())) + 64);
    deflateReset(&zs);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(out.size() - zs.avail_out);
    return out;
}

// ---- timing ----

// Times a and b in alternation and keeps the best CPU time of each; each
// round repeats a function until it has run for at least 0.15 s.
std::pair<double, double> bestOfPair(const std::function<void()>& a, const std::function<void()>& b, int rounds = 6)
{
    auto once = [](const std::function<void()>& f) {
        int reps = 0;
        double c0 = bench::threadCpuSeconds(), c = 0;
        do {
            f();
            ++reps;
            c = bench::threadCpuSeconds() - c0;
        } while (c < 0.15);
        return c / reps;
    };
    double ta = 1e30, tb = 1e30;
    for (int r = 0; r < rounds; ++r) {
        // the order turns every round, so that neither side always runs first
        if (r % 2 == 0) {
            ta = std::min(ta, once(a));
            tb = std::min(tb, once(b));
        } else {
            tb = std::min(tb, once(b));
            ta = std::min(ta, once(a));
        }
    }
    return {ta, tb};
}

void row(const std::string& measure, double oursMbps, double peerMbps, const std::string& goal, double need)
{
    double ratio = oursMbps / peerMbps;
    std::string met = need > 0 ? (ratio >= need ? "yes" : "NO") : "-";
    std::printf("%s\t%s MB/s\t%s MB/s\t%s\t%s\t%s\n", measure.c_str(), bench::fmt(oursMbps).c_str(),
                bench::fmt(peerMbps).c_str(), bench::fmt(ratio, 2).c_str(), goal.c_str(), met.c_str());
    std::fflush(stdout);
}

void textRow(const std::string& measure, const std::string& ours, const std::string& peer, const std::string& ratio,
             const std::string& goal, const std::string& met)
{
    std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", measure.c_str(), ours.c_str(), peer.c_str(), ratio.c_str(), goal.c_str(),
                met.c_str());
    std::fflush(stdout);
}

// gzip's raw deflate data for the bytes, at a level.
Bytes gzipRaw(const Bytes& data, int level, const std::string& tmp)
{
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return {};
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    std::string cmd = "gzip -" + std::to_string(level) + " -n -c '" + tmp + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    Bytes gz;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) gz.insert(gz.end(), buf, buf + n);
    pclose(p);
    std::remove(tmp.c_str());
    if (gz.size() < 18) return {};
    return Bytes(gz.begin() + 10, gz.end() - 8);
}

int rows(size_t corpusMb)
{
    const size_t size = corpusMb * 1000000;
    const char* kinds[] = {"text", "binary", "mixed"};
    torvik::Deflater ours;
    torvik::Inflater inflater;
    torvik::Method13Encoder m13enc;
    torvik::Method13Decoder m13dec;
    z_stream zs{};
    if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
    libdeflate_compressor* ldc = libdeflate_alloc_compressor(6);
    libdeflate_decompressor* ldd = libdeflate_alloc_decompressor();

    for (const char* kind : kinds) {
        const Bytes data = corpus(kind, size);
        const double mb = double(data.size()) / 1e6;
        const std::string k = kind;

        // inflate: the same zlib -6 stream through both
        const Bytes z6 = zlibDeflate(zs, data);
        Bytes out(data.size());
        auto [ti, tl] = bestOfPair(
            [&] {
                torvik::MemorySource src(z6);
                BufferSink sink(out);
                if (inflater.decode(src, sink, data.size()) != torvik::CodecResult::Ok || sink.size() != data.size())
                    std::abort();
            },
            [&] {
                size_t got = 0;
                if (libdeflate_deflate_decompress(ldd, z6.data(), z6.size(), out.data(), out.size(), &got) !=
                    LIBDEFLATE_SUCCESS)
                    std::abort();
            });
        row("inflate stream, " + k + " (vs libdeflate)", mb / ti, mb / tl, ">= 0.9", 0.9);

        // deflate level 6
        Bytes mine, theirs;
        auto [td, tz] = bestOfPair([&] { mine = ourDeflate(ours, data, 6); }, [&] { theirs = zlibDeflate(zs, data); });
        row("deflate-6, " + k + " (vs zlib -6)", mb / td, mb / tz, ">= 1.8", 1.8);
        Bytes ld(libdeflate_deflate_compress_bound(ldc, data.size()));
        auto [td2, tl6] = bestOfPair([&] { mine = ourDeflate(ours, data, 6); },
                                     [&] { libdeflate_deflate_compress(ldc, data.data(), data.size(), ld.data(), ld.size()); });
        row("deflate-6, " + k + " (vs libdeflate -6, information)", mb / td2, mb / tl6, "-", 0);

        // method 13 against our own deflate-6 and inflate
        Bytes m13;
        auto [tm, td3] = bestOfPair(
            [&] {
                torvik::MemorySource src(data);
                VectorByteSink sink;
                if (m13enc.compress(src, sink) != torvik::CodecResult::Ok) std::abort();
                m13 = std::move(sink.out);
            },
            [&] { mine = ourDeflate(ours, data, 6); });
        row("method 13 compress, " + k + " (vs our deflate-6)", mb / tm, mb / td3, ">= 0.8", 0.8);
        auto [tmd, tid] = bestOfPair(
            [&] {
                torvik::MemorySource src(m13);
                BufferSink sink(out);
                if (m13dec.decode(src, sink, data.size()) != torvik::CodecResult::Ok || sink.size() != data.size())
                    std::abort();
            },
            [&] {
                torvik::MemorySource src(mine);
                BufferSink sink(out);
                if (inflater.decode(src, sink, data.size()) != torvik::CodecResult::Ok) std::abort();
            });
        row("method 13 decompress, " + k + " (vs our inflate)", mb / tmd, mb / tid, ">= 1.0", 1.0);
        textRow("method 13 size, " + k + " (vs our deflate-6, information)", std::to_string(m13.size()),
                std::to_string(mine.size()), bench::fmt(double(m13.size()) / double(mine.size()), 3), "-", "-");
    }

    // gzip identity: every level on a slice of each corpus, level 6 on the whole
    int checked = 0, same = 0;
    const std::string tmp = "/tmp/compare_bench_gzip." + std::to_string(getpid());
    for (const char* kind : kinds) {
        const Bytes data = corpus(kind, size);
        const Bytes slice(data.begin(), data.begin() + std::min<size_t>(data.size(), 1500000));
        for (int level = 1; level <= 9; ++level) {
            ++checked;
            same += ourDeflate(ours, slice, level) == gzipRaw(slice, level, tmp);
        }
        ++checked;
        same += ourDeflate(ours, data, 6) == gzipRaw(data, 6, tmp);
    }
    textRow("deflate bytes identical to gzip -1..-9 -n", std::to_string(same) + " of " + std::to_string(checked),
            "-", "-", "all", same == checked ? "yes" : "NO");

    deflateEnd(&zs);
    libdeflate_free_compressor(ldc);
    libdeflate_free_decompressor(ldd);
    return 0;
}

// Runs a command as a child process (spawned, so no copy of this process is
// measured) and prints its CPU time and peak resident set; fails with it.
int runMeasured(char** argv)
{
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return 127;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid) return 1;
    std::printf("%.6f %ld\n", double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6,
                u.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0) return runMeasured(argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "rows") == 0) return rows(argc > 2 ? size_t(std::atol(argv[2])) : 8);
    if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
        const size_t size = size_t(std::atoll(argv[3])) * 1000000;
        FILE* f = std::fopen(argv[4], "wb");
        if (!f) return 1;
        // large files are written in pieces of 16 MB, each its own corpus
        for (size_t done = 0, piece = 0; done < size; ++piece) {
            const size_t n = std::min<size_t>(size - done, 16000000);
            Bytes b = std::string(argv[2]) == "mixed" ? bench::mixedCorpus(n, uint32_t(piece + 1)) : corpus(argv[2], n);
            std::fwrite(b.data(), 1, b.size(), f);
            done += n;
        }
        return std::fclose(f) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: compare_bench rows [MB] | compare_bench write <text|binary|mixed> <MB> <file>\n");
    return 2;
}
