#include "bomb_archives.h"

#include <functional>
#include <queue>
#include <stdexcept>

#include "arc_test_archive.h"
#include "codec/byte_stream.h"
#include "torvik32.h"
#include "torvik_builder.h"
#include "torvik_method_encoders.h"

namespace tvtest {

// ---- Arc ------------------------------------------------------------------------------

Bytes arcSqueeze(const Bytes& original)
{
    constexpr int kEnd = 256;
    const Bytes packed = arctest::pack(original);
    std::vector<uint64_t> weight(257, 0);
    for (uint8_t b : packed) ++weight[b];
    weight[kEnd] = 1;

    // children of inner nodes in the order they are made; a leaf is -(value + 1)
    std::vector<std::pair<int, int>> made;
    using Item = std::pair<uint64_t, int>;  // weight, child reference
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (int v = 0; v <= kEnd; ++v)
        if (weight[size_t(v)]) queue.push({weight[size_t(v)], -(v + 1)});
    while (queue.size() > 1) {
        Item a = queue.top();
        queue.pop();
        Item b = queue.top();
        queue.pop();
        made.push_back({a.second, b.second});
        queue.push({a.first + b.first, int(made.size()) - 1});
    }
    // the decoder starts at node 0: number the nodes from the root down
    std::vector<int> number(made.size(), -1), order;
    order.push_back(int(made.size()) - 1);
    number[made.size() - 1] = 0;
    for (size_t i = 0; i < order.size(); ++i)
        for (int c : {made[size_t(order[i])].first, made[size_t(order[i])].second})
            if (c >= 0) {
                number[size_t(c)] = int(order.size());
                order.push_back(c);
            }
    std::vector<std::vector<bool>> codes(257);
    std::function<void(int, std::vector<bool>)> walk = [&](int ref, std::vector<bool> path) {
        if (ref < 0) {
            codes[size_t(-ref - 1)] = path;
            return;
        }
        path.push_back(false);
        walk(made[size_t(ref)].first, path);
        path.back() = true;
        walk(made[size_t(ref)].second, path);
    };
    walk(int(made.size()) - 1, {});

    Bytes out;
    arctest::putLe(&out, uint32_t(order.size()), 2);
    for (int node : order)
        for (int c : {made[size_t(node)].first, made[size_t(node)].second})
            arctest::putLe(&out, uint16_t(int16_t(c < 0 ? c : number[size_t(c)])), 2);
    uint32_t bit = 0;
    auto put = [&](int value) {
        for (bool b : codes[size_t(value)]) {
            if (bit % 8 == 0) out.push_back(0);
            if (b) out.back() |= uint8_t(1u << (bit % 8));
            ++bit;
        }
    };
    for (uint8_t b : packed) put(b);
    put(kEnd);
    return out;
}

namespace {

// What every overrunning stream expands to: one letter over and over, and a
// different last byte, so that no prefix of it shares the whole run's CRC-16
// by the accident that all zeros would give.
Bytes expansionOf(size_t n)
{
    Bytes b(n, 'A');
    b.back() = 'Z';
    return b;
}

Bytes tinyText()
{
    const std::string s = "A tiny stream that claims to be almost four gigabytes long.\n";
    return Bytes(s.begin(), s.end());
}

Bytes arcStream(int method, const Bytes& original)
{
    return method == 4 ? arcSqueeze(original) : arctest::makeEntry("X", method, original).data;
}

void patchLe32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<BombCase> arcBombs(size_t expansion, uint32_t declared)
{
    constexpr size_t kLengthField = 25;  // marker, method, name, size, date, time, CRC
    std::vector<BombCase> cases;
    const Bytes big = expansionOf(expansion);
    const Bytes tiny = tinyText();
    if (arctest::crc16(big) == arctest::crc16(Bytes(big.begin(), big.begin() + declared)))
        throw std::logic_error("the cut expansion keeps its CRC");
    for (int method = 1; method <= 9; ++method) {
        const std::string m = "arc_method" + std::to_string(method);
        if (method != 1) {
            // method 1 has no length of its own (the stored size is the length)
            arctest::Entry e{"BOMB.TXT", method, arcStream(method, big), big};
            Bytes a = arctest::archive({e});
            patchLe32(a, kLengthField, declared);
            cases.push_back({m + "_overrun", "bomb.arc", a, declared, big.size(), engineErrorInvalidData});
        }
        arctest::Entry e{"LIE.TXT", method, arcStream(method, tiny), tiny};
        Bytes a = arctest::archive({e});
        // method 1: the lie is in the stored size, so the data run past the
        // end of the archive, which the scan finds
        patchLe32(a, method == 1 ? 15 : kLengthField, kLyingLength);
        cases.push_back({m + "_lie", "lie.arc", a, kLyingLength, tiny.size(),
                         method == 1 ? engineErrorInvalidFormat : engineErrorInvalidData});
    }
    return cases;
}

// ---- Torvik ---------------------------------------------------------------------------

namespace {

Bytes torvikStream(int method, const Bytes& data)
{
    switch (method) {
    case 0: return data;
    case 1: return encodeRunLength(data);
    case 2: return encodeCompressLzw(data);
    case 3: return encodeStaticHuffman(data);
    case 5: return encodeLzssHuffman(data);
    case 8: return encodeJoinedLzw(data);
    default: break;
    }
    return encodeMethod13(data);
}

// A one-file archive whose record claims `declared` bytes for the data fork.
Bytes torvikArchive(int method, const Bytes& data, uint32_t declared)
{
    TvEntry e = tvFile("bomb.txt", data);
    e.dataMethod = method;
    e.hasStoredData = true;
    e.storedData = torvikStream(method, data);
    TvArchive a = buildTorvik({e});
    const size_t at = a.fileOffsets.at(0);
    Bytes& b = a.bytes;
    for (int i = 0; i < 4; ++i) b[at + 88 + size_t(i)] = uint8_t(declared >> (24 - 8 * i));
    const uint16_t crc = tvCrc16(&b[at], 110);  // the record's own CRC, over the new length
    b[at + 110] = uint8_t(crc >> 8);
    b[at + 111] = uint8_t(crc);
    return b;
}

}  // namespace

std::vector<BombCase> torvikBombs(size_t expansion, uint32_t declared)
{
    std::vector<BombCase> cases;
    const Bytes big = expansionOf(expansion);
    const Bytes tiny = tinyText();
    if (tvCrc16(big.data(), big.size()) == tvCrc16(big.data(), declared))
        throw std::logic_error("the cut expansion keeps its CRC");
    for (int method : {0, 1, 2, 3, 5, 8, 13}) {
        const std::string m = "torvik_method" + std::to_string(method);
        // Methods 0 to 8 stop at the declared length and the CRC tells; method
        // 13 refuses output past the length as a damaged stream. A stream
        // that ends early is damaged in every method.
        const int32_t overrun = method == 13 ? engineErrorInvalidFormat : engineErrorInvalidData;
        cases.push_back({m + "_overrun", "bomb.trv", torvikArchive(method, big, declared), declared, big.size(), overrun});
        cases.push_back({m + "_lie", "lie.trv", torvikArchive(method, tiny, kLyingLength), kLyingLength, tiny.size(),
                         engineErrorInvalidFormat});
    }
    return cases;
}

}  // namespace tvtest
