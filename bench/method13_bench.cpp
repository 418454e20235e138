// Method 13 beside deflate level 6 (zlib, and the engine's own deflate) on the
// same inputs in one run: compression and decompression throughput and ratio.
// Inputs: the fixture inputs and a generated mixed corpus.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "codec/byte_stream.h"
#include "own/method13_decoder.h"
#include "own/method13_encoder.h"
#include "zip/deflate.h"

using Bytes = std::vector<uint8_t>;
using namespace torvik;

namespace {

// Text made of the words of a text in a shuffled order, structured binary
// records, a little noise and some runs: about 4 MB.
Bytes mixedCorpus(const Bytes& text)
{
    // The fixed seed 1234 makes the corpus the same on every run for the same text.
    std::mt19937 rng(1234);
    std::vector<std::string> words;
    std::string cur;
    // Splits on spaces and newlines only, so punctuation stays inside words.
    for (uint8_t c : text) {
        if (c == ' ' || c == '\n') {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(c);
        }
    }
    Bytes out;
    // Each pass appends 12,000 words (about 64 KB), 2000 records of 24 bytes (48,000 bytes), 4096
    // random bytes and one run of 3000 to 7999 equal bytes. Passes repeat until the output reaches
    // at least 4,000,000 bytes, so the end overshoots.
    while (out.size() < 4000000) {
        // 64 KB of text
        for (int k = 0; k < 12000; ++k) {
            const std::string& w = words[rng() % words.size()];
            out.insert(out.end(), w.begin(), w.end());
            out.push_back(rng() % 12 == 0 ? '\n' : ' ');
        }
        // records: counters, small integers, a few names
        for (uint32_t k = 0; k < 2000; ++k) {
            // The counter field grows with the position and with k. The value field is below 1000,
            // byte 8 is 0 to 3, and bytes 12 to 23 take up to 12 characters of one of the first 50
            // words, zero-padded.
            uint32_t id = static_cast<uint32_t>(out.size() / 16) + k;
            uint8_t rec[24] = {};
            std::memcpy(rec, &id, 4);
            uint32_t v = rng() % 1000;
            std::memcpy(rec + 4, &v, 4);
            rec[8] = static_cast<uint8_t>(rng() % 4);
            std::memcpy(rec + 12, words[rng() % 50].c_str(), std::min<size_t>(words[rng() % 50].size(), 12));
            out.insert(out.end(), rec, rec + 24);
        }
        for (int k = 0; k < 4096; ++k) out.push_back(static_cast<uint8_t>(rng()));
        out.insert(out.end(), 3000 + rng() % 5000, static_cast<uint8_t>(rng()));
    }
    return out;
}

// The best time of one call over at least 0.5 s of calls: the machine is shared,
// and the fastest run is the one least disturbed by others.
double seconds(const std::function<void()>& f, int* reps)
{
    using clock = std::chrono::steady_clock;
    *reps = 0;
    // Wall-clock time for each call. The loop makes at least three calls and runs at least 0.5 s
    // in all; each call to seconds overwrites reps.
    auto start = clock::now();
    double best = 1e9;
    do {
        auto t0 = clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(clock::now() - t0).count());
        ++*reps;
    } while (std::chrono::duration<double>(clock::now() - start).count() < 0.5 || *reps < 3);
    return best;
}

Bytes zlibDeflate(const Bytes& in, int level)
{
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&s, in.size()));
    s.next_in = const_cast<Bytes::value_type*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

Bytes zlibInflate(const Bytes& in, size_t size)
{
    z_stream s{};
    inflateInit2(&s, -15);
    Bytes out(size);
    s.next_in = const_cast<Bytes::value_type*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    inflate(&s, Z_FINISH);
    inflateEnd(&s);
    return out;
}

struct MemIn final : DeflateInput {
    const Bytes& d;
    size_t pos = 0;
    explicit MemIn(const Bytes& b) : d(b) {}
    uint32_t read(uint8_t* dst, uint32_t max) override
    {
        // Hands out the rest of the buffer in pieces of at most max, and 0 at the end.
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(max, d.size() - pos));
        std::memcpy(dst, d.data() + pos, n);
        pos += n;
        return n;
    }
};
struct MemOut final : DeflateOutput {
    // Appends each compressed chunk and reports that it cannot be repositioned.
    Bytes out;
    bool write(const uint8_t* src, uint32_t n) override
    {
        out.insert(out.end(), src, src + n);
        return true;
    }
    bool canReposition() const override { return false; }
};

// Level 6 through the streaming interface. Neither status nor outcome is checked; only the bytes
// are returned.
Bytes ourDeflate(Deflater& d, const Bytes& in)
{
    MemIn src(in);
    MemOut out;
    uint16_t flags = 0;
    DeflateOutcome outcome;
    d.compress(6, &flags, src, out, &outcome);
    return out.out;
}

double mbps(size_t bytes, double secs) { return static_cast<double>(bytes) / secs / 1e6; }

}  // namespace

int main()
{
    const std::string dir = std::string(TV_FIXTURES_DIR) + "/inputs/";
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const char* n : {"hamlet.txt", "binary.bin", "random.bin", "zeros.bin", "rle.bin", "packed.bin", "small.txt"})
        inputs.emplace_back(n, bench::readFile(dir + n));
    inputs.emplace_back("mixed corpus", mixedCorpus(inputs[0].second));

    std::printf("%-13s %9s | %-28s | %-28s | %-28s\n", "input", "bytes", "method 13: ratio comp dec", "zlib -6: ratio comp dec",
                "our deflate -6: ratio comp");
    Method13Encoder enc;
    Method13Decoder dec;
    Deflater ours;
    size_t totalIn = 0, total13 = 0, totalZ = 0;
    for (auto& [name, data] : inputs) {
        int reps = 0;
        Bytes m13;
        // m13 keeps the last run's output, which the decode timing then reads.
        double tc13 = seconds([&] {
            MemorySource src(data);
            VectorSink sink;
            enc.compress(src, sink);
            m13 = std::move(sink.out);
        }, &reps);
        bool ok = true;
        double td13 = seconds([&] {
            MemorySource src(m13);
            VectorSink sink;
            // ok reflects the last decode run: status Ok and output equal to the original byte for
            // byte.
            ok = dec.decode(src, sink, data.size()) == CodecResult::Ok && sink.out == data;
        }, &reps);
        Bytes z;
        double tcz = seconds([&] { z = zlibDeflate(data, 6); }, &reps);
        // zlib's decoded output is discarded; only its time is measured.
        double tdz = seconds([&] { zlibInflate(z, data.size()); }, &reps);
        Bytes od;
        double tco = seconds([&] { od = ourDeflate(ours, data); }, &reps);
        totalIn += data.size();
        total13 += m13.size();
        totalZ += z.size();
        // Ratios are compressed size over original, so lower is better. Each throughput divides
        // the original size by the best single-call time.
        std::printf("%-13s %9zu | %6.3f %7.1f %8.1f MB/s | %6.3f %7.1f %8.1f MB/s | %6.3f %7.1f MB/s%s\n", name.c_str(),
                    data.size(), double(m13.size()) / double(data.size()), mbps(data.size(), tc13),
                    mbps(data.size(), td13), double(z.size()) / double(data.size()), mbps(data.size(), tcz),
                    mbps(data.size(), tdz), double(od.size()) / double(data.size()), mbps(data.size(), tco),
                    ok ? "" : "  ROUND TRIP FAILED");
    }
    std::printf("all inputs: method 13 %.4f, zlib -6 %.4f (compressed / original)\n", double(total13) / double(totalIn),
                double(totalZ) / double(totalIn));
    // Computed from fixed constants, not measured.
    std::printf("method 13 working storage: encoder about %.0f KB, decoder %.0f KB\n",
                (65536.0 * 5 + 32768 * 2 + 43690 * 16 + 32800) / 1024, (2 * 65536.0 + 32840 + 65536) / 1024);
    return 0;
}
