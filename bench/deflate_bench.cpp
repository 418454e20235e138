// Deflate at level 6: our compressor beside zlib (raw deflate, level 6) and
// libdeflate (level 6) on the fixture inputs and on a generated mixed corpus,
// then the peak memory of streaming a large input through each streaming
// compressor in a child process.
//
//   deflate_bench [corpus MB (default 24)] [streamed MB (default 1024)]
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_harness.h"
#include "deflate_buffers.h"
#include "zip/deflate.h"
#include "zip/deflate_internal.h"

using bench::Bytes;

namespace {

using bench::BufferInput;
using bench::BufferOutput;

// An endless input made by cycling a buffer, cut at `total` bytes.
class CyclingInput final : public torvik::DeflateInput {
public:
    // Holds a reference to the pattern, so the pattern must outlive the input; main passes it a
    // static buffer.
    CyclingInput(const Bytes& pattern, uint64_t total) : p_(pattern), left_(total) {}
    uint32_t read(uint8_t* dst, uint32_t max) override
    {
        // n is capped by the caller's space, the bytes still owed and the distance to the end of
        // the pattern, so one read never wraps. For example, with a 1,000,000-byte pattern at
        // position 990,000 and max 65,536, n is 10,000 and pos_ returns to 0. Once left_ reaches 0
        // every read returns 0, which ends the input.
        uint32_t n = uint32_t(std::min<uint64_t>({max, left_, p_.size() - pos_}));
        std::memcpy(dst, p_.data() + pos_, n);
        pos_ = (pos_ + n) % p_.size();
        left_ -= n;
        return n;
    }

private:
    const Bytes& p_;
    uint64_t left_;
    size_t pos_ = 0;
};

// Counts compressed bytes and drops them, so the streamed output never occupies memory. It accepts
// every write and reports that it cannot be repositioned.
class CountingOutput final : public torvik::DeflateOutput {
public:
    bool write(const uint8_t*, uint32_t n) override
    {
        bytes += n;
        return true;
    }
    bool canReposition() const override { return false; }
    uint64_t bytes = 0;
};

// Throughput in MB/s (10^6 bytes) of the fastest timed run, and the compressed size in bytes.
struct Result {
    double mbps = 0;
    size_t outSize = 0;
};

// Compresses at level 6 inside timeBest, building a fresh source and sink for each run. Any status
// other than Ok aborts the whole benchmark. The size returned is out.size() after the last run.
Result runOurs(torvik::Deflater& d, const Bytes& in, Bytes& out)
{
    auto t = bench::timeBest([&] {
        BufferInput src(in);
        BufferOutput dst(out);
        uint16_t flags = 0;
        torvik::DeflateOutcome oc;
        if (d.compress(6, &flags, src, dst, &oc) != torvik::DeflateStatus::Ok) std::abort();
    });
    return {bench::mbPerSecond(in.size(), t.cpuSeconds), out.size()};
}

Result runZlib(z_stream& zs, const Bytes& in, Bytes& out)
{
    // Sizes the buffer once from deflateBound plus 64 bytes of headroom, so a single Z_FINISH call
    // can finish the stream.
    out.resize(deflateBound(&zs, uLong(in.size())) + 64);
    size_t produced = 0;
    auto t = bench::timeBest([&] {
        // deflateReset reuses the state that main set up with deflateInit2 (raw deflate, level 6),
        // so allocation stays outside the timed region. Anything but Z_STREAM_END means the output
        // did not fit or the stream failed, and it aborts.
        deflateReset(&zs);
        zs.next_in = const_cast<Bytef*>(in.data());
        zs.avail_in = uInt(in.size());
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        if (deflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
        produced = out.size() - zs.avail_out;
    });
    // Trims to the bytes produced by the last run, so the caller holds exactly the stream.
    out.resize(produced);
    return {bench::mbPerSecond(in.size(), t.cpuSeconds), produced};
}

Result runLibdeflate(libdeflate_compressor* c, const Bytes& in, Bytes& out)
{
    // The buffer is the library's bound for this input, so a zero return (no room) cannot be a
    // normal result and aborts.
    out.resize(libdeflate_deflate_compress_bound(c, in.size()));
    size_t produced = 0;
    auto t = bench::timeBest([&] {
        produced = libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size());
        if (produced == 0) std::abort();
    });
    return {bench::mbPerSecond(in.size(), t.cpuSeconds), produced};
}

// Inflates a raw deflate stream (window bits -15) with zlib in one call and compares it with the
// expected bytes. The buffer is one byte longer than expected, so a stream that decodes to too
// much fills that byte and fails the size check instead of being cut down to a match.
bool zlibInflatesTo(const Bytes& stream, const Bytes& expect)
{
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return false;
    Bytes out(expect.size() + 1);
    zs.next_in = const_cast<Bytef*>(stream.data());
    zs.avail_in = uInt(stream.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int rc = inflate(&zs, Z_FINISH);
    size_t got = out.size() - zs.avail_out;
    inflateEnd(&zs);
    return rc == Z_STREAM_END && got == expect.size() && std::memcmp(out.data(), expect.data(), got) == 0;
}

// Compressed size as a percentage of the input with two decimals: 250 of 1000 gives "25.00%". An
// empty input gives "0.00%" rather than dividing by zero.
std::string ratio(size_t out, size_t in) { return bench::fmt(in ? 100.0 * double(out) / double(in) : 0, 2) + "%"; }

}  // namespace

int main(int argc, char** argv)
{
    // atol on a non-number gives 0. MB here is 10^6 bytes, so the default 1024 streams
    // 1,024,000,000 bytes.
    const size_t corpusMb = argc > 1 ? size_t(std::atol(argv[1])) : 24;
    const uint64_t streamMb = argc > 2 ? uint64_t(std::atoll(argv[2])) : 1024;

    // Peak memory while streaming a large input; the pattern buffer (1 MB) is
    // allocated before the baseline is taken.
    std::printf("Streaming %llu MB at level 6 in a child process (peak resident set, getrusage)\n\n",
                (unsigned long long)streamMb);
    // Static, so the captureless setup lambdas can fill it and CyclingInput's reference stays
    // valid. It is filled inside each child, after fork.
    static Bytes pattern;
    const uint64_t total = streamMb * 1000000;
    bench::Table mem({"compressor", "baseline KB", "peak KB", "growth KB", "MB/s", "ratio"});
    // measureInChild runs setup before taking the baseline and work after it. The child's note
    // "<compressed bytes> <input bytes>" is parsed below. The flags pointer is null here, unlike
    // in runOurs.
    auto ourRun = bench::measureInChild([] { pattern = bench::mixedCorpus(1000000, 5); },
                                        [&] {
                                            torvik::Deflater d;
                                            CyclingInput in(pattern, total);
                                            CountingOutput out;
                                            torvik::DeflateOutcome oc;
                                            d.compress(6, nullptr, in, out, &oc);
                                            return std::to_string(out.bytes) + " " + std::to_string(oc.inputSize);
                                        });
    auto zlibRun = bench::measureInChild([] { pattern = bench::mixedCorpus(1000000, 5); },
                                         [&] {
                                             // Streaming path for zlib: 64 KB input chunks are cut
                                             // from the cycling pattern the same way CyclingInput
                                             // cuts them. Each deflate call gets a fresh 64 KB
                                             // output buffer whose bytes are counted and dropped.
                                             z_stream s{};
                                             deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
                                             static uint8_t inBuf[65536], outBuf[65536];
                                             uint64_t left = total, produced = 0;
                                             size_t pos = 0;
                                             int flush = Z_NO_FLUSH;
                                             do {
                                                 if (s.avail_in == 0 && left > 0) {
                                                     uint32_t n = uint32_t(std::min<uint64_t>({sizeof inBuf, left, pattern.size() - pos}));
                                                     std::memcpy(inBuf, pattern.data() + pos, n);
                                                     pos = (pos + n) % pattern.size();
                                                     left -= n;
                                                     s.next_in = inBuf;
                                                     s.avail_in = n;
                                                 }
                                                 // Z_FINISH is requested once the last chunk has been
                                                 // handed over. deflate may need several more calls
                                                 // to drain it, so the loop runs until Z_STREAM_END
                                                 // rather than stopping at the first Z_FINISH.
                                                 flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
                                                 s.next_out = outBuf;
                                                 s.avail_out = sizeof outBuf;
                                                 int rc = deflate(&s, flush);
                                                 produced += sizeof outBuf - s.avail_out;
                                                 if (rc == Z_STREAM_END) break;
                                             } while (true);
                                             deflateEnd(&s);
                                             return std::to_string(produced) + " " + std::to_string(total);
                                         });
    // A failed child gets a row reading "failed". Otherwise growth is peak minus baseline resident
    // kilobytes, and MB/s comes from the child's CPU seconds for the work alone.
    for (auto [name, r] : {std::pair{"ours", ourRun}, std::pair{"zlib", zlibRun}}) {
        if (!r.ok) {
            mem.add({name, "failed"});
            continue;
        }
        unsigned long long outBytes = 0, inBytes = 0;
        // Reads back the two counts that the work lambda put in its note.
        std::sscanf(r.note.c_str(), "%llu %llu", &outBytes, &inBytes);
        mem.add({name, std::to_string(r.baselineKb), std::to_string(r.peakKb), std::to_string(r.peakKb - r.baselineKb),
                 bench::fmt(bench::mbPerSecond(inBytes, r.cpuSeconds)), ratio(outBytes, inBytes)});
    }
    mem.print();

    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const char* f : {"hamlet.txt", "binary.bin", "rle.bin", "packed.bin", "random.bin", "small.txt", "zeros.bin"})
        inputs.emplace_back(f, bench::readFile(std::string(TV_FIXTURES_DIR) + "/inputs/" + f));
    // The fixture files are read from TV_FIXTURES_DIR, and a missing file yields an empty input.
    // The generated corpus is called without a seed argument.
    inputs.emplace_back("mixed corpus", bench::mixedCorpus(corpusMb * 1000000));

    // One compressor per library is reused for all inputs. zlib's state is reset before each run
    // inside runZlib.
    torvik::Deflater ours;
    z_stream zs{};
    if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
    libdeflate_compressor* ld = libdeflate_alloc_compressor(6);

    std::printf("\nDeflate level 6: throughput from the CPU time of the best of several runs (MB = 10^6 bytes)\n\n");
    bench::Table table({"input", "bytes", "ours MB/s", "ours size", "zlib MB/s", "zlib size", "libdeflate MB/s",
                        "libdeflate size", "ours decodes"});
    uint64_t totalIn = 0;
    double oursSec = 0, zlibSec = 0, ldSec = 0;
    size_t oursOut = 0, zlibOut = 0, ldOut = 0;
    for (const auto& [name, data] : inputs) {
        Bytes a, b, c;
        Result ro = runOurs(ours, data, a);
        Result rz = runZlib(zs, data, b);
        Result rl = runLibdeflate(ld, data, c);
        // Checks our last output with zlib's inflater, so "ours decodes" means the stream is valid
        // raw deflate that restores the input exactly.
        bool ok = zlibInflatesTo(a, data);
        table.add({name, std::to_string(data.size()), bench::fmt(ro.mbps), ratio(ro.outSize, data.size()),
                   bench::fmt(rz.mbps), ratio(rz.outSize, data.size()), bench::fmt(rl.mbps),
                   ratio(rl.outSize, data.size()), ok ? "yes" : "NO"});
        totalIn += data.size();
        // Each rate is turned back into the CPU seconds of its best run (bytes / (MB/s × 10^6))
        // and summed, so the "all" row is total bytes over total time, weighted by size. For
        // example, 1 MB at 100 MB/s plus 1 MB at 50 MB/s gives 2 MB / 0.03 s ≈ 66.7 MB/s, not the
        // mean of 75.
        oursSec += data.size() / (ro.mbps * 1e6);
        zlibSec += data.size() / (rz.mbps * 1e6);
        ldSec += data.size() / (rl.mbps * 1e6);
        oursOut += ro.outSize;
        zlibOut += rz.outSize;
        ldOut += rl.outSize;
    }
    table.add({"all", std::to_string(totalIn), bench::fmt(bench::mbPerSecond(totalIn, oursSec)), ratio(oursOut, totalIn),
               bench::fmt(bench::mbPerSecond(totalIn, zlibSec)), ratio(zlibOut, totalIn),
               bench::fmt(bench::mbPerSecond(totalIn, ldSec)), ratio(ldOut, totalIn), ""});
    table.print();
    deflateEnd(&zs);
    libdeflate_free_compressor(ld);

    // sizeof of the state type, printed as a fixed figure rather than measured.
    std::printf("\nour compressor's state: %zu bytes, allocated once per Deflater\n", sizeof(torvik::DeflateState));
    return 0;
}
