/*
 * Decodes an Exploder stream: up to three stored code trees followed by a bit stream of literals
 * and back-references, written out until exactly size bytes are produced. The constructor's flags
 * fix the window's low distance bits and whether a literal tree is present. decode reads the trees
 * with readTree, which turns each into a flat lookup table in the members literals_, lengths_ and
 * distances_. decodeSymbol then indexes those tables with the next maxBits input bits, so every
 * tree must be read before symbols are decoded.
 */
#include "zip/explode.h"

#include <algorithm>
#include <numeric>

#include "zip/zip_codecs_io.h"

namespace torvik {

using zipcodec::HistoryWindow;

// Flag value 2 selects 7 low distance bits instead of 6; flag value 4 adds the literal tree and
// raises the shortest match from 2 to 3.
Exploder::Exploder(uint16_t flags) : bigWindow_((flags & 2) != 0), literalTree_((flags & 4) != 0) {}

// The stored form: one byte telling how many bytes follow (less one), then
// per byte a run of (high nibble + 1) values of code length (low nibble + 1).
// Codes are given out as the published format describes: values sorted by
// code length (stable), then, from the last value backwards, each takes the
// running 16-bit code, which grows by 2^(16 - length). The code is sent with
// its highest bit first.
CodecResult Exploder::readTree(LsbBitReader& bits, unsigned count, Tree* tree)
{
    auto inputEnded = [&] { return bits.sourceFailed() ? CodecResult::ReadError : CodecResult::InvalidData; };
    uint8_t byteCount;
    if (!bits.byte(&byteCount)) return inputEnded();
    std::vector<uint8_t> lengths;
    lengths.reserve(count);
    for (unsigned i = 0; i <= byteCount; ++i) {
        uint8_t b;
        if (!bits.byte(&b)) return inputEnded();
        // For example, byte 0x23 adds a run of 3 values with code length 4.
        unsigned run = (b >> 4) + 1, length = (b & 15) + 1;
        if (lengths.size() + run > count) return CodecResult::InvalidData;
        lengths.insert(lengths.end(), run, uint8_t(length));
    }
    if (lengths.size() != count) return CodecResult::InvalidData;

    std::vector<uint16_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) { return lengths[a] < lengths[b]; });

    std::vector<uint32_t> codes(count);
    uint32_t code = 0, step = 0;
    unsigned lastLength = 0;
    // The walk runs from the longest lengths down, so the first value gets code 0 (step starts at
    // 0). With lengths A=1, B=2, C=2: C gets 0, B gets 0x4000, A gets 0x8000, giving codes C=00,
    // B=01, A=1.
    for (unsigned i = count; i-- > 0;) {
        unsigned length = lengths[order[i]];
        code += step;
        if (length != lastLength) {
            lastLength = length;
            step = 1u << (16 - length);
        }
        // Codes must not run past 16 bits nor start inside a longer code.
        if (code >= 0x10000 || code % step != 0) return CodecResult::InvalidData;
        codes[order[i]] = code >> (16 - length);
    }
    // The last code plus its step may reach but not pass 2^16, so the codes fit in 16 bits.
    if (code + step > 0x10000) return CodecResult::InvalidData;

    tree->maxBits = *std::max_element(lengths.begin(), lengths.end());
    // With maxBits up to 16, the table has at most 65536 entries.
    tree->table.assign(size_t(1) << tree->maxBits, Tree::Entry{});
    for (unsigned s = 0; s < count; ++s) {
        unsigned length = lengths[s];
        // Bits arrive first bit lowest, so the code is reversed; each entry repeats every 2^length
        // slots so that any later bits still map to it.
        uint32_t pattern = reverseBits(codes[s], length);
        for (uint32_t fill = pattern; fill < tree->table.size(); fill += 1u << length)
            tree->table[fill] = Tree::Entry{uint16_t(s), uint8_t(length)};
    }
    return CodecResult::Ok;
}

CodecResult Exploder::decodeSymbol(LsbBitReader& bits, const Tree& tree, unsigned* symbol)
{
    // Near the end of input fewer than maxBits bits may be available; the entry's own length
    // decides whether enough bits were there.
    unsigned have = bits.peekable(tree.maxBits);
    const Tree::Entry& e = tree.table[bits.peek() & ((1u << tree.maxBits) - 1)];
    if (e.length == 0) return CodecResult::InvalidData;
    if (e.length > have) return bits.sourceFailed() ? CodecResult::ReadError : CodecResult::InvalidData;
    bits.drop(e.length);
    *symbol = e.symbol;
    return CodecResult::Ok;
}

CodecResult Exploder::decode(ByteSource& in, ByteSink& sink, uint64_t size)
{
    ByteInput input(in, 4096);
    LsbBitReader bits(input);
    HistoryWindow out(sink);
    auto inputEnded = [&] { return bits.sourceFailed() ? CodecResult::ReadError : CodecResult::InvalidData; };
    // An empty output reads no trees at all.
    if (size == 0) return CodecResult::Ok;

    CodecResult r;
    if (literalTree_ && (r = readTree(bits, 256, &literals_)) != CodecResult::Ok) return r;
    if ((r = readTree(bits, 64, &lengths_)) != CodecResult::Ok) return r;
    if ((r = readTree(bits, 64, &distances_)) != CodecResult::Ok) return r;

    const unsigned lowDistanceBits = bigWindow_ ? 7 : 6;
    const unsigned shortestMatch = literalTree_ ? 3 : 2;
    while (out.produced() < size) {
        uint32_t flag;
        if (!bits.bits(1, &flag)) return inputEnded();
        if (flag) {
            unsigned literal;
            if (literalTree_) {
                if ((r = decodeSymbol(bits, literals_, &literal)) != CodecResult::Ok) return r;
            } else {
                uint32_t plain;
                if (!bits.bits(8, &plain)) return inputEnded();
                literal = plain;
            }
            if (!out.put(uint8_t(literal))) return out.writeFailure();
            continue;
        }
        uint32_t low;
        if (!bits.bits(lowDistanceBits, &low)) return inputEnded();
        unsigned high, lengthCode;
        if ((r = decodeSymbol(bits, distances_, &high)) != CodecResult::Ok) return r;
        if ((r = decodeSymbol(bits, lengths_, &lengthCode)) != CodecResult::Ok) return r;
        uint32_t length = lengthCode + shortestMatch;
        // Length code 63 takes an extra 8-bit byte, so the longest match is 63 + shortestMatch +
        // 255.
        if (lengthCode == 63) {
            uint32_t more;
            if (!bits.bits(8, &more)) return inputEnded();
            length += more;
        }
        // For example, with 7 low bits, high 2 and low 5 give distance (256 | 5) + 1 = 262.
        uint32_t distance = ((high << lowDistanceBits) | low) + 1;
        // A match is cut to the bytes still owed, so the output never passes size.
        uint32_t count = uint32_t(std::min<uint64_t>(length, size - out.produced()));
        if (!out.copy(distance, count)) return out.writeFailure();
    }
    // Ending the loop is not enough on its own: finish must succeed for the written bytes to
    // count.
    if (!out.finish()) return out.writeFailure();
    return CodecResult::Ok;
}

}  // namespace torvik
