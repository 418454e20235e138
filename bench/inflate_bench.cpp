// Inflate throughput of the engine beside zlib and libdeflate, on the same raw
// deflate streams in one run, and the peak memory of inflating a 1 GB entry as
// a stream.
//
//   inflate_bench [seconds per measurement, default 1]
//
// Streams: the fixture input files and a 24 MB mix of them, each compressed
// by zlib at levels 1, 6 and 9. Throughput counts uncompressed bytes per
// second of the thread's CPU time (the machine may be shared).
#include <libdeflate.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "torvik32.h"
#include "zip/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Reads the whole file into memory; a missing file gives an empty vector.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One-shot raw deflate (window bits -15) at the given level. deflateBound sizes the output so
// Z_FINISH completes in one call, and total_out trims it.
Bytes zlibDeflate(const Bytes& data, int level)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Counts what it is given and throws it away.
class CountingSink final : public torvik::ByteSink {
public:
    // Accepts every write, so the decoder never sees a sink failure. Callers compare count against
    // the expected size.
    bool write(const uint8_t*, size_t n) override
    {
        count += n;
        return true;
    }
    uint64_t count = 0;
};

// CPU time of this thread: on a shared machine it counts only our own work.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Calls fn repeatedly for about `seconds` of CPU time; returns MB/s of
// `bytes` per call.
double measure(double seconds, size_t bytes, const std::function<bool()>& fn)
{
    // At least one call always runs, even when seconds is 0. The rate is bytes × calls / CPU
    // seconds / 10^6: 10 MB per call and 30 calls in 1.5 s give 200 MB/s. The return value of fn
    // is ignored here; correctness is checked once in race.
    int calls = 0;
    const double start = cpuSeconds();
    double elapsed = 0;
    do {
        fn();
        ++calls;
        elapsed = cpuSeconds() - start;
    } while (elapsed < seconds);
    return double(bytes) * calls / elapsed / 1e6;
}

// The machine is shared: the three decoders take turns in several short
// rounds and each keeps its best round.
struct Best {
    // Best MB/s seen for each decoder; all three stay 0 when the warm-up check fails.
    double ours = 0, zlib = 0, libdeflate = 0;
};
Best race(double seconds, size_t bytes, const std::function<bool()>& ours, const std::function<bool()>& zl,
          const std::function<bool()>& ld)
{
    Best best;
    if (!ours() || !zl() || !ld()) {  // warm-up, and a correctness check
        std::printf("decoding FAILED\n");
        return best;
    }
    // Each of five rounds gives every decoder a fifth of the time in turn, so a slow spell on the
    // machine tends to hit all three rather than one. Only the maximum for each decoder is kept.
    const int rounds = 5;
    for (int i = 0; i < rounds; ++i) {
        best.ours = std::max(best.ours, measure(seconds / rounds, bytes, ours));
        best.zlib = std::max(best.zlib, measure(seconds / rounds, bytes, zl));
        best.libdeflate = std::max(best.libdeflate, measure(seconds / rounds, bytes, ld));
    }
    return best;
}

void throughput(double seconds)
{
    const std::string dir = std::string(TV_FIXTURES_DIR) + "/inputs/";
    struct Input {
        std::string name;
        Bytes data;
    };
    std::vector<Input> inputs;
    // The mix appends whole copies of the four fixtures until it reaches at least 24 MiB (24 << 20
    // = 25,165,824 bytes), so it usually ends somewhat above that.
    for (const char* name : {"hamlet.txt", "binary.bin", "rle.bin", "random.bin"}) inputs.push_back({name, readFile(dir + name)});
    Bytes mix;
    while (mix.size() < 24u << 20)
        for (auto& in : inputs) mix.insert(mix.end(), in.data.begin(), in.data.end());
    inputs.push_back({"mix-24MB", mix});

    std::printf("%-11s %5s %9s %10s %10s %10s %9s %9s\n", "input", "level", "ratio", "ours MB/s", "zlib MB/s",
                "ldefl MB/s", "ours/zlib", "ours/ldefl");
    // One Inflater and one libdeflate decompressor are reused across all rows.
    torvik::Inflater inflater;
    double sumOurs = 0, sumLd = 0;
    int rows = 0;
    libdeflate_decompressor* ld = libdeflate_alloc_decompressor();
    for (auto& input : inputs) {
        for (int level : {1, 6, 9}) {
            // Each input is compressed by zlib at levels 1, 6 and 9, and all three decoders read
            // the same stream, so only the decoder differs within a row.
            Bytes stream = zlibDeflate(input.data, level);
            const size_t size = input.data.size();
            Bytes out(size);

            // Ours writes to a counting sink, while zlib and libdeflate write into out, which is
            // exactly the uncompressed size. Ours must report Ok and exactly size bytes.
            auto ours = [&] {
                torvik::MemorySource src(stream);
                CountingSink sink;
                return inflater.decode(src, sink, size) == torvik::CodecResult::Ok && sink.count == size;
            };
            // Single-call raw inflate into a buffer of exactly the expected size; only
            // Z_STREAM_END counts as success.
            auto zl = [&] {
                z_stream z{};
                inflateInit2(&z, -15);
                z.next_in = stream.data();
                z.avail_in = uInt(stream.size());
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                int r = inflate(&z, Z_FINISH);
                inflateEnd(&z);
                return r == Z_STREAM_END;
            };
            auto ldf = [&] {
                size_t got = 0;
                return libdeflate_deflate_decompress(ld, stream.data(), stream.size(), out.data(), out.size(), &got) ==
                           LIBDEFLATE_SUCCESS &&
                       got == size;
            };
            Best best = race(seconds, size, ours, zl, ldf);
            // Columns: compressed size as a percentage of the original, the three rates, then our
            // rate divided by each library's, where a value above 1 means ours is faster.
            std::printf("%-11s %5d %8.2f%% %10.1f %10.1f %10.1f %9.2f %9.2f\n", input.name.c_str(), level,
                        100.0 * double(stream.size()) / double(size), best.ours, best.zlib, best.libdeflate,
                        best.ours / best.zlib, best.ours / best.libdeflate);
            sumOurs += best.ours / best.zlib;
            sumLd += best.ours / best.libdeflate;
            ++rows;
        }
    }
    libdeflate_free_decompressor(ld);
    // Plain arithmetic mean of the per-row ratios, so each input and level weighs the same
    // regardless of size.
    std::printf("mean ratio: ours/zlib %.2f, ours/libdeflate %.2f\n", sumOurs / rows, sumLd / rows);
}

// A source that deflates generated data as it is read: 1 GB of text-like
// bytes, never held in memory at once.
class GeneratedDeflateSource final : public torvik::ByteSource {
public:
    // total is the uncompressed byte count. Data is generated 64 KiB at a time into block_ and
    // compressed at level 1 as it is read, so only that block and zlib's state are held.
    explicit GeneratedDeflateSource(uint64_t total) : left_(total), block_(1 << 16)
    {
        deflateInit2(&z_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    }
    ~GeneratedDeflateSource() override { deflateEnd(&z_); }

    size_t read(uint8_t* dst, size_t max) override
    {
        z_.next_out = dst;
        z_.avail_out = uInt(max);
        // Loops until deflate has produced at least one byte or the stream has ended, so a read
        // returns 0 only after the end even when zlib consumes input without giving output.
        while (z_.avail_out == max && !finished_) {
            if (z_.avail_in == 0 && left_ > 0) {
                size_t n = size_t(std::min<uint64_t>(left_, block_.size()));
                for (size_t i = 0; i < n; ++i) {
                    // A linear congruential step. Bits from 16 upward pick one of the 14
                    // characters of the literal, giving text with a small alphabet.
                    seed_ = seed_ * 1103515245u + 12345u;
                    block_[i] = uint8_t("etaoin shrdlu\n"[(seed_ >> 16) % 14]);
                }
                left_ -= n;
                z_.next_in = block_.data();
                z_.avail_in = uInt(n);
            }
            // Z_FINISH is passed only once every generated byte has been handed over and consumed;
            // before that, Z_NO_FLUSH lets zlib buffer freely.
            int r = deflate(&z_, left_ == 0 && z_.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
            if (r == Z_STREAM_END) finished_ = true;
        }
        return max - z_.avail_out;
    }

private:
    z_stream z_{};
    uint64_t left_;
    Bytes block_;
    uint32_t seed_ = 1;
    bool finished_ = false;
};

// Peak resident set (VmHWM) in kB from the Linux /proc status file. atol skips the spaces after
// the label and stops at " kB". Returns -1 when the line is absent.
long peakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// In a child process, so that the throughput run's buffers do not count.
void peakMemory()
{
    // stdout is flushed before fork so buffered text is not printed twice, once by each process.
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        // 2^30 bytes. The peak is read before and after decoding so the decoder's growth can be
        // set against the starting figure.
        const uint64_t total = uint64_t(1) << 30;
        long before = peakKilobytes();
        GeneratedDeflateSource src(total);
        CountingSink sink;
        torvik::Inflater inflater;
        // Wall-clock time, which includes the zlib compression done inside the source.
        auto start = Clock::now();
        torvik::CodecResult r = inflater.decode(src, sink, total);
        double secs = std::chrono::duration<double>(Clock::now() - start).count();
        long after = peakKilobytes();
        std::printf("\n1 GB entry streamed (deflated while read): result %s, %llu bytes, %.1f s incl. compressing\n",
                    r == torvik::CodecResult::Ok ? "ok" : "FAILED", (unsigned long long)sink.count, secs);
        std::printf("peak resident memory of the whole process: %.1f MB (%.1f MB before inflating; goal < 32 MB)\n",
                    after / 1024.0, before / 1024.0);
        std::fflush(stdout);
        // _exit skips destructors and exit handlers of the copied process state; output was
        // flushed just above. The exit code reports success only if every byte arrived, though the
        // parent does not examine it.
        _exit(r == torvik::CodecResult::Ok && sink.count == total ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

void put16(FILE* f, uint32_t v)
{
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void put32(FILE* f, uint32_t v)
{
    put16(f, v & 0xFFFF);
    put16(f, v >> 16);
}

// A Zip archive with one deflated 1 GB text entry, written as a stream (data
// descriptor after the data). Returns false when the file cannot be written.
bool writeBigZip(const std::string& path, uint64_t total)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const std::string name = "big.txt";
    // Local file header with the CRC and both sizes left at 0, since they are known only after
    // compression and go in the data descriptor instead. Fields in order: version 20, flags 8,
    // method 8 (deflate), fixed time and date fields, zero CRC and sizes, name length, and no
    // extra field.
    put32(f, 0x04034B50);
    put16(f, 20);
    put16(f, 8);  // sizes and CRC follow the data
    put16(f, 8);
    put16(f, 0x6000);
    put16(f, 0x5A21);
    put32(f, 0);
    put32(f, 0);
    put32(f, 0);
    put16(f, uint32_t(name.size()));
    put16(f, 0);
    std::fwrite(name.data(), 1, name.size(), f);

    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes in(1 << 16), out(1 << 16);
    uint64_t made = 0, line = 0;
    uLong crc = crc32(0, nullptr, 0);
    std::string pending;
    int r = Z_OK;
    // Refills 64 KiB of input whenever zlib has consumed the previous block. The CRC covers the
    // uncompressed bytes exactly as they are handed over.
    while (r != Z_STREAM_END) {
        if (z.avail_in == 0 && made < total) {
            size_t n = 0;
            while (n < in.size() && made + n < total) {
                // Numbered lines are cut at the block boundary, and pending keeps the rest of a
                // split line for the next block. take also stops at total, so the entry is exactly
                // total bytes.
                if (pending.empty()) pending = "line " + std::to_string(line++) + " of the big entry, streamed\n";
                size_t take = std::min({pending.size(), in.size() - n, size_t(total - made - n)});
                std::memcpy(in.data() + n, pending.data(), take);
                pending.erase(0, take);
                n += take;
            }
            crc = crc32(crc, in.data(), uInt(n));
            made += n;
            z.next_in = in.data();
            z.avail_in = uInt(n);
        }
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        r = deflate(&z, made == total && z.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        // Each output chunk is written as soon as it is produced, so neither input nor output is
        // ever held whole.
        std::fwrite(out.data(), 1, out.size() - z.avail_out, f);
    }
    // The compressed size is kept to 32 bits, the width of the descriptor and directory fields.
    const uint32_t packed = uint32_t(z.total_out);
    deflateEnd(&z);
    // Data descriptor: its signature, the CRC, then the compressed and uncompressed sizes.
    put32(f, 0x08074B50);
    put32(f, uint32_t(crc));
    put32(f, packed);
    put32(f, uint32_t(total));

    const uint32_t directoryAt = uint32_t(std::ftell(f));
    // Central directory entry with the same fields as the local header, now holding the final CRC
    // and sizes. After the name length come four zero 16-bit fields and two zero 32-bit fields.
    // The last of these is local header offset 0, since the entry starts the file.
    put32(f, 0x02014B50);
    put16(f, 20);
    put16(f, 20);
    put16(f, 8);
    put16(f, 8);
    put16(f, 0x6000);
    put16(f, 0x5A21);
    put32(f, uint32_t(crc));
    put32(f, packed);
    put32(f, uint32_t(total));
    put16(f, uint32_t(name.size()));
    for (int i = 0; i < 4; ++i) put16(f, 0);
    put32(f, 0);
    put32(f, 0);
    std::fwrite(name.data(), 1, name.size(), f);
    const uint32_t directorySize = uint32_t(std::ftell(f)) - directoryAt;
    // End of central directory record: disk numbers 0, one entry on this disk and one in total,
    // then the directory's size and offset, and no comment.
    put32(f, 0x06054B50);
    put16(f, 0);
    put16(f, 0);
    put16(f, 1);
    put16(f, 1);
    put32(f, directorySize);
    put32(f, directoryAt);
    put16(f, 0);
    // A failure reported by fclose, such as a write error while flushing, makes the function
    // return false.
    return std::fclose(f) == 0;
}

// The same, through the whole reader: a Zip file on disk with a 1 GB entry is
// extracted to disk with the engine's C interface, in a child process.
void peakMemoryThroughReader()
{
    // mkdtemp replaces the X's with a unique name and creates the folder; extraction goes into its
    // out subfolder.
    char folder[] = "/tmp/inflate_bench.XXXXXX";
    if (!mkdtemp(folder)) return;
    const std::string archive = std::string(folder) + "/big.zip", out = std::string(folder) + "/out";
    const uint64_t total = uint64_t(1) << 30;
    mkdir(out.c_str(), 0700);
    if (!writeBigZip(archive, total)) {
        std::printf("could not write %s\n", archive.c_str());
        return;
    }
    struct stat st{};
    // The archive size is read before fork for the printed report.
    stat(archive.c_str(), &st);
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        long before = peakKilobytes();
        auto start = Clock::now();
        // The C interface is used in this order: create the reader, open the archive, set the
        // destination folder, decode, and read the error code before deleting the reader. A failed
        // open skips decodeArchive through the && chain.
        TvArchiveReader* r = newArchiveReader();
        bool ok = openArchive(archive.c_str(), r);
        setReaderDestination(out.c_str(), r);
        ok = ok && decodeArchive(r);
        int32_t error = getReaderError(r);
        deleteArchiveReader(r);
        double secs = std::chrono::duration<double>(Clock::now() - start).count();
        struct stat o{};
        // The extracted size comes from the file on disk, so a short extraction shows as fewer
        // bytes. MB/s uses the uncompressed total and wall time.
        stat((out + "/big.txt").c_str(), &o);
        std::printf("\n1 GB entry in a %.0f MB Zip file, extracted to disk by the reader: %s (error %d), %llu bytes, "
                    "%.1f s, %.0f MB/s\n",
                    st.st_size / 1e6, ok ? "ok" : "FAILED", error, (unsigned long long)o.st_size, secs,
                    total / secs / 1e6);
        std::printf("peak resident memory of the whole process: %.1f MB (%.1f MB before extracting; goal < 32 MB)\n",
                    peakKilobytes() / 1024.0, before / 1024.0);
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // After the child exits, the parent removes the extracted file, both folders and the archive,
    // deleting files before the folders that hold them.
    std::remove((out + "/big.txt").c_str());
    rmdir(out.c_str());
    std::remove(archive.c_str());
    rmdir(folder);
}

}  // namespace

int main(int argc, char** argv)
{
    // atof on a non-number gives 0, which still runs each measurement once.
    double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    throughput(seconds);
    peakMemory();
    peakMemoryThroughReader();
    return 0;
}
