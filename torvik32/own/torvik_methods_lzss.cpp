// Method 5: LZSS over a 4,096-byte window, its literals and match lengths
// coded with an adaptive Huffman tree, following the classic 1988 scheme that
// these parameters name:
//
// - 314 symbols: bytes 0..255, then match lengths 3..60 (symbol 256 + length - 3).
// - The tree has 627 nodes in one array ordered by frequency; siblings sit side
//   by side (the first at an even index), each inner node names its first
//   child, and a code bit 0 takes the first child, 1 the second. It starts with
//   every symbol at frequency 1, leaves in symbol order and inner nodes built
//   pairwise above them.
// - After each symbol its leaf's frequency and those of its ancestors grow by
//   one; a node whose frequency now exceeds its right-hand neighbour's swaps
//   places with the last node of lower frequency, keeping the array sorted.
// - When the root's frequency has reached 0x8000, before the next update, the
//   tree is rebuilt from the leaves with their frequencies halved (rounded up).
// - A match position (distance minus one, 0..4,095) is coded as its upper 6
//   bits through a fixed prefix code (1 code of 3 bits, 3 of 4, 8 of 5, 12 of 6,
//   24 of 7, 16 of 8, assigned in increasing order) and its lower 6 bits plain.
// - Bits are read most significant first.
// - Window bytes 0..4,035 start as spaces and the first byte lands at 4,036;
//   bytes 4,036..4,095 start as zero (a valid stream never reads them before
//   it has written them).
#include "own/torvik_methods.h"
#include "own/torvik_methods_io.h"

#include <array>
#include <cstring>

namespace torvik {

using methods::OutputBytes;

namespace {

using D = LzssHuffmanDecompressor;

// The fixed prefix code for the upper 6 bits of a position, as a lookup on the
// next 8 bits: the value and the code's length.
struct PositionTable {
    std::array<uint8_t, 256> value{};
    std::array<uint8_t, 256> length{};
};

constexpr PositionTable makePositionTable()
{
    constexpr unsigned kCount[] = {0, 0, 0, 1, 3, 8, 12, 24, 16};  // codes per length
    PositionTable t;
    unsigned code = 0, value = 0;
    for (unsigned len = 3; len <= 8; ++len) {
        for (unsigned i = 0; i < kCount[len]; ++i, ++code, ++value) {
            const unsigned span = 1u << (8 - len);
            for (unsigned k = 0; k < span; ++k) {
                t.value[(code << (8 - len)) + k] = uint8_t(value);
                t.length[(code << (8 - len)) + k] = uint8_t(len);
            }
        }
        code <<= 1;
    }
    return t;
}
constexpr PositionTable kPositions = makePositionTable();
static_assert(kPositions.value[255] == 63 && kPositions.length[255] == 8);
static_assert(kPositions.value[0] == 0 && kPositions.length[0] == 3);

struct AdaptiveTree {
    std::array<uint16_t, D::kNodes + 1> freq;             // last entry: sentinel
    std::array<uint16_t, D::kNodes + D::kSymbols> parent;  // of nodes, and of leaves by symbol + kNodes
    std::array<uint16_t, D::kNodes> son;                   // first child, or symbol + kNodes for a leaf

    void start()
    {
        for (unsigned i = 0; i < D::kSymbols; ++i) {
            freq[i] = 1;
            son[i] = uint16_t(i + D::kNodes);
            parent[i + D::kNodes] = uint16_t(i);
        }
        for (unsigned i = 0, j = D::kSymbols; j <= D::kRoot; i += 2, ++j) {
            freq[j] = uint16_t(freq[i] + freq[i + 1]);
            son[j] = uint16_t(i);
            parent[i] = parent[i + 1] = uint16_t(j);
        }
        freq[D::kNodes] = 0xFFFF;
        parent[D::kRoot] = 0;
    }

    // Leaves with halved frequencies, inner nodes rebuilt in frequency order.
    void rebuild()
    {
        unsigned j = 0;
        for (unsigned i = 0; i < D::kNodes; ++i) {
            if (son[i] >= D::kNodes) {
                freq[j] = uint16_t((freq[i] + 1) / 2);
                son[j] = son[i];
                ++j;
            }
        }
        for (unsigned i = 0, n = D::kSymbols; n < D::kNodes; i += 2, ++n) {
            const uint16_t f = uint16_t(freq[i] + freq[i + 1]);
            unsigned k = n;
            while (k > 0 && f < freq[k - 1]) --k;  // insertion point keeps the order
            std::memmove(&freq[k + 1], &freq[k], (n - k) * sizeof freq[0]);
            std::memmove(&son[k + 1], &son[k], (n - k) * sizeof son[0]);
            freq[k] = f;
            son[k] = uint16_t(i);
        }
        for (unsigned i = 0; i < D::kNodes; ++i) {
            const unsigned k = son[i];
            if (k >= D::kNodes) {
                parent[k] = uint16_t(i);
            } else {
                parent[k] = parent[k + 1] = uint16_t(i);
            }
        }
    }

    void update(unsigned symbol)
    {
        if (freq[D::kRoot] == D::kRebuildAt) rebuild();
        unsigned c = parent[symbol + D::kNodes];
        do {
            const uint16_t k = ++freq[c];
            unsigned l = c + 1;
            if (k > freq[l]) {
                while (k > freq[++l]) {
                }
                --l;
                freq[c] = freq[l];
                freq[l] = k;
                const unsigned i = son[c];
                parent[i] = uint16_t(l);
                if (i < D::kNodes) parent[i + 1] = uint16_t(l);
                const unsigned j = son[l];
                son[l] = uint16_t(i);
                parent[j] = uint16_t(c);
                if (j < D::kNodes) parent[j + 1] = uint16_t(c);
                son[c] = uint16_t(j);
                c = l;
            }
            c = parent[c];
        } while (c != 0);
    }
};

}  // namespace

CodecResult LzssHuffmanDecompressor::decode(ByteSource& src, ByteSink& sink, uint64_t size)
{
    ByteInput in(src);
    MsbBitReader bits(in);
    OutputBytes out(sink, size);
    if (out.done()) return CodecResult::Ok;

    auto tree = std::make_unique<AdaptiveTree>();
    tree->start();
    std::array<uint8_t, kWindow> window;
    std::memset(window.data(), ' ', kWindow - kLongest);
    std::memset(window.data() + kWindow - kLongest, 0, kLongest);
    unsigned r = kWindow - kLongest;  // 4,036

    while (!out.done()) {
        // symbol
        unsigned c = tree->son[kRoot];
        while (c < kNodes) {
            unsigned b;
            if (!bits.bit(&b)) return in.endResult();
            c = tree->son[c + b];
        }
        c -= kNodes;
        tree->update(c);
        if (c < 256) {
            if (!out.put(uint8_t(c))) return out.failure();
            window[r] = uint8_t(c);
            r = (r + 1) & (kWindow - 1);
            continue;
        }
        // position: 8 bits pick the upper part, the rest of its code and the
        // lower 6 bits follow
        unsigned first8;
        if (!bits.bits(8, &first8)) return in.endResult();
        unsigned more;
        if (!bits.bits(kPositions.length[first8] - 2u, &more)) return in.endResult();
        const unsigned low = ((first8 << (kPositions.length[first8] - 2u)) | more) & 0x3F;
        const unsigned position = unsigned(kPositions.value[first8]) << 6 | low;
        unsigned from = (r - position - 1) & (kWindow - 1);
        const unsigned length = c - 256 + kThreshold + 1;
        for (unsigned k = 0; k < length && !out.done(); ++k) {
            const uint8_t b = window[(from + k) & (kWindow - 1)];
            if (!out.put(b)) return out.failure();
            window[r] = b;
            r = (r + 1) & (kWindow - 1);
        }
    }
    return out.finish();
}

}  // namespace torvik
