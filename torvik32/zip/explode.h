// Exploding (Zip method 6): LZ77 with a 4 KB or 8 KB window (flag bit 1)
// whose literals, lengths and distances are coded with Shannon-Fano trees
// stored at the front of the data: a literal tree when flag bit 2 is set
// (shortest match 3, else literals are plain bytes and the shortest match 2),
// then the length tree and the distance tree, 64 values each.
#pragma once

#include <vector>

#include "zip/zip_codecs.h"

namespace torvik {

class LsbBitReader;

class Exploder final : public Decompressor {
public:
    explicit Exploder(uint16_t flags);
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;

    // A decoding table for one tree: every pattern of maxBits bits (first bit
    // read lowest) gives the symbol whose code starts it, with the code's length.
    struct Tree {
        struct Entry {
            uint16_t symbol = 0;
            uint8_t length = 0;  // 0: no code begins with this pattern
        };
        std::vector<Entry> table;
        unsigned maxBits = 0;
    };

private:
    // Reads a stored tree of count values; InvalidData for a description that
    // does not add up to count values or whose codes overlap.
    CodecResult readTree(LsbBitReader& bits, unsigned count, Tree* tree);
    CodecResult decodeSymbol(LsbBitReader& bits, const Tree& tree, unsigned* symbol);

    bool bigWindow_;
    bool literalTree_;
    Tree literals_, lengths_, distances_;
};

}  // namespace torvik
