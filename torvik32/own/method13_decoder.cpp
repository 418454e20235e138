#include "own/method13_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/fast_bits.h"
#include "own/method13_tables.h"

namespace torvik {

using namespace m13;

namespace {

constexpr size_t kInputSize = 65536;
constexpr size_t kLongestMatch = 65 + 32767;
constexpr size_t kCopySlack = 48;  // bytes a match copy may write past its end
// History of kHistory bytes, room for fresh output, and a whole match beyond it.
constexpr size_t kFlushAt = kHistory + 256 * 1024;
constexpr size_t kWindowSize = kFlushAt + kLongestMatch + kCopySlack;
// Input the fast loop needs buffered ahead of its next byte.
constexpr size_t kFastInput = 32;
// A block the sink lends is used when at least a history's worth of output
// can be built in it before a longest match might not fit.
constexpr size_t kLoanMinimum = kHistory + kLongestMatch + kCopySlack;

}  // namespace

// ---- Decode tables -----------------------------------------------------

bool DecodeTable::build(std::span<const uint8_t> lengths)
{
    count.fill(0);
    fast.fill(0);
    for (uint8_t len : lengths) {
        if (len > kMaxCodeLength) return false;
        ++count[len];
    }
    count[0] = 0;
    if (kraftSum(lengths) > (uint64_t{1} << kMaxCodeLength)) return false;

    uint32_t codes[kLitSymbols];
    if (lengths.size() > kLitSymbols) return false;
    canonicalCodes(lengths, {codes, lengths.size()});
    // symbols by (length, symbol): a counting sort
    uint16_t start[kMaxCodeLength + 2] = {};
    for (int len = 1; len <= kMaxCodeLength; ++len) start[len + 1] = static_cast<uint16_t>(start[len] + count[len]);
    sorted.assign(start[kMaxCodeLength + 1], 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) sorted[start[lengths[s]]++] = static_cast<uint16_t>(s);

    for (size_t s = 0; s < lengths.size(); ++s) {
        int len = lengths[s];
        if (len == 0) continue;
        if (len <= kFastBits) {
            uint32_t entry = static_cast<uint32_t>(s) | (static_cast<uint32_t>(len) << 16);
            for (uint32_t i = reverseBits(codes[s], len); i < fast.size(); i += 1u << len) fast[i] = entry;
        } else {
            fast[reverseBits(codes[s] >> (len - kFastBits), kFastBits)] = kLong << 16;
        }
    }
    return true;
}

void DecodeTable::buildFixed()
{
    count.fill(0);
    fast.fill(0);
    sorted.clear();
    for (size_t s = 0; s < kLengthCode.size(); ++s) {
        const auto& c = kLengthCode[s];
        uint32_t entry = static_cast<uint32_t>(s) | (static_cast<uint32_t>(c.length) << 16);
        for (uint32_t i = c.code; i < fast.size(); i += 1u << c.length) fast[i] = entry;
    }
}

// ---- Bit input ---------------------------------------------------------

namespace {

struct LongCode {
    int symbol;  // -1: a pattern without a code
    int length;
};

// A code longer than the fast table's bits: the canonical walk, one bit at a
// time (codes arrive most significant bit first), over the count valid bits
// of acc. (By value, so that the fast loop's bit buffer stays in a register.)
__attribute__((noinline)) LongCode decodeLong(const DecodeTable& t, uint64_t acc, int count)
{
    int code = 0, first = 0, index = 0;
    for (int l = 1; l <= kMaxCodeLength && l <= count; ++l) {
        code |= static_cast<int>((acc >> (l - 1)) & 1);
        int n = t.count[l];
        if (code - first < n) return {t.sorted[static_cast<size_t>(index + code - first)], l};
        index += n;
        first = (first + n) << 1;
        code <<= 1;
    }
    return {-1, 0};
}

}  // namespace

// Bits least significant first. Past the end of the input zero bytes are fed
// in and counted, so that a stream which uses any of them is known to be cut.
struct Method13Decoder::Bits {
    ByteSource& src;
    uint8_t* buf;
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    uint64_t acc = 0;
    int count = 0;
    uint32_t phantom = 0;  // zero bytes fed after the end
    bool readFailed = false;

    Bits(ByteSource& s, uint8_t* b) : src(s), buf(b), next(b), end(b) {}

    bool fillInput()
    {
        if (phantom) return false;
        size_t n = src.read(buf, kInputSize);
        if (n == 0) {
            readFailed = src.failed();
            return false;
        }
        next = buf;
        end = buf + n;
        return true;
    }

    // At least 32 bits in acc afterwards.
    void refill()
    {
        if (end - next >= 8) {
            uint64_t word;
            std::memcpy(&word, next, 8);  // little-endian hosts only (x86)
            acc |= word << count;
            next += (63 - count) >> 3;
            count |= 56;
            return;
        }
        while (count <= 56) {
            if (next == end && !fillInput()) {
                ++phantom;
                count += 8;
                continue;
            }
            acc |= static_cast<uint64_t>(*next++) << count;
            count += 8;
        }
    }
    // True when the bits used so far reach into the fed zeros.
    bool overrun() const { return phantom && static_cast<int64_t>(phantom) * 8 > count; }

    uint32_t take(int n)
    {
        uint32_t v = static_cast<uint32_t>(acc & ((uint64_t{1} << n) - 1));
        acc >>= n;
        count -= n;
        return v;
    }

    // Next symbol of the table, or -1 for a bit pattern without a code.
    int decode(const DecodeTable& t)
    {
        uint32_t e = t.fast[acc & ((1u << DecodeTable::kFastBits) - 1)];
        uint32_t len = e >> 16;
        if (len - 1 < DecodeTable::kFastBits) {
            acc >>= len;
            count -= static_cast<int>(len);
            return static_cast<int>(e & 0xFFFF);
        }
        if (len == 0) return -1;
        const LongCode c = decodeLong(t, acc, count);
        acc >>= c.length;
        count -= c.length;
        return c.symbol;
    }
};

// ---- Fast decoding -----------------------------------------------------

namespace {

// Fast tables: the two literal/length tables, one 16-bit entry per kLitBits
// pattern, and the distance table, one 32-bit entry per kDistBits pattern;
// small, so that they leave most of the data cache to the history.
//
// Their size is what decides the pace on most data: with 12-bit literal
// tables and a 10-bit distance table (20 KB in all) the fast loop missed
// the 48 KB L1 on nearly twice as many reads as inflate's, and ran about 5%
// slower than with 11 and 9 bits (10 KB). Codes longer than that are rare:
// per 8 MB of the benchmark corpora a few thousand symbols leave the loop.
//
// Literal/length entries:
//   bits 0-5   bits the entry takes (for an unusual entry: its code and
//              extra bits, or 0)
//   bit 6      unusual: a length with extra bits, an end symbol, a code
//              longer than kLitBits, a pattern without a code
//   bit 7      a literal
//   bits 8-15  the literal, or the length (3 to 64); for an unusual entry
//              kExtraLength plus the bits of the code alone, or else
//              kSecondTable in the second table
// The flags are multiples of 64: subtracting a whole entry from the bit
// count leaves its low 6 bits true, and a shift by the entry takes its low
// 6 bits.
constexpr uint32_t kLiteral = 1u << 7;
constexpr uint32_t kUnusual = 1u << 6;
constexpr uint32_t kExtraLength = 1u << 15;  // 65 and more: code bits in bits 8-13
constexpr uint32_t kSecondTable = 1u << 14;  // on the other unusual entries of the second table

// Distance entries:
//   bits 0-7   bits the entry takes: the code and its extra bits
//   bits 8-13  bits of the code alone
//   bit 15     unusual: a code longer than kDistBits or none (kLongCode)
//   bits 16-31 distance base
// A distance is base + (bits & mask(taken)) >> code bits.
constexpr uint32_t kDistUnusual = 1u << 15;
constexpr uint32_t kLongCode = kDistUnusual | 1u << 13;

// The distance table looks at fewer bits: 17 symbols rarely need long codes.
// Longer codes take the canonical walk within the loop; longer literal/length
// codes leave it for the checked path.
constexpr int kLitBits = 11;
constexpr int kDistBits = 9;
constexpr size_t kLitTableSize = size_t(1) << kLitBits;

}  // namespace

// One block, so that one register reaches all three.
struct Method13Decoder::FastTables {
    uint16_t first[kLitTableSize];   // after a literal
    uint16_t second[kLitTableSize];  // after a match
    uint32_t dist[size_t(1) << kDistBits];
};

namespace {

constexpr uint32_t fastEntry(uint32_t value, uint32_t codeBits, uint32_t extraBits)
{
    return (value << 16) | (codeBits << 8) | (codeBits + extraBits);
}

void buildFastLiterals(const DecodeTable& t, uint16_t* out, uint32_t mark)
{
    for (size_t i = 0; i < kLitTableSize; ++i) {
        const uint32_t sym = t.fast[i] & 0xFFFF, len = t.fast[i] >> 16;
        uint32_t e;
        if (len == 0 || len > uint32_t(kLitBits)) e = kUnusual;
        else if (sym < 256) e = kLiteral | (sym << 8) | len;
        else if (sym < kLongLen10) e = ((sym - 253) << 8) | len;
        else if (sym == kLongLen10) e = kUnusual | kExtraLength | (len << 8) | (len + 10);
        else if (sym == kLongLen15) e = kUnusual | kExtraLength | (len << 8) | (len + 15);
        else e = kUnusual;
        if ((e & (kUnusual | kExtraLength)) == kUnusual) e |= mark;
        out[i] = uint16_t(e);
    }
}

void buildFastDistances(const DecodeTable& t, uint32_t* out)
{
    for (size_t i = 0; i < (size_t(1) << kDistBits); ++i) {
        const uint32_t sym = t.fast[i] & 0xFFFF, len = t.fast[i] >> 16;
        // (no code within these bits: a longer one may start with them)
        if (len == 0 || len > kDistBits) out[i] = kLongCode;
        else out[i] = fastEntry(distanceBase(int(sym)), len, uint32_t(distanceExtraBits(int(sym))));
    }
}

static_assert(kCopySlack >= fastbits::kCopyMatchSlack);

using fastbits::copyMatchBlocks;
using fastbits::load64;

// Base plus extra bits of a length or distance entry; saved is the bit buffer
// before the entry was taken (a code and its extra bits take at most 27 bits).
template <bool Bmi2>
inline __attribute__((always_inline)) uint32_t entryValue(uint32_t e, uint64_t saved)
{
    return (e >> 16) + (fastbits::lowBits<Bmi2>(uint32_t(saved), e) >> ((e >> 8) & 63));
}

enum class FastStop { Limit, Slow, Bad };

struct FastState {
    uint64_t bits;
    uint32_t count;
    const uint8_t* next;
    uint8_t* out;
    bool afterMatch;  // the next symbol comes from the second literal table
};

// Decodes while kFastInput bytes of input are buffered before inEnd and the
// output is below outLimit, without bounds checks on either: a turn of the
// loop refills at most twice (7 bytes each, reading 8) and writes at most
// four literals or a match that must end by lengthEnd (or is a corrupt
// stream). So the loop counts down the turns that surely fit, taking
// matches of up to 64 bytes; a longer one ends the count. Stops before a
// symbol it leaves to the slow path (an end symbol, a literal/length code
// longer than kLitBits, a pattern without a code), at a corrupt match, or at
// a limit. The bit count is true in its low 6 bits only: whole entries are
// subtracted from it.
template <bool Bmi2, bool CheckLength>
inline __attribute__((always_inline)) FastStop fastLoopBody(FastState& st, const uint8_t* inEnd, uint8_t* outLimit,
                                                            uint8_t* lengthEnd, const uint8_t* win,
                                                            const Method13Decoder::FastTables& t,
                                                            const DecodeTable& distCodes)
{
    constexpr uint64_t mask = kLitTableSize - 1;
    constexpr uint64_t distMask = (1u << kDistBits) - 1;
    uint64_t bits = st.bits;
    uint32_t count = st.count;
    const uint8_t* next = st.next;
    uint8_t* out = st.out;
    const uint8_t* const inLimit = inEnd - kFastInput;
    // turns that surely fit before the limits
    auto turns = [&] {
        return std::min(size_t(std::max<ptrdiff_t>(inLimit - next, 0)) / 14,
                        size_t(std::max<ptrdiff_t>(outLimit - out, 0)) / 64);
    };
    size_t n = turns();
    if (n == 0) return FastStop::Limit;
    FastStop stop = FastStop::Limit;
    bool afterMatch;

    // At least 56 bits counted afterwards, and all 64 bits of the buffer
    // are input: those above the count are the next ones.
    auto refill = [&] {
        bits |= load64(next) << (count & 63);
        next += 7 - ((count >> 3) & 7);
        count |= 56;
    };
    auto take = [&](uint32_t e) {
        bits >>= (e & 63);
        count -= e;
    };

    refill();
    uint32_t e = (st.afterMatch ? t.second : t.first)[bits & mask];
    for (;;) {
        if (e & kLiteral) {
            // up to four literals (kLitBits each at most) per refill
            take(e);
            *out++ = uint8_t(e >> 8);
            e = t.first[bits & mask];
            if (e & kLiteral) {
                take(e);
                *out++ = uint8_t(e >> 8);
                e = t.first[bits & mask];
                if (e & kLiteral) {
                    take(e);
                    *out++ = uint8_t(e >> 8);
                    e = t.first[bits & mask];
                    if (e & kLiteral) {
                        take(e);
                        *out++ = uint8_t(e >> 8);
                        e = t.first[bits & mask];
                    }
                }
            }
            refill();
            if (--n == 0 && (n = turns()) == 0) {
                afterMatch = false;
                break;
            }
            continue;
        }
        uint64_t saved = bits;
        uint32_t length = e >> 8;  // lengths up to 64 have no extra bits
        if (e & kUnusual) [[unlikely]] {
            if (!(e & kExtraLength)) {
                afterMatch = (e & kSecondTable) != 0;
                stop = FastStop::Slow;
                break;
            }
            length = 65 + (fastbits::lowBits<Bmi2>(uint32_t(saved), e & 63) >> ((e >> 8) & 63));
            n = 1;  // the count is over after this turn
        }
        take(e);
        e = t.dist[bits & distMask];
        uint32_t distance;
        if (e & kDistUnusual) [[unlikely]] {
            // a code longer than the table's bits, or none
            refill();
            const LongCode c = decodeLong(distCodes, bits, int(count & 63));
            if (c.symbol < 0) {
                stop = FastStop::Bad;
                break;
            }
            bits >>= c.length;
            const int extra = distanceExtraBits(c.symbol);  // at least 56 - 31 bits are left
            distance = distanceBase(c.symbol) + uint32_t(bits & ((uint64_t{1} << extra) - 1));
            bits >>= extra;
            count -= uint32_t(c.length + extra);
        } else {
            saved = bits;
            take(e);
            distance = entryValue<Bmi2>(e, saved);
        }
        if (distance > size_t(out - win) || (CheckLength && length > size_t(lengthEnd - out))) [[unlikely]] {
            stop = FastStop::Bad;
            break;
        }
        // the next entry is looked up before the refill, off its path: a
        // refill leaves 64 bits of input in the buffer, and a length and a
        // distance take at most 27 + 25 of them (a long distance code, with
        // its own refill, at most 46)
        e = t.second[bits & mask];
        refill();
        copyMatchBlocks(out, distance, length);
        out += length;
        if (--n == 0 && (n = turns()) == 0) {
            afterMatch = true;
            break;
        }
    }
    if (stop != FastStop::Bad) st.afterMatch = afterMatch;
    st.bits = bits;
    st.count = count & 63;
    st.next = next;
    st.out = out;
    return stop;
}

// CheckLength: a match may run past lengthEnd (else lengthEnd is at least a
// longest match past outLimit).
template <bool CheckLength>
FastStop fastLoopPlain(FastState& st, const uint8_t* inEnd, uint8_t* outLimit, uint8_t* lengthEnd, const uint8_t* win,
                       const Method13Decoder::FastTables& t, const DecodeTable& distCodes)
{
    return fastLoopBody<false, CheckLength>(st, inEnd, outLimit, lengthEnd, win, t, distCodes);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same loop with the variable shifts and masks of BMI2, where the
// processor has them.
template <bool CheckLength>
__attribute__((target("bmi2"))) FastStop fastLoopBmi2(FastState& st, const uint8_t* inEnd, uint8_t* outLimit,
                                                      uint8_t* lengthEnd, const uint8_t* win,
                                                      const Method13Decoder::FastTables& t,
                                                      const DecodeTable& distCodes)
{
    return fastLoopBody<true, CheckLength>(st, inEnd, outLimit, lengthEnd, win, t, distCodes);
}
#endif

}  // namespace

// ---- Decoder -----------------------------------------------------------

Method13Decoder::Method13Decoder()
    : window_(new (std::nothrow) uint8_t[kWindowSize]),
      input_(new (std::nothrow) uint8_t[kInputSize]),
      fast_(new (std::nothrow) FastTables)
{
    if (!input_ || !fast_) window_.reset();
#if defined(__GNUC__) && defined(__x86_64__)
    bmi2_ = __builtin_cpu_supports("bmi2");
#endif
    lengthCode_.buildFixed();
}

Method13Decoder::~Method13Decoder() = default;

bool Method13Decoder::flush(ByteSink& out, bool keepHistory)
{
    if (base_ != window_.get()) {
        // The lent block is full (or the stream ended): its bytes are handed
        // over as they lie, and the history moves into our window.
        if (!out.commit(pos_)) return false;
        const size_t keep = keepHistory ? std::min<size_t>(pos_, kHistory) : 0;
        std::memcpy(window_.get(), base_ + pos_ - keep, keep);
        base_ = window_.get();
        pos_ = flushed_ = keep;
        return true;
    }
    if (pos_ > flushed_ && !out.write(window_.get() + flushed_, pos_ - flushed_)) return false;
    flushed_ = pos_;
    if (keepHistory && pos_ > kHistory) {
        std::memmove(window_.get(), window_.get() + pos_ - kHistory, kHistory);
        pos_ = flushed_ = kHistory;
    }
    return true;
}

CodecResult Method13Decoder::decode(ByteSource& in, ByteSink& out, uint64_t length)
{
    pos_ = flushed_ = 0;
    base_ = window_.get();
    produced_ = 0;
    firstByte_ = 0;
    if (!ready()) return CodecResult::InvalidData;
    uint8_t first = 0;
    if (in.read(&first, 1) != 1) return in.failed() ? CodecResult::ReadError : CodecResult::InvalidData;
    firstByte_ = first;
    Bits bits(in, input_.get());
    CodecResult r = readTables(bits, first);
    if (r == CodecResult::Ok) r = run(bits, out, length);
    if (r == CodecResult::InvalidData && bits.readFailed) r = CodecResult::ReadError;
    if (r == CodecResult::WriteError && out.aborted()) r = CodecResult::Aborted;
    return r;
}

CodecResult Method13Decoder::readTables(Bits& bits, uint8_t first)
{
    int set = first >> 4;
    if (set > 5) return CodecResult::InvalidData;
    if (set != 0) {
        // built once: constant tables, shared by every decoder
        struct SetTables {
            DecodeTable t[5][3];
            SetTables()
            {
                for (int k = 0; k < 5; ++k) {
                    const PredefinedSet& p = predefinedSet(k + 1);
                    t[k][0].build(p.first);
                    t[k][1].build(p.second);
                    t[k][2].build(p.distance);
                }
            }
        };
        static const SetTables sets;
        lit_[0] = sets.t[set - 1][0];
        lit_[1] = sets.t[set - 1][1];
        dist_ = sets.t[set - 1][2];
        return CodecResult::Ok;
    }
    const bool shared = (first & 8) != 0;
    const size_t distCount = static_cast<size_t>(first & 7) + kMinDistSymbols;
    uint8_t lengths[kLitSymbols];
    int prev = 0;
    auto readLengths = [&](std::span<uint8_t> out) -> bool {
        size_t i = 0;
        while (i < out.size()) {
            bits.refill();
            int s = bits.decode(lengthCode_);
            if (s < 0 || bits.overrun()) return false;
            size_t repeat = 0;
            int value = 0;
            switch (s) {
            case kLenUnused: value = 0; break;
            case kLenPlusOne: value = prev + 1; break;
            case kLenMinusOne: value = prev - 1; break;
            case kLenRepeat1: repeat = 1 + bits.take(1); break;
            case kLenRepeat3: repeat = 3 + bits.take(3); break;
            case kLenRepeat11: repeat = 11 + bits.take(6); break;
            default: value = s + 1; break;
            }
            if (bits.overrun()) return false;
            if (repeat) {
                if (repeat > out.size() - i) return false;
                std::memset(out.data() + i, prev, repeat);
                i += repeat;
                continue;
            }
            if (value < 0 || value > kMaxCodeLength) return false;
            out[i++] = static_cast<uint8_t>(value);
            prev = value;
        }
        return true;
    };
    if (!readLengths({lengths, kLitSymbols}) || !lit_[0].build({lengths, kLitSymbols}))
        return CodecResult::InvalidData;
    if (shared) {
        lit_[1] = lit_[0];
    } else if (!readLengths({lengths, kLitSymbols}) || !lit_[1].build({lengths, kLitSymbols})) {
        return CodecResult::InvalidData;
    }
    if (!readLengths({lengths, distCount}) || !dist_.build({lengths, distCount})) return CodecResult::InvalidData;
    return CodecResult::Ok;
}

CodecResult Method13Decoder::run(Bits& bits, ByteSink& out, uint64_t length)
{
    // Output goes straight into the sink's memory when it lends a block big
    // enough, else into our window. Either is used up to flushAt, with room
    // for a longest match and the slack of its copy up to end.
    const std::span<uint8_t> loan = out.lend();
    const bool lent = loan.size() >= kLoanMinimum;
    base_ = lent ? loan.data() : window_.get();
    uint8_t* win = base_;
    size_t end = lent ? loan.size() : kWindowSize;
    size_t flushAt = end - kLongestMatch - kCopySlack;
    static_assert(kFlushAt == kWindowSize - kLongestMatch - kCopySlack);
    buildFastLiterals(lit_[0], fast_->first, 0);
    buildFastLiterals(lit_[1], fast_->second, kSecondTable);
    buildFastDistances(dist_, fast_->dist);
    bool afterMatch = false;  // the previous symbol was a match: the second table is in use
    uint64_t total = 0;  // bytes produced
    size_t pos = 0;
    auto fail = [&](CodecResult r) {
        pos_ = pos;
        produced_ = total;
        return r;
    };
    for (;;) {
        if (pos >= flushAt) {
            pos_ = pos;
            if (!flush(out, true)) return fail(CodecResult::WriteError);
            pos = pos_;
            win = base_;
            end = kWindowSize;
            flushAt = kFlushAt;
        }
        if (size_t(bits.end - bits.next) >= kFastInput) {
            uint8_t* const from = win + pos;
            uint8_t* const lengthEnd =
                length == kUnknownLength || length - total > end - pos ? win + end : from + (length - total);
            uint8_t* const outLimit = std::min(win + flushAt, lengthEnd - std::min<size_t>(4, lengthEnd - from));
            if (outLimit > from) {
                FastState st{bits.acc, uint32_t(bits.count), bits.next, from, afterMatch};
                const bool check = size_t(lengthEnd - outLimit) < kLongestMatch;
                auto loop = check ? fastLoopPlain<true> : fastLoopPlain<false>;
#if defined(__GNUC__) && defined(__x86_64__)
                if (bmi2_) loop = check ? fastLoopBmi2<true> : fastLoopBmi2<false>;
#endif
                const FastStop stop = loop(st, bits.end, outLimit, lengthEnd, win, *fast_, dist_);
                bits.acc = st.bits;
                bits.count = int(st.count);
                bits.next = st.next;
                total += uint64_t(st.out - from);
                pos = size_t(st.out - win);
                afterMatch = st.afterMatch;
                if (stop == FastStop::Bad) return fail(CodecResult::InvalidData);
                if (pos >= flushAt) continue;
            }
        }

        // One symbol with every check: near the ends of the input and of
        // the output, and for what the fast loop leaves.
        const DecodeTable* table = afterMatch ? &lit_[1] : &lit_[0];
        bits.refill();
        int sym = bits.decode(*table);
        if (sym < 0 || bits.overrun()) return fail(CodecResult::InvalidData);
        if (sym < 256) {
            if (total >= length) return fail(CodecResult::InvalidData);
            win[pos++] = static_cast<uint8_t>(sym);
            ++total;
            afterMatch = false;
            continue;
        }
        if (sym == kEndSymbol) break;
        uint32_t len;
        if (sym < kLongLen10) {
            len = static_cast<uint32_t>(sym - 253);
        } else {
            int extra = sym == kLongLen10 ? 10 : 15;
            len = 65 + bits.take(extra);
        }
        bits.refill();
        int dsym = bits.decode(dist_);
        if (dsym < 0) return fail(CodecResult::InvalidData);
        uint32_t distance = distanceBase(dsym) + bits.take(distanceExtraBits(dsym));
        if (bits.overrun()) return fail(CodecResult::InvalidData);
        if (distance > total || distance > kHistory || len > length - total) return fail(CodecResult::InvalidData);
        copyMatchBlocks(win + pos, distance, len);
        pos += len;
        total += len;
        afterMatch = true;
    }
    pos_ = pos;
    produced_ = total;
    if (!flush(out, false)) return CodecResult::WriteError;
    if (length != kUnknownLength && total != length) return CodecResult::InvalidData;
    return CodecResult::Ok;
}

}  // namespace torvik
