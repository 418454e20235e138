// Method 3: a static Huffman code. The tree comes first, depth first: bit 1 is
// a leaf followed by its 8-bit byte value, bit 0 an inner node followed by its
// two subtrees. In the data, bit 0 takes the first stored subtree and bit 1 the
// second. All bits are read most significant first.
#include "own/torvik_methods.h"
#include "own/torvik_methods_io.h"

namespace torvik {

using methods::OutputBytes;

// Tree that runs out of input or grows beyond a full tree over the 256 byte
// values: InvalidData. A tree that is a single leaf codes its byte in zero bits.
CodecResult StaticHuffmanDecompressor::decode(ByteSource& src, ByteSink& sink, uint64_t size)
{
    ByteInput in(src);
    MsbBitReader bits(in);
    OutputBytes out(sink, size);
    if (out.done()) return CodecResult::Ok;  // an empty fork stores nothing to read

    nodes_.clear();
    // Children still to be read, as (node, side); the first side is read first.
    struct Pending {
        int16_t node;
        uint8_t side;
    };
    std::vector<Pending> pending;
    auto readNode = [&](int16_t* index) -> CodecResult {
        if (nodes_.size() >= kMaxNodes) return CodecResult::InvalidData;
        unsigned isLeaf, value;
        if (!bits.bit(&isLeaf)) return in.endResult();
        Node node;
        if (isLeaf) {
            if (!bits.bits(8, &value)) return in.endResult();
            node.value = int16_t(value);
        }
        *index = int16_t(nodes_.size());
        nodes_.push_back(node);
        if (!isLeaf) {
            pending.push_back({*index, 1});
            pending.push_back({*index, 0});
        }
        return CodecResult::Ok;
    };
    int16_t root;
    if (CodecResult r = readNode(&root); r != CodecResult::Ok) return r;
    while (!pending.empty()) {
        Pending p = pending.back();
        pending.pop_back();
        int16_t child;
        if (CodecResult r = readNode(&child); r != CodecResult::Ok) return r;
        nodes_[p.node].child[p.side] = child;
    }

    // Codes are looked up on the next kLookupBits bits; longer ones go on from
    // the node those bits reach.
    constexpr unsigned kLookupBits = 10;
    struct Entry {
        int16_t node;  // the leaf, or the inner node reached after all kLookupBits bits
        uint8_t bits;  // bits taken
    };
    std::vector<Entry> lookup(1u << kLookupBits);
    for (uint32_t pattern = 0; pattern < lookup.size(); ++pattern) {
        int16_t n = root;
        unsigned used = 0;
        while (nodes_[n].value < 0 && used < kLookupBits) n = nodes_[n].child[(pattern >> (kLookupBits - 1 - used++)) & 1];
        lookup[pattern] = {n, uint8_t(used)};
    }

    while (!out.done()) {
        const Entry e = lookup[bits.peek(kLookupBits)];
        if (!bits.take(e.bits)) return in.endResult();
        int16_t n = e.node;
        while (nodes_[n].value < 0) {
            unsigned b;
            if (!bits.bit(&b)) return in.endResult();
            n = nodes_[n].child[b];
        }
        if (!out.put(uint8_t(nodes_[n].value))) return out.failure();
    }
    return out.finish();
}

}  // namespace torvik
