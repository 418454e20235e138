/*
 * Decoders for ARC methods 1 to 9. Each reads a ByteSource through ByteInput and writes through
 * ArcOutput, looping until the input ends or more() turns false. Squeezed streams carry a child
 * table read before the data. Crunched streams build a hashed string table whose slots are the
 * 12-bit codes, and methods 8 and 9 grow an LZW dictionary whose codes widen from 9 bits and
 * restart on a clear code. finishWith and failWith choose the result, and makeArcDecompressor maps
 * a method number to a decoder.
 */
#include "decode/arc_codecs.h"

#include <cstring>

#include "decode/arc_stream.h"

namespace torvik {

namespace {

// On a normal ending ArcOutput's own finish result comes first, and a failed read then turns an
// apparently complete stream into ReadError.
CodecResult finishWith(ByteInput& input, ArcOutput& output)
{
    CodecResult r = output.finish();
    if (r != CodecResult::Ok) return r;
    return input.failed() ? CodecResult::ReadError : CodecResult::Ok;
}

// The same ending for a stream found corrupt: a refused write or a failed read
// explains the stop better than the data do.
CodecResult failWith(ByteInput& input, ArcOutput& output)
{
    if (!output.ok()) return output.failure();
    if (input.failed()) return CodecResult::ReadError;
    return CodecResult::InvalidData;
}

}  // namespace

// ---- Stored and packed --------------------------------------------------

CodecResult ArcStoredDecoder::decode(ByteSource& in, ByteSink& out, uint64_t size)
{
    uint8_t buffer[16384];
    // Built with false, unlike the packed decoder, and fed with putRaw in 16 KiB chunks until a
    // zero read or until more() is false.
    ArcOutput output(out, false, size);
    while (output.more()) {
        size_t n = in.read(buffer, sizeof buffer);
        if (n == 0) break;
        output.putRaw(buffer, n);
    }
    CodecResult r = output.finish();
    if (r != CodecResult::Ok) return r;
    // The same ending as finishWith, checked against the ByteSource because no ByteInput is used
    // here.
    return in.failed() ? CodecResult::ReadError : CodecResult::Ok;
}

CodecResult ArcPackedDecoder::decode(ByteSource& in, ByteSink& out, uint64_t size)
{
    ByteInput input(in, 32768);
    ArcOutput output(out, true, size);
    for (int c; (c = input.get()) >= 0;) {
        output.put(uint8_t(c));
        // Checking more() after each byte stops reading as soon as the output wants nothing
        // further.
        if (!output.more()) break;
    }
    return finishWith(input, output);
}

// ---- Squeezed -----------------------------------------------------------

CodecResult ArcSqueezedDecoder::decode(ByteSource& in, ByteSink& out, uint64_t size)
{
    constexpr int kMaxNodes = 256;   // 257 values (256 bytes and the end mark)
    constexpr int kEndValue = 256;
    ByteInput input(in, 32768);
    ArcOutput output(out, true, size);

    // The header is a little-endian node count followed by two 16-bit children per node. A stream
    // with no bytes at all is an empty file, but a lone first byte is corrupt.
    int lo = input.get();
    if (lo < 0) return finishWith(input, output);  // no data at all: an empty file
    int hi = input.get();
    if (hi < 0) return failWith(input, output);
    int nodes = lo | (hi << 8);
    // More than 256 nodes cannot be a tree over 257 leaf values.
    if (nodes > kMaxNodes) return failWith(input, output);
    children_.assign(size_t(nodes) * 2, 0);
    for (int i = 0; i < nodes * 2; ++i) {
        int a = input.get();
        int b = a < 0 ? -1 : input.get();
        if (b < 0) return failWith(input, output);
        // A child is either a node index below nodes or, for a leaf, -(value + 1): -1 is byte 0,
        // -256 byte 255 and -257 the end mark; anything lower is refused.
        int16_t v = int16_t(uint16_t(a | (b << 8)));
        if (v >= nodes || v < -(kEndValue + 1)) return failWith(input, output);
        children_[size_t(i)] = v;
    }
    // With no nodes there is no root to walk, so any data that follows is ignored.
    if (nodes == 0) return finishWith(input, output);

    const int16_t* child = children_.data();
    int node = 0;
    for (;;) {
        int c = input.get();
        if (c < 0) break;  // no end mark: the entry's length and CRC decide
        // Bits are taken least significant first, and each leaf restarts at the root, so codes
        // cross byte boundaries; for example, byte 0x05 follows child 1, then child 0, then child
        // 1 from the root.
        for (int bit = 0; bit < 8; ++bit, c >>= 1) {
            int v = child[node * 2 + (c & 1)];
            if (v >= 0) {
                node = v;
                continue;
            }
            int value = -(v + 1);
            if (value == kEndValue) return finishWith(input, output);
            output.put(uint8_t(value));
            node = 0;
        }
        if (!output.more()) break;
    }
    return finishWith(input, output);
}

// ---- Crunched (methods 5 to 7) ------------------------------------------

namespace {

int hashSlot(ArcCrunchedDecoder::Hash hash, uint16_t pred, uint8_t c)
{
    // Example: pred + c = 0x41 gives k = 0x0841 = 2113, whose square 4464769 shifted right by 6 is
    // 69762, and its low twelve bits pick slot 130.
    if (hash == ArcCrunchedDecoder::Hash::Original) {
        // middle twelve bits of the square, in the 16-bit arithmetic of old
        uint32_t k = uint16_t((pred + c) | 0x0800);
        k *= k;
        return int((k >> 6) & 0x0FFF);
    }
    // The newer hash multiplies the 16-bit sum by 15073 and keeps the low twelve bits; a sum of 1
    // gives slot 2785.
    return int((uint32_t(uint16_t(pred + c)) * 15073u) & 0x0FFF);
}

}  // namespace

// Every slot starts as its own chain end and its own next free slot. The 256 one-byte strings are
// then entered by the same hashing, so each byte's code is the slot its hash picks, not the byte
// value.
void ArcCrunchedDecoder::resetTable(Table* t, Hash hash)
{
    std::memset(t, 0, sizeof *t);
    for (int s = 0; s < kTableSize; ++s) t->chainEnd[s] = t->freeFrom[s] = uint16_t(s);
    for (int c = 0; c < 256; ++c) addString(t, hash, kNoPredecessor, uint8_t(c));
}

namespace {

// Follows a shortcut array to its fixed point, halving the path on the way.
int settle(uint16_t* link, int s)
{
    while (link[s] != s) {
        link[s] = link[link[s]];
        s = link[s];
    }
    return s;
}

}  // namespace

// Returns the slot that the string pred plus last lands in, or -1 once count reaches kTableSize.
// decode checks this slot against the code that named the string before it existed, so placement
// must follow these rules exactly.
int ArcCrunchedDecoder::addString(Table* t, Hash hash, uint16_t pred, uint8_t last)
{
    constexpr int kMask = kTableSize - 1;
    if (t->count >= kTableSize) return -1;
    int slot = hashSlot(hash, pred, last);
    if (t->used[slot]) {
        // to the end of this slot's chain, then the next free slot from 101 on;
        // a link to slot 0 reads as the chain's end, as it always has
        slot = settle(t->chainEnd, slot);
        const int free = settle(t->freeFrom, (slot + 101) & kMask);
        t->next[slot] = uint16_t(free);
        if (free != 0) t->chainEnd[slot] = uint16_t(free);
        slot = free;
    }
    t->used[slot] = true;
    t->next[slot] = 0;
    // Marking the slot used sends later free-slot searches on to the next slot, wrapping at the
    // table's end; settle then shortens these runs.
    t->freeFrom[slot] = uint16_t((slot + 1) & kMask);
    t->pred[slot] = pred;
    t->last[slot] = last;
    ++t->count;
    return slot;
}

ArcCrunchedDecoder::ArcCrunchedDecoder(Hash hash, bool runLength)
    : hash_(hash), runLength_(runLength)
{
}

CodecResult ArcCrunchedDecoder::decode(ByteSource& in, ByteSink& out, uint64_t size)
{
    ByteInput input(in, 32768);
    ArcOutput output(out, runLength_, size);
    // The table is allocated once per decoder and refilled for every stream, so one decoder can
    // decode several streams in turn.
    if (!table_) table_ = std::make_unique<Table>();
    Table& t = *table_;
    resetTable(&t, hash_);
    stack_.resize(kTableSize + 1);
    uint8_t* stack = stack_.data();

    // 12-bit codes, two in three bytes
    bool second = false;
    int pending = 0;
    // Codes are packed big-endian, two to three bytes: AB CD EF give 0xABC and then 0xDEF, with
    // the middle byte's low nibble held in pending. A stream ending mid-pair returns -1 and is
    // taken as the end.
    auto nextCode = [&]() -> int {
        int a = input.get();
        if (a < 0) return -1;
        if (second) {
            second = false;
            return (pending << 8) | a;
        }
        int b = input.get();
        if (b < 0) return -1;
        pending = b & 0x0F;
        second = true;
        return (a << 4) | (b >> 4);
    };

    int code = nextCode();
    if (code < 0) return finishWith(input, output);
    // The first code must name one of the one-byte strings, since there is no previous string to
    // build an unknown one from.
    if (!t.used[code]) return failWith(input, output);
    int previous = code;
    uint8_t first = t.last[code];
    output.put(first);

    // Each code is expanded by following pred links back to a one-byte string and collecting last
    // bytes in reverse; putReversed then writes them in order.
    while (output.more() && (code = nextCode()) >= 0) {
        int incoming = code;
        size_t depth = 0;
        bool unknown = !t.used[code];
        if (unknown) {
            // only the string about to be made: the previous one plus its first byte
            stack[depth++] = first;
            code = previous;
        }
        while (t.pred[code] != kNoPredecessor) {
            // Refuses a walk that would fill the stack, such as a looping chain of pred links.
            if (depth >= size_t(kTableSize) - 1) return failWith(input, output);
            stack[depth++] = t.last[code];
            code = t.pred[code];
        }
        first = t.last[code];
        stack[depth++] = first;
        output.putReversed(stack, depth);
        // The previous string plus this one's first byte is entered after every code; once the
        // table is full, addString gives -1 and nothing is added.
        int slot = addString(&t, hash_, uint16_t(previous), first);
        if (!output.more()) break;
        // For an unknown code, the string just made must land in exactly the slot that the code
        // named.
        if (unknown && slot != incoming) return failWith(input, output);
        previous = incoming;
    }
    return finishWith(input, output);
}

// ---- Dynamic LZW (methods 8 and 9) --------------------------------------

namespace {
// Codes start 9 bits wide and 256 is the clear code, so the first new string gets code 257.
constexpr int kInitialBits = 9;
constexpr int kClearCode = 256;
constexpr int kFirstFree = 257;
}  // namespace

ArcLzwDecoder::ArcLzwDecoder(int maxBits, bool widthByte, bool runLength)
    : maxBits_(maxBits), widthByte_(widthByte), runLength_(runLength)
{
}

// Reads codes in groups of bits_ bytes, which is eight codes of bits_ bits. A new group starts
// when the width grows, after a clear, or when the group is used up, so a new width always begins
// at a fresh group and any bits left in the old one are skipped.
int ArcLzwDecoder::nextCode(ByteInput& in)
{
    if (clear_ || groupOffset_ >= groupBits_ || freeCode_ > maxCode_) {
        if (freeCode_ > maxCode_) {
            ++bits_;
            // At the widest width maxCode_ becomes 1 << width_; freeCode_ stops growing there, so
            // it never exceeds maxCode_ again and the width stays put.
            maxCode_ = bits_ == width_ ? maxMaxCode_ : (1 << bits_) - 1;
        }
        if (clear_) {
            // A clear returns to 9 bits, overriding any widening done just above.
            bits_ = kInitialBits;
            maxCode_ = (1 << bits_) - 1;
            clear_ = false;
        }
        size_t got = in.read(group_, size_t(bits_));
        // A short final group still yields the codes that fit whole in it; fewer than bits_ bits
        // means there are none.
        if (got * 8 < size_t(bits_)) return -1;  // not one whole code left
        // Zeroing the rest lets the three-byte window below read past the last byte actually read.
        std::memset(group_ + got, 0, sizeof group_ - got);
        groupOffset_ = 0;
        // the last code must fit whole in what was read
        groupBits_ = got * 8 - size_t(bits_ - 1);
    }
    size_t byte = groupOffset_ >> 3;
    // The offset within a byte (at most 7) plus a code of up to 13 bits is at most 20, so three
    // little-endian bytes always cover the code.
    uint32_t window = uint32_t(group_[byte]) | (uint32_t(group_[byte + 1]) << 8) | (uint32_t(group_[byte + 2]) << 16);
    int code = int((window >> (groupOffset_ & 7)) & ((1u << bits_) - 1));
    groupOffset_ += size_t(bits_);
    return code;
}

CodecResult ArcLzwDecoder::decode(ByteSource& in, ByteSink& out, uint64_t size)
{
    ByteInput input(in, 32768);
    ArcOutput output(out, runLength_, size);

    width_ = maxBits_;
    if (widthByte_) {
        int w = input.get();
        if (w < 0) return finishWith(input, output);
        if (w != maxBits_) return failWith(input, output);  // the only width ARC writes
        width_ = w;
    }
    maxMaxCode_ = 1 << width_;
    // The tables have 1 << width_ entries; codes 0 to 255 stand for themselves and never have
    // their prefix read.
    prefix_.assign(size_t(maxMaxCode_), 0);
    suffix_.assign(size_t(maxMaxCode_), 0);
    stack_.resize(size_t(maxMaxCode_) + 1);
    for (int c = 0; c < 256; ++c) suffix_[size_t(c)] = uint8_t(c);
    bits_ = kInitialBits;
    maxCode_ = (1 << bits_) - 1;
    freeCode_ = kFirstFree;
    groupOffset_ = groupBits_ = 0;
    clear_ = false;
    clears_ = 0;

    uint16_t* prefix = prefix_.data();
    uint8_t* suffix = suffix_.data();
    uint8_t* stack = stack_.data();

    int code = nextCode(input);
    if (code < 0) return finishWith(input, output);
    // The first code must be a literal byte, because no string exists yet.
    if (code >= 256) return failWith(input, output);
    int previous = code;
    uint8_t first = uint8_t(code);
    output.put(first);

    while (output.more() && (code = nextCode(input)) >= 0) {
        // clear_ makes the next read start a 9-bit group. freeCode_ set to 256 means the entry
        // added for the fresh byte lands on the clear code's own slot, which is never looked up as
        // a string, so new strings begin again at 257.
        if (code == kClearCode) {
            ++clears_;
            clear_ = true;
            freeCode_ = kFirstFree - 1;
            code = nextCode(input);
            if (code < 0) break;
            if (code >= 256) return failWith(input, output);  // a fresh start is a byte
        }
        int incoming = code;
        size_t depth = 0;
        // A code equal to freeCode_ names the string about to be made: the previous string plus
        // its own first byte, e.g. a previous "ab" gives "aba". Anything higher is corrupt.
        if (code >= freeCode_) {
            if (code > freeCode_ || freeCode_ < kFirstFree) return failWith(input, output);
            stack[depth++] = first;
            code = previous;
        }
        while (code >= 256) {
            // every string's prefix is an older code, so depth stays below the table size
            stack[depth++] = suffix[code];
            code = prefix[code];
        }
        first = uint8_t(code);
        stack[depth++] = first;
        output.putReversed(stack, depth);
        // Once all 1 << width_ codes exist, the table stops growing, but decoding goes on with the
        // codes it has.
        if (freeCode_ < maxMaxCode_) {
            prefix[freeCode_] = uint16_t(previous);
            suffix[freeCode_] = first;
            ++freeCode_;
        }
        if (!output.more()) break;
        previous = incoming;
    }
    return finishWith(input, output);
}

// ---- Factory ------------------------------------------------------------

std::unique_ptr<Decompressor> makeArcDecompressor(int method)
{
    using Hash = ArcCrunchedDecoder::Hash;
    // Methods 1 and 2 share the stored copy. Methods 5 and 6 differ only in the run flag, and 7
    // uses the newer hash. Method 8 reads a width byte that must be 12, while 9 uses 13-bit codes
    // with no width byte and no run flag. Any other method gives null.
    switch (method) {
    case 1:
    case 2: return std::make_unique<ArcStoredDecoder>();
    case 3: return std::make_unique<ArcPackedDecoder>();
    case 4: return std::make_unique<ArcSqueezedDecoder>();
    case 5: return std::make_unique<ArcCrunchedDecoder>(Hash::Original, false);
    case 6: return std::make_unique<ArcCrunchedDecoder>(Hash::Original, true);
    case 7: return std::make_unique<ArcCrunchedDecoder>(Hash::Newer, true);
    case 8: return std::make_unique<ArcLzwDecoder>(12, true, true);
    case 9: return std::make_unique<ArcLzwDecoder>(13, false, false);
    default: return nullptr;
    }
}

}  // namespace torvik
