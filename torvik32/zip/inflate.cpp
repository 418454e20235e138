#include "zip/inflate.h"

#include "codec/deflate_tables.h"
#include "codec/fast_bits.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace torvik {

namespace {

// Table entries, 32 bits:
//   bits 0-7   bits the entry takes: the code and its extra bits (for a
//              pointer: the primary table's bits)
//   bits 8-11  bits of the code alone, below the extra bits (for a pointer:
//              the second table's bits)
//   bits 13-15 flags of the unusual entries (end of block, pointer, bad code)
//   bits 16-31 value: length or distance base, second table start; for a
//              literal, the byte in bits 16-23 and kLiteral in bit 31
// A length or distance is then value + (bits & mask(taken)) >> code bits.
// Length and distance entries have bits 12-15 clear, so bits 8-15 are the
// code bits alone.
constexpr uint32_t kLiteral = 1u << 31;
constexpr uint32_t kEndOfBlock = 1u << 13;
constexpr uint32_t kPointer = 1u << 14;
constexpr uint32_t kUnusual = 1u << 15;  // set on every end-of-block, pointer and bad entry
constexpr uint32_t kBad = kUnusual;

using rfc1951::kCodeLengthOrder;
using rfc1951::kDistanceBase;
using rfc1951::kDistanceExtra;
using rfc1951::kLengthBase;
using rfc1951::kLengthExtra;

constexpr uint32_t entry(uint32_t value, uint32_t mid, uint32_t flags)
{
    return (value << 16) | (mid << 8) | flags;
}

// The entry of a symbol whose code (in this table) has codeBits bits.
uint32_t symbolEntry(int kind, unsigned symbol, unsigned codeBits)
{
    auto withExtra = [&](uint32_t base, uint32_t extra) { return entry(base, codeBits, 0) | (codeBits + extra); };
    if (kind == 2) return entry(symbol, codeBits, 0) | codeBits;
    if (kind == 1) return symbol < 30 ? withExtra(kDistanceBase[symbol], kDistanceExtra[symbol]) : kBad;
    if (symbol < 256) return entry(symbol, codeBits, kLiteral) | codeBits;
    if (symbol == 256) return kUnusual | kEndOfBlock | codeBits;
    if (symbol < 286) return withExtra(kLengthBase[symbol - 257], kLengthExtra[symbol - 257]);
    return kBad;
}

unsigned primaryBits(int kind)
{
    return kind == 0 ? Inflater::kLitBits : kind == 1 ? Inflater::kDistBits : 7;
}

using fastbits::copyMatch;
using fastbits::load64;

inline uint64_t lowBits(uint64_t v, unsigned n)
{
    return v & ((uint64_t(1) << n) - 1);
}

enum class Symbol { More, EndOfBlock, Bad };

constexpr size_t kMaxMatch = 258;

// The value of a length or distance entry: its base plus the extra bits that
// follow its code in saved (the bit buffer before the entry was taken).
template <bool Bmi2 = false>
inline __attribute__((always_inline)) uint32_t entryValue(uint32_t e, uint64_t saved)
{
    // a code and its extra bits take at most 28 bits
    return (e >> 16) + (fastbits::lowBits<Bmi2>(uint32_t(saved), e) >> uint8_t(e >> 8));
}

// Decodes one literal, match or end of block. The bit buffer must hold at
// least 48 bits (the longest literal/length code with its extra bits and the
// longest distance code with its extra bits). Leaves *out past the output.
// The output needs room for the match plus the slack of copyMatch; the
// history before *out must be the stream's output (outBase is its first byte).
inline Symbol decodeSymbol(uint64_t& bits, unsigned& count, uint8_t*& out, const uint8_t* outBase,
                           const uint32_t* lit, const uint32_t* dist)
{
    uint32_t e = lit[lowBits(bits, Inflater::kLitBits)];
    if (e & kPointer) {
        bits >>= Inflater::kLitBits;
        count -= Inflater::kLitBits;
        e = lit[(e >> 16) + lowBits(bits, (e >> 8) & 15)];
    }
    uint64_t saved = bits;
    bits >>= (e & 0xFF);
    count -= (e & 0xFF);
    if (e & kLiteral) {
        *out++ = uint8_t(e >> 16);
        return Symbol::More;
    }
    if (e & kUnusual) return (e & kEndOfBlock) ? Symbol::EndOfBlock : Symbol::Bad;
    const uint32_t length = entryValue(e, saved);

    e = dist[lowBits(bits, Inflater::kDistBits)];
    if (e & kPointer) {
        bits >>= Inflater::kDistBits;
        count -= Inflater::kDistBits;
        e = dist[(e >> 16) + lowBits(bits, (e >> 8) & 15)];
    }
    saved = bits;
    bits >>= (e & 0xFF);
    count -= (e & 0xFF);
    if (e & kUnusual) return Symbol::Bad;
    const uint32_t distance = entryValue(e, saved);

    if (distance > size_t(out - outBase)) return Symbol::Bad;
    copyMatch(out, distance, length);
    out += length;
    return Symbol::More;
}

// The state the fast loop works on, kept in registers while it runs.
struct FastState {
    uint64_t bits;
    unsigned count;
    const uint8_t* next;
    uint8_t* out;
};

// Decodes symbols while the input and the output have room, without bounds
// checks: a symbol takes at most 48 bits, there is one refill of at most 7
// bytes (reading 8) per symbol or group of literals, and a symbol writes at
// most kMaxMatch bytes (plus the slack of copyMatch). So the loop counts down
// the symbols that surely fit before either limit and then looks again.
// Needs kFastInput bytes of input before inEnd and kMaxMatch bytes of room
// before outLimit. Stops after the end of a block or at a bad code, or when a
// limit is near.
//
// The bit count keeps its true value in its low 8 bits only: whole entries
// are subtracted from it (their low 8 bits are the bits they take).
template <bool Bmi2>
inline __attribute__((always_inline)) Symbol fastLoopBody(FastState& st, const uint8_t* inEnd, uint8_t* outLimit,
                                                          const uint8_t* outBase, const uint32_t* lit)
{
    // The distance table follows: one base register serves both.
    constexpr size_t dist = Inflater::kLitTableSize;
    constexpr uint64_t litMask = (1u << Inflater::kLitBits) - 1;
    constexpr uint64_t distMask = (1u << Inflater::kDistBits) - 1;
    uint64_t bits = st.bits;
    uint32_t count = st.count;
    const uint8_t* next = st.next;
    uint8_t* out = st.out;
    Symbol s = Symbol::More;

    // At least 56 bits afterwards; bits above the count are zero before and
    // the input's next bits after.
    auto refill = [&] {
        bits |= load64(next) << uint8_t(count);
        next += 7 - ((uint8_t(count) >> 3) & 7);
        count |= 56;
    };
    auto take = [&](uint32_t e) {
        bits >>= uint8_t(e);
        count -= e;
    };

    refill();
    uint32_t e = lit[bits & litMask];
    for (;;) {
        size_t n = std::min(size_t(std::max<ptrdiff_t>(inEnd - next - 16, 0)) / 7, size_t(outLimit - out) / kMaxMatch);
        if (n == 0) break;
        do {
            if (e & kLiteral) {
                // Up to three primary-table literals (11 bits each at most) per refill.
                take(e);
                *out++ = uint8_t(e >> 16);
                e = lit[bits & litMask];
                if (e & kLiteral) {
                    take(e);
                    *out++ = uint8_t(e >> 16);
                    e = lit[bits & litMask];
                    if (e & kLiteral) {
                        take(e);
                        *out++ = uint8_t(e >> 16);
                        e = lit[bits & litMask];
                    }
                }
                refill();
                continue;
            }
            if (e & kUnusual) [[unlikely]] {
                if (!(e & kPointer)) {
                    s = (e & kEndOfBlock) ? Symbol::EndOfBlock : Symbol::Bad;
                    take(e);
                    goto done;
                }
                take(e);
                e = lit[(e >> 16) + lowBits(bits, (e >> 8) & 15)];
                if (e & kLiteral) {
                    take(e);
                    *out++ = uint8_t(e >> 16);
                    refill();
                    e = lit[bits & litMask];
                    continue;
                }
                if (e & kUnusual) {
                    s = (e & kEndOfBlock) ? Symbol::EndOfBlock : Symbol::Bad;
                    take(e);
                    goto done;
                }
            }
            uint64_t saved = bits;
            take(e);
            const uint32_t length = entryValue<Bmi2>(e, saved);
            e = lit[dist + (bits & distMask)];
            if (e & kUnusual) [[unlikely]] {
                if (!(e & kPointer)) {
                    s = Symbol::Bad;
                    goto done;
                }
                take(e);
                e = lit[dist + (e >> 16) + lowBits(bits, (e >> 8) & 15)];
                if (e & kUnusual) {
                    s = Symbol::Bad;
                    goto done;
                }
            }
            saved = bits;
            take(e);
            const uint32_t distance = entryValue<Bmi2>(e, saved);
            if (distance > size_t(out - outBase)) [[unlikely]] {
                s = Symbol::Bad;
                goto done;
            }
            // the next entry is looked up while the match is copied
            refill();
            e = lit[bits & litMask];
            fastbits::copyMatchBlocks(out, distance, length);
            out += length;
        } while (--n);
    }
done:
    st.bits = bits;
    st.count = uint8_t(count);
    st.next = next;
    st.out = out;
    return s;
}

Symbol fastLoopPlain(FastState& st, const uint8_t* inEnd, uint8_t* outLimit, const uint8_t* outBase,
                     const uint32_t* lit)
{
    return fastLoopBody<false>(st, inEnd, outLimit, outBase, lit);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same loop with the variable shifts and masks of BMI2, where the
// processor has them.
__attribute__((target("bmi2"))) Symbol fastLoopBmi2(FastState& st, const uint8_t* inEnd, uint8_t* outLimit,
                                                    const uint8_t* outBase, const uint32_t* lit)
{
    return fastLoopBody<true>(st, inEnd, outLimit, outBase, lit);
}
#endif

}  // namespace

bool buildInflateTable(const uint8_t* lengths, unsigned count, int kind, uint32_t* table)
{
    const unsigned bits = primaryBits(kind);
    const unsigned capacity = kind == 0 ? Inflater::kLitTableSize : kind == 1 ? Inflater::kDistTableSize : 1u << 7;
    unsigned perLength[16] = {};
    for (unsigned s = 0; s < count; ++s) {
        if (lengths[s] > 15) return false;
        ++perLength[lengths[s]];
    }
    int left = 1;
    unsigned total = 0, maxLength = 0;
    for (unsigned len = 1; len <= 15; ++len) {
        left = left * 2 - int(perLength[len]);
        if (left < 0) return false;  // over-subscribed
        total += perLength[len];
        if (perLength[len]) maxLength = len;
    }
    if (left > 0) {
        // Incomplete: only "no codes at all" or one 1-bit code is a real code.
        bool allowed = kind != 2 && (total == 0 || (total == 1 && perLength[1] == 1));
        if (!allowed) return false;
    }
    if (total == 0 || left > 0) {
        for (unsigned i = 0; i < (1u << bits); ++i) table[i] = kBad;
        if (total == 0) return true;
    }

    // Symbols in code order: by length, then by value.
    unsigned offset[16] = {};
    for (unsigned len = 1; len < 15; ++len) offset[len + 1] = offset[len] + perLength[len];
    uint16_t sorted[320];
    for (unsigned s = 0; s < count; ++s)
        if (lengths[s]) sorted[offset[lengths[s]]++] = uint16_t(s);

    // Codes that fit the primary table. A complete code fills it in order of
    // length: the part of 2^len entries built so far is doubled before the
    // codes of length len go in, so each shorter code repeats as it should.
    // (An incomplete code has a single 1-bit code and a table prefilled.)
    const bool complete = left == 0;
    unsigned shortest = 1;
    while (perLength[shortest] == 0) ++shortest;
    unsigned built = 1u << std::min(shortest, bits);
    // The code of sorted[i], bit-reversed (as the bits arrive, first lowest).
    // The next code is one more, then shifted left to the next length: in
    // reverse, an increment from the top bit down, and no change at all.
    uint32_t pattern = 0;
    unsigned i = 0;
    auto advance = [&] {
        if (i + 1 == total) return;
        const uint32_t len = lengths[sorted[i]], bit = std::bit_floor(pattern ^ ((1u << len) - 1));
        pattern = (pattern & (bit - 1)) | bit;
    };
    for (; i < total && lengths[sorted[i]] <= bits; advance(), ++i) {
        const unsigned s = sorted[i], len = lengths[s];
        const uint32_t e = symbolEntry(kind, s, len);
        if (complete) {
            for (; built < (1u << len); built *= 2) std::memcpy(table + built, table, built * sizeof *table);
            table[pattern] = e;
        } else {
            for (uint32_t at = pattern; at < (1u << bits); at += 1u << len) table[at] = e;
        }
    }
    if (complete)
        for (; built < (1u << bits); built *= 2) std::memcpy(table + built, table, built * sizeof *table);

    // Longer codes: one second-level table per primary entry they start
    // with. Codes in code order that share their first bits come together.
    const unsigned subBits = maxLength > bits ? maxLength - bits : 0;
    unsigned nextSub = 1u << bits;
    uint32_t* sub = nullptr;
    uint32_t lastHead = UINT32_MAX;
    for (; i < total; advance(), ++i) {
        const unsigned s = sorted[i], len = lengths[s];
        const uint32_t head = pattern & ((1u << bits) - 1);
        if (head != lastHead) {
            if (nextSub + (1u << subBits) > capacity) return false;
            table[head] = entry(nextSub, subBits, kUnusual | kPointer) | bits;
            sub = table + nextSub;
            for (unsigned j = 0; j < (1u << subBits); ++j) sub[j] = kBad;
            nextSub += 1u << subBits;
            lastHead = head;
        }
        const uint32_t e = symbolEntry(kind, s, len - bits);
        for (uint32_t at = pattern >> bits; at < (1u << subBits); at += 1u << (len - bits)) sub[at] = e;
    }
    return true;
}

Inflater::Inflater()
    : in_(kInSize + 8),
      out_(kHistory + kChunk + kSlack),
      tables_(kTablesSize),
      fixedTables_(kTablesSize)
{
#if defined(__GNUC__) && defined(__x86_64__)
    bmi2_ = __builtin_cpu_supports("bmi2");
#endif
    uint8_t lengths[288];
    for (unsigned s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    buildInflateTable(lengths, 288, 0, fixedTables_.data());
    for (unsigned s = 0; s < 32; ++s) lengths[s] = 5;
    buildInflateTable(lengths, 32, 1, fixedTables_.data() + kLitTableSize);
}

void Inflater::topUp()
{
    if (sourceEnded_) return;
    size_t remain = inEnd_ - inNext_;
    if (inNext_ > 0) {
        std::memmove(in_.data(), in_.data() + inNext_, remain);
        inNext_ = 0;
        inEnd_ = remain;
    }
    while (inEnd_ < kInSize && inEnd_ < 4096) {
        size_t n = source_->read(in_.data() + inEnd_, kInSize - inEnd_);
        if (n == 0) {
            sourceEnded_ = true;
            break;
        }
        inEnd_ += n;
    }
}

bool Inflater::needBits(unsigned n)
{
    while (bitCount_ < n) {
        if (inNext_ == inEnd_) topUp();
        uint64_t byte = 0;
        if (inNext_ < inEnd_) {
            byte = in_[inNext_++];
        } else {
            if (padBytes_ >= 8) return false;
            ++padBytes_;
        }
        bitBuf_ = lowBits(bitBuf_, bitCount_) | (byte << bitCount_);
        bitCount_ += 8;
    }
    return true;
}

uint32_t Inflater::takeBits(unsigned n)
{
    uint32_t v = uint32_t(lowBits(bitBuf_, n));
    bitBuf_ >>= n;
    bitCount_ -= n;
    return v;
}

bool Inflater::flushChunk(bool last)
{
    if (lent_) {
        // The sink's own block is full: its bytes are handed over as they
        // lie, and the history moves into our buffer for the rest.
        if (!sink_->commit(outPos_)) {
            sinkError_ = sink_->aborted() ? CodecResult::Aborted : CodecResult::WriteError;
            return false;
        }
        produced_ += outPos_;
        if (last) return true;
        const size_t keep = std::min(outPos_, kHistory);
        std::memcpy(out_.data(), base_ + outPos_ - keep, keep);
        lent_ = false;
        base_ = out_.data();
        end_ = kHistory + kChunk;
        outPos_ = flushedTo_ = keep;
        return true;
    }
    if (outPos_ > flushedTo_) {
        if (!sink_->write(out_.data() + flushedTo_, outPos_ - flushedTo_)) {
            sinkError_ = sink_->aborted() ? CodecResult::Aborted : CodecResult::WriteError;
            return false;
        }
        produced_ += outPos_ - flushedTo_;
    }
    if (outPos_ > kHistory) {
        std::memmove(out_.data(), out_.data() + outPos_ - kHistory, kHistory);
        outPos_ = kHistory;
    }
    flushedTo_ = outPos_;
    return true;
}

CodecResult Inflater::decode(ByteSource& in, ByteSink& out, uint64_t)
{
    source_ = &in;
    sink_ = &out;
    sinkError_ = CodecResult::Ok;
    inNext_ = inEnd_ = 0;
    sourceEnded_ = false;
    bitBuf_ = 0;
    bitCount_ = 0;
    padBytes_ = 0;
    outPos_ = flushedTo_ = 0;
    produced_ = 0;
    // Straight into the sink's memory when it lends a block worth the while.
    const std::span<uint8_t> block = out.lend();
    lent_ = block.size() >= kSlack + 4096;
    base_ = lent_ ? block.data() : out_.data();
    end_ = lent_ ? block.size() - kSlack : kHistory + kChunk;
    CodecResult r = blockLoop();
    source_ = nullptr;
    sink_ = nullptr;
    return r;
}

CodecResult Inflater::blockLoop()
{
    for (;;) {
        needBits(3);
        unsigned last = takeBits(1);
        unsigned type = takeBits(2);
        if (overran()) return truncated();
        CodecResult r;
        switch (type) {
        case 0:
            r = storedBlock();
            break;
        case 1:
            curTables_ = fixedTables_.data();
            r = huffmanBlock();
            break;
        case 2:
            r = dynamicTables();
            if (r == CodecResult::Ok) r = huffmanBlock();
            break;
        default:
            return CodecResult::InvalidData;
        }
        if (r != CodecResult::Ok) return r;
        if (last) break;
    }
    if (!flushChunk(true)) return sinkError_;
    return CodecResult::Ok;
}

CodecResult Inflater::storedBlock()
{
    takeBits(bitCount_ & 7);
    needBits(32);
    uint32_t length = takeBits(16);
    uint32_t check = takeBits(16);
    if (overran()) return truncated();
    if ((length ^ 0xFFFF) != check) return CodecResult::InvalidData;

    // Whole bytes still in the bit buffer come first, then the input buffer.
    while (length > 0 && bitCount_ >= 8) {
        if (outPos_ >= end_ && !flushChunk()) return sinkError_;
        base_[outPos_++] = uint8_t(takeBits(8));
        --length;
        if (overran()) return truncated();
    }
    // Bits above the count mirror input bytes that are now copied directly.
    bitBuf_ = lowBits(bitBuf_, bitCount_);
    while (length > 0) {
        if (outPos_ >= end_ && !flushChunk()) return sinkError_;
        if (inNext_ == inEnd_) {
            topUp();
            if (inNext_ == inEnd_) return truncated();
        }
        size_t n = std::min<size_t>({length, inEnd_ - inNext_, end_ - outPos_});
        std::memcpy(base_ + outPos_, in_.data() + inNext_, n);
        outPos_ += n;
        inNext_ += n;
        length -= uint32_t(n);
    }
    return CodecResult::Ok;
}

CodecResult Inflater::dynamicTables()
{
    needBits(14);
    unsigned litCount = takeBits(5) + 257;
    unsigned distCount = takeBits(5) + 1;
    unsigned codeLengthCount = takeBits(4) + 4;
    if (overran()) return truncated();
    if (litCount > 286 || distCount > 30) return CodecResult::InvalidData;

    uint8_t codeLengths[19] = {};
    for (unsigned i = 0; i < codeLengthCount; ++i) {
        needBits(3);
        codeLengths[kCodeLengthOrder[i]] = uint8_t(takeBits(3));
    }
    if (overran()) return truncated();
    uint32_t codeTable[128];
    if (!buildInflateTable(codeLengths, 19, 2, codeTable)) return CodecResult::InvalidData;

    uint8_t lengths[286 + 30];
    const unsigned total = litCount + distCount;
    unsigned n = 0;
    while (n < total) {
        needBits(14);  // a 7-bit code and up to 7 extra bits
        uint32_t e = codeTable[lowBits(bitBuf_, 7)];
        if (e & kBad) return CodecResult::InvalidData;
        takeBits(e & 0xFF);
        unsigned symbol = e >> 16;
        unsigned repeat;
        uint8_t value = 0;
        if (symbol < 16) {
            lengths[n++] = uint8_t(symbol);
            if (overran()) return truncated();
            continue;
        }
        if (symbol == 16) {
            if (n == 0) return CodecResult::InvalidData;
            value = lengths[n - 1];
            repeat = 3 + takeBits(2);
        } else if (symbol == 17) {
            repeat = 3 + takeBits(3);
        } else {
            repeat = 11 + takeBits(7);
        }
        if (overran()) return truncated();
        if (n + repeat > total) return CodecResult::InvalidData;
        std::memset(lengths + n, value, repeat);
        n += repeat;
    }
    if (lengths[256] == 0) return CodecResult::InvalidData;  // no end-of-block code
    if (!buildInflateTable(lengths, litCount, 0, tables_.data())) return CodecResult::InvalidData;
    if (!buildInflateTable(lengths + litCount, distCount, 1, tables_.data() + kLitTableSize))
        return CodecResult::InvalidData;
    curTables_ = tables_.data();
    return CodecResult::Ok;
}

CodecResult Inflater::huffmanBlock()
{
    const uint32_t* lit = curTables_;
    const uint32_t* dist = curTables_ + kLitTableSize;
    for (;;) {
        if (inEnd_ - inNext_ < kFastInput) topUp();
        if (outPos_ + kMaxMatch > end_ && !flushChunk()) return sinkError_;
        uint8_t* const outBase = base_;  // a flush may move the output
        uint8_t* const outLimit = base_ + end_;

        Symbol s = Symbol::More;
        if (inEnd_ - inNext_ >= kFastInput) {
            FastState st{bitBuf_, bitCount_, in_.data() + inNext_, outBase + outPos_};
            const uint8_t* inEnd = in_.data() + inEnd_;
#if defined(__GNUC__) && defined(__x86_64__)
            if (bmi2_)
                s = fastLoopBmi2(st, inEnd, outLimit, outBase, lit);
            else
#endif
                s = fastLoopPlain(st, inEnd, outLimit, outBase, lit);
            bitBuf_ = st.bits;
            bitCount_ = st.count;
            inNext_ = size_t(st.next - in_.data());
            outPos_ = size_t(st.out - outBase);
            if (s == Symbol::EndOfBlock) return CodecResult::Ok;
            if (s == Symbol::Bad) return CodecResult::InvalidData;
            if (outBase + outPos_ > outLimit - kMaxMatch || inEnd_ - inNext_ >= kFastInput) continue;
        }

        // Near the end of the input: one symbol with byte-wise refills.
        if (!needBits(48)) return truncated();
        uint8_t* out = outBase + outPos_;
        s = decodeSymbol(bitBuf_, bitCount_, out, outBase, lit, dist);
        outPos_ = size_t(out - outBase);
        if (overran()) return truncated();
        if (s == Symbol::EndOfBlock) return CodecResult::Ok;
        if (s == Symbol::Bad) return CodecResult::InvalidData;
    }
}

}  // namespace torvik
