// Writes the seed inputs of the decompressor targets (deflate_fuzz,
// zip_codecs_fuzz, torvik_methods_fuzz, method13_fuzz), and the hostile Arc
// archive of arc_reader_fuzz, into corpus/<target>/, each laid out the way its
// target reads its input:
//   deflate_fuzz         level byte, piece size byte, data
//   zip_codecs_fuzz      method byte, uncompressed size / 7 (2 bytes, high first), stream
//   torvik_methods_fuzz  method byte, length (2 bytes, high first), stream
//   method13_fuzz        mode byte, stream (also used as data for round trips)
//   arc_reader_fuzz      an archive
// The streams come from the fixtures (the legacy Zip entries), the tests'
// method encoders and the engine's method 13 encoder. Run by hand:
//   cmake --build build/native --target make_fuzz_seeds
//   build/native/torvik32/tests/fuzz/make_fuzz_seeds torvik32/tests/fixtures torvik32/tests/fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "arc_test_archive.h"
#include "codec/byte_stream.h"
#include "decode/arc_codecs.h"
#include "torvik_method_encoders.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

fs::path gFixtures, gCorpus;
int gWritten = 0;

Bytes readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes input(const std::string& name, size_t max)
{
    Bytes b = readAll(gFixtures / "inputs" / name);
    if (b.size() > max) b.resize(max);
    if (b.empty()) throw std::runtime_error("missing fixture input " + name);
    return b;
}

void seed(const std::string& target, const std::string& name, Bytes head, const Bytes& body)
{
    head.insert(head.end(), body.begin(), body.end());
    fs::create_directories(gCorpus / target);
    std::ofstream out(gCorpus / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    ++gWritten;
}

uint32_t le(const Bytes& b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + size_t(i));
    return v;
}

// The stored data of one entry of a fixture Zip archive, found by walking the
// local headers; also its method, flags and uncompressed size.
struct ZipEntry {
    Bytes data;
    uint16_t method = 0, flags = 0;
    uint32_t size = 0;
};
ZipEntry zipEntry(const std::string& archive, const std::string& name)
{
    const Bytes z = readAll(gFixtures / "zip-legacy" / archive);
    for (size_t at = 0; at + 30 <= z.size() && le(z, at, 4) == 0x04034B50;) {
        const uint32_t packed = le(z, at + 18, 4);
        const size_t nameLength = le(z, at + 26, 2), extra = le(z, at + 28, 2);
        const size_t data = at + 30 + nameLength + extra;
        if (std::string(z.begin() + long(at + 30), z.begin() + long(at + 30 + nameLength)) == name) {
            ZipEntry e;
            e.data.assign(z.begin() + long(data), z.begin() + long(data + packed));
            e.method = uint16_t(le(z, at + 8, 2));
            e.flags = uint16_t(le(z, at + 6, 2));
            e.size = le(z, at + 22, 4);
            return e;
        }
        at = data + packed;
    }
    throw std::runtime_error(archive + " holds no " + name);
}

void deflateSeeds()
{
    // level 1 + b % 9; bit 7 asks for a stored block when deflating does not pay
    seed("deflate_fuzz", "text-level6-whole", {5, 0}, input("hamlet.txt", 6000));
    seed("deflate_fuzz", "binary-level9-pieces", {8, 13}, input("binary.bin", 4000));
    seed("deflate_fuzz", "runs-level1-bytewise", {0, 1}, input("rle.bin", 3000));
    seed("deflate_fuzz", "random-level4-stored", {0x80 | 3, 0}, input("random.bin", 1500));  // 0x83 % 9 = 5
}

void zipCodecSeeds()
{
    // the target's method byte: 0 stored, 1 shrink, 2 to 5 reduce 1 to 4, 6 to 9
    // implode with the window (flag 2) and literal tree (flag 4) bits
    struct Source {
        const char* archive;
        const char* entry;
        const char* seed;
    };
    const Source sources[] = {
        {"shrink.zip", "zeros.bin", "shrink-zeros"},
        {"pk-shrink.zip", "FIRST.TXT", "shrink-text"},
        {"reduce1.zip", "zeros.bin", "reduce1-zeros"},
        {"reduce4.zip", "zeros.bin", "reduce4-zeros"},
        {"pk-reduce.zip", "first.txt", "reduce4-text"},
        {"implode-4k-nolit.zip", "small.txt", "implode-4k-nolit"},
        {"implode-4k-lit.zip", "small.txt", "implode-4k-lit"},
        {"pk-implode.zip", "first.txt", "implode-8k-lit"},
    };
    for (const Source& s : sources) {
        ZipEntry e = zipEntry(s.archive, s.entry);
        uint8_t select = e.method == 6 ? uint8_t(6 + ((e.flags >> 1) & 3)) : uint8_t(e.method);
        if (e.size % 7 || e.size / 7 > 0xFFFF) throw std::runtime_error(std::string(s.seed) + ": size is no multiple of 7");
        const uint32_t sevenths = e.size / 7;
        seed("zip_codecs_fuzz", s.seed, {select, uint8_t(sevenths >> 8), uint8_t(sevenths)}, e.data);
    }
    const Bytes plain = input("small.txt", 84);
    seed("zip_codecs_fuzz", "stored-text", {0, 0, uint8_t(plain.size() / 7)}, Bytes(plain.begin(), plain.begin() + long(plain.size() / 7 * 7)));
}

void torvikMethodSeeds()
{
    // method byte b: methods {0, 1, 2, 3, 5, 8}[b % 6]; bit 7 multiplies the length by 16
    auto put = [](const std::string& name, uint8_t select, const Bytes& data, const Bytes& stream, bool times16 = false) {
        const size_t length = times16 ? data.size() / 16 : data.size();
        seed("torvik_methods_fuzz", name, {select, uint8_t(length >> 8), uint8_t(length)}, stream);
    };
    const Bytes text = input("hamlet.txt", 3000);
    const Bytes runs = input("rle.bin", 2000);
    put("m0-stored", 0, text, text);
    put("m1-runlength", 1, runs, tvtest::encodeRunLength(runs));
    put("m2-lzw", 2, text, tvtest::encodeCompressLzw(text));
    put("m3-huffman", 3, text, tvtest::encodeStaticHuffman(text));
    put("m5-lzss", 4, text, tvtest::encodeLzssHuffman(text));
    put("m8-joined-lzw", 5, text, tvtest::encodeJoinedLzw(text));
    const Bytes longRuns(16 * 1000, 'r');  // 0x85 % 6 = 1: run-length, 16,000 bytes
    put("m1-runlength-long", 0x85, longRuns, tvtest::encodeRunLength(longRuns), true);
}

Bytes method13(const Bytes& data)
{
    return tvtest::encodeMethod13(data);
}

void method13Seeds()
{
    // mode bit 1: decode to the end symbol; clear: with a length of four times
    // the input's size. Bit 0 puts set (mode >> 1) % 6 into the first byte.
    seed("method13_fuzz", "text-to-end", {2}, method13(input("hamlet.txt", 5000)));
    seed("method13_fuzz", "binary-to-end", {2}, method13(input("binary.bin", 3000)));
    seed("method13_fuzz", "small-with-length", {0}, method13(input("small.txt", 84)));
    seed("method13_fuzz", "runs-set3", {7}, method13(input("rle.bin", 2000)));
}

// Crunched entries (methods 5 and 7) that send the code of one letter 4,095
// times. Each code after the first adds the same string again, so every
// addition lands on the same hash slot: before the table kept shortcuts, each
// walked a chain as long as the strings added so far, and the slots after it.
void arcSeeds()
{
    using Crunch = torvik::ArcCrunchedDecoder;
    auto repeated = [](Crunch::Hash hash, int method) {
        auto table = std::make_unique<Crunch::Table>();
        Crunch::resetTable(table.get(), hash);
        int code = 0;
        while (!(table->used[code] && table->pred[code] == Crunch::kNoPredecessor && table->last[code] == 'A')) ++code;
        const size_t count = Crunch::kTableSize - 1;
        arctest::Entry e{method == 5 ? "ONE5.TXT" : "ONE7.TXT", method, {}, Bytes(count, 'A')};
        for (size_t i = 0; i < count; i += 2) {  // two codes to three bytes, high bits first
            e.data.push_back(uint8_t(code >> 4));
            e.data.push_back(uint8_t((code & 15) << 4 | (i + 1 < count ? code >> 8 : 0)));
            if (i + 1 < count) e.data.push_back(uint8_t(code));
        }
        return e;
    };
    const Bytes arc = arctest::archive({repeated(Crunch::Hash::Original, 5), repeated(Crunch::Hash::Newer, 7)});
    seed("arc_reader_fuzz", "crunched-one-string-repeated.arc", {}, arc);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <fixtures folder> <corpus folder>\n");
        return 2;
    }
    gFixtures = argv[1];
    gCorpus = argv[2];
    try {
        deflateSeeds();
        zipCodecSeeds();
        torvikMethodSeeds();
        method13Seeds();
        arcSeeds();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    std::printf("%d seeds written below %s\n", gWritten, gCorpus.c_str());
    return 0;
}
