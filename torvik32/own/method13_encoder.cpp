#include "own/method13_encoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace torvik {

using namespace m13;

// ---- Token stores --------------------------------------------------------

bool MemoryTokenStore::append(const uint8_t* data, size_t n)
{
    data_.insert(data_.end(), data, data + n);
    return true;
}

bool MemoryTokenStore::rewind()
{
    readPos_ = 0;
    return true;
}

size_t MemoryTokenStore::read(uint8_t* dst, size_t max)
{
    size_t n = std::min(max, data_.size() - readPos_);
    if (n) std::memcpy(dst, data_.data() + readPos_, n);
    readPos_ += n;
    return n;
}

namespace m13 {

// ---- Huffman code lengths ---------------------------------------------------

void buildCodeLengths(std::span<const uint32_t> freq, std::span<uint8_t> lengths, int maxLength)
{
    std::fill(lengths.begin(), lengths.end(), uint8_t{0});
    std::vector<uint64_t> f(freq.begin(), freq.end());
    std::vector<int> syms;
    for (size_t s = 0; s < f.size(); ++s)
        if (f[s]) syms.push_back(static_cast<int>(s));
    if (syms.empty()) return;
    if (syms.size() == 1) {  // a lone symbol still needs a code to be sent
        lengths[static_cast<size_t>(syms[0])] = 1;
        return;
    }
    const size_t n = syms.size();
    std::vector<uint64_t> weight(2 * n - 1);
    std::vector<size_t> parent(2 * n - 1);
    std::vector<uint8_t> depth(2 * n - 1);
    for (;;) {
        // leaves in order of frequency (a merge sort keeps ties in symbol order)
        std::stable_sort(syms.begin(), syms.end(), [&](int a, int b) { return f[a] < f[b]; });
        for (size_t i = 0; i < n; ++i) weight[i] = f[static_cast<size_t>(syms[i])];
        // join the two least frequent nodes; the joined ones queue up in order
        size_t leaf = 0, inner = n, next = n;
        auto pick = [&] { return (leaf < n && (inner >= next || weight[leaf] <= weight[inner])) ? leaf++ : inner++; };
        while (next < 2 * n - 1) {
            size_t a = pick(), b = pick();
            weight[next] = weight[a] + weight[b];
            parent[a] = parent[b] = next;
            ++next;
        }
        depth[2 * n - 2] = 0;
        int deepest = 0;
        for (size_t k = 2 * n - 2; k-- > 0;) {
            depth[k] = static_cast<uint8_t>(std::min(255, depth[parent[k]] + 1));
            if (k < n) deepest = std::max<int>(deepest, depth[k]);
        }
        if (deepest <= maxLength) {
            for (size_t i = 0; i < n; ++i) lengths[static_cast<size_t>(syms[i])] = depth[i];
            return;
        }
        // too deep for the length code: flatten the frequencies and build again
        for (int s : syms) f[static_cast<size_t>(s)] = (f[static_cast<size_t>(s)] + 1) / 2;
    }
}

void encodeLengths(std::span<const uint8_t> lengths, int* prev, std::vector<LengthSymbol>* out)
{
    size_t i = 0;
    while (i < lengths.size()) {
        int v = lengths[i];
        if (v == *prev) {
            size_t run = 1;
            while (i + run < lengths.size() && lengths[i + run] == v && run < 74) ++run;
            if (run >= 11) {
                out->push_back({kLenRepeat11, 6, static_cast<uint8_t>(run - 11)});
            } else if (run >= 3) {
                out->push_back({kLenRepeat3, 3, static_cast<uint8_t>(run - 3)});
            } else {
                out->push_back({kLenRepeat1, 1, static_cast<uint8_t>(run - 1)});
            }
            i += run;
            continue;
        }
        if (v == *prev + 1) {
            out->push_back({kLenPlusOne, 0, 0});
        } else if (v == *prev - 1) {
            out->push_back({kLenMinusOne, 0, 0});
        } else if (v == 0) {
            out->push_back({kLenUnused, 0, 0});
        } else {
            out->push_back({static_cast<uint8_t>(v - 1), 0, 0});
        }
        *prev = v;
        ++i;
    }
}

bool looksLikeText(std::span<const uint8_t> window)
{
    std::span<const uint8_t> sample =
        window.size() > 2048 ? window.subspan(1024, 1024) : window.first(std::min<size_t>(window.size(), 1024));
    size_t odd = 0;
    bool lineEnd = false;
    for (uint8_t c : sample) {
        if (c >= 0x80 || (c >= 1 && c <= 7)) ++odd;
        if (c == '\r' || c == '\n') lineEnd = true;
    }
    return odd * 8 < sample.size() && lineEnd;
}

}  // namespace m13

// ---- Working storage -----------------------------------------------------------

namespace {

constexpr uint32_t kWindow = 65536;  // circular; positions are taken modulo its size
constexpr uint32_t kMask = kWindow - 1;
constexpr uint32_t kGroupHashBits = 16;
constexpr uint32_t kLongHashBits = 15;
constexpr uint32_t kMirror = 32;  // the first bytes of the window again behind its end
constexpr uint32_t kLookBack = 32767;      // the lower bound trails the current position by this
constexpr uint32_t kReach = kLookBack + 1;  // per-position tables: every position at or above the bound has its own slot
constexpr uint32_t kReachMask = kReach - 1;
constexpr uint32_t kLongestMatch = 32767;
constexpr uint32_t kCandidateBudget = 1024;
constexpr size_t kSpillThreshold = 32754;
constexpr size_t kTokenBuffer = 32760 + 40;  // a group of 8 tokens may pass the threshold
constexpr size_t kInputChunk = 65536;
constexpr size_t kTextSample = 2049;         // enough to tell whether more than 2,048 bytes came

}  // namespace

// The match finder walks the occurrences of the match's first group (its
// three bytes) from the newest back, at most kCandidateBudget steps per match.
// It finds the same candidates without that walk: beside the group chain it
// keeps chains of positions whose first 4 and 8 bytes hash alike, and a
// candidate that can extend a match of length L shares L + 1 bytes with it,
// so it is on such a chain (see findLonger). The rank of a position
// (occurrences of its group so far) gives the steps the group chain would
// have taken to get there; the steps only grow from one occurrence to an
// older one, so the first occurrence beyond the budget ends the search.
struct Method13Encoder::Work {
    static constexpr int kLevels = 2;
    static constexpr uint32_t kLevelBytes[kLevels] = {4, 8};  // the first is 4: see findFourth
    alignas(8) uint8_t window[kWindow + kMirror];
    uint8_t input[kInputChunk];  // source bytes as read
    uint64_t groupHead[1u << kGroupHashBits];  // key << 32 | newest position per hash (0: none)
    uint32_t groupPrev[kReach];  // the previous position with the same hash (0: none)
    uint16_t rank[kReach];       // occurrences of the group before this one, mod 2^16
    uint32_t longHead[kLevels][1u << kLongHashBits];  // newest position per hash of 4, 8 bytes
    uint32_t longPrev[kLevels][kReach];  // the previous position with the same hash (0: none)
    // Positions enter a level's chain only when a walk needs it, all that
    // have come since in one pass; the last position entered per level.
    uint32_t entered[kLevels] = {};

    // match state
    uint32_t pending = 0;
    bool matching = false;
    uint32_t start = 0, cand = 0, prevCand = 0, length = 0, budget = 0;
    uint32_t lowerBound = 1;

    // tokens: groups of a flag byte (bit set: match) and 8 tokens; a literal is
    // its byte, a match its length - 3 and distance - 1 as two 16-bit numbers
    uint8_t tokens[kTokenBuffer];
    size_t fill = 0, flagAt = 0;
    int flagBit = 8;
    uint64_t tokenCount = 0;

    uint32_t freq[2][kLitSymbols];
    uint32_t distFreq[kMaxDistSymbols];
    uint64_t extraBits = 0;  // extra bits of lengths and distances, the same under every table choice
    bool afterMatch = false;
    std::vector<uint8_t> head2k;  // the first bytes, for the text test

    void reset()
    {
        // the per-position tables are written for a position before anything reads them
        std::memset(groupHead, 0, sizeof groupHead);
        std::memset(longHead, 0, sizeof longHead);
        for (uint32_t& e : entered) e = 0;
        recent = 0;
        pending = 0;
        matching = false;
        lowerBound = 1;
        fill = 0;
        flagBit = 8;
        tokenCount = 0;
        std::memset(freq, 0, sizeof freq);
        std::memset(distFreq, 0, sizeof distFreq);
        extraBits = 0;
        afterMatch = false;
        head2k.clear();
    }

    uint8_t at(uint32_t p) const { return window[p & kMask]; }

    // True when the bytes from offset `from` up to `to` (exclusive) after
    // positions a and b agree; compared a word at a time (the mirror covers
    // a word read across the end of the window; bytes past `to` are masked
    // off, the lowest byte of a word being the first).
    bool sameBytes(uint32_t a, uint32_t b, uint32_t from, uint32_t to) const
    {
        const uint32_t ia = (a + from) & kMask, ib = (b + from) & kMask, n = to - from;
        if (ia + n <= kWindow && ib + n <= kWindow) {  // neither wraps: straight through
            const uint8_t* pa = window + ia;
            const uint8_t* pb = window + ib;
            uint32_t k = 0;
            uint64_t x, y;
            for (; k + 8 <= n; k += 8) {
                std::memcpy(&x, pa + k, 8);
                std::memcpy(&y, pb + k, 8);
                if (x != y) return false;
            }
            if (k == n) return true;
            std::memcpy(&x, pa + k, 8);
            std::memcpy(&y, pb + k, 8);
            return ((x ^ y) << (64 - 8 * (n - k))) == 0;
        }
        uint32_t k = from;
        for (; k + 8 <= to; k += 8)
            if (load64(a + k) != load64(b + k)) return false;
        return k == to || ((load64(a + k) ^ load64(b + k)) << (64 - 8 * (to - k))) == 0;
    }

    // the last 8 bytes taken in, the newest in the top byte (the group is
    // read from here: a load from the window just after the store of its
    // last byte would stall)
    uint64_t recent = 0;

    void put(uint32_t p, uint8_t c)
    {
        window[p & kMask] = c;
        if ((p & kMask) < kMirror) window[kWindow + (p & kMask)] = c;
        recent = recent >> 8 | uint64_t(c) << 56;
    }
    uint64_t load64(uint32_t p) const
    {
        uint64_t v;
        std::memcpy(&v, window + (p & kMask), 8);
        return v;
    }

    // Records the group at position i, the last three bytes taken in;
    // returns the newest earlier occurrence at or above the lower bound (0: none).
    static uint32_t groupHash(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kGroupHashBits); }
    // Asks for the head of a group that comes a few bytes later, so that
    // record finds it in the cache.
    void prefetchGroup(const uint8_t* bytes) const
    {
        const uint32_t key = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16;
        __builtin_prefetch(&groupHead[groupHash(key)]);
    }

    uint32_t record(uint32_t i)
    {
        const uint32_t key = uint32_t(recent >> 40);
        const uint32_t h = groupHash(key);
        const uint64_t e = groupHead[h];
        groupHead[h] = uint64_t(key) << 32 | i;
        uint32_t n = uint32_t(e);
        groupPrev[i & kReachMask] = n;
        uint32_t b = 0;
        if (n != 0 && (e >> 32) == key) {
            b = n >= lowerBound ? n : 0;
        } else {
            // older positions of the same hash, until the group or the bound
            while (n >= lowerBound) {
                if ((uint32_t(load64(n)) & 0xffffff) == key) {
                    b = n;
                    break;
                }
                n = groupPrev[n & kReachMask];
            }
        }
        rank[i & kReachMask] = uint16_t(b ? rank[b & kReachMask] + 1 : 0);
        return b;
    }

    template <int level>
    uint32_t longHash(uint32_t j) const
    {
        uint64_t v = load64(j);
        if constexpr (level == 0) v &= 0xffffffffu;
        return uint32_t((v * 0x9E3779B97F4A7C15ull) >> (64 - kLongHashBits));
    }

    // Enters the positions whose bytes of the level have all come (p being
    // the newest) into its chain; those below the bound are never walked to.
    template <int level>
    void enter(uint32_t p)
    {
        const uint32_t last = p + 1 - kLevelBytes[level];
        uint32_t j = std::max(entered[level] + 1, lowerBound);
        uint32_t* const head = longHead[level];
        uint32_t* const prev = longPrev[level];
        for (; j <= last; ++j) {
            const uint32_t h = longHash<level>(j);
            prev[j & kReachMask] = head[h];
            head[h] = j;
        }
        entered[level] = last;
    }

    // Whether n, below cand, is an occurrence of the match's group that can
    // take the place of cand: 1 when it goes on with the next byte, -1 when
    // the group chain would have given up before reaching it, else 0.
    int tryCandidate(uint32_t n, uint32_t group, uint32_t candRank, uint32_t L) const
    {
        if ((uint32_t(load64(n)) & 0xffffff) != group) return 0;
        const uint32_t steps = uint16_t(candRank - rank[n & kReachMask]);
        if (steps > budget) return -1;
        return at(n + L) == at(start + L) && sameBytes(n, start, 3, L) ? 1 : 0;
    }

    uint32_t take(uint32_t n, uint32_t candRank)
    {
        budget -= uint16_t(candRank - rank[n & kReachMask]);
        return n;
    }

    // The newest position n below cand (and at or above the bound) that
    // shares length + 1 bytes with start, or 0. Every such n is on two
    // chains: that of its first bytes, which cand is on too, and that of
    // its last bytes (ending with c), which start is on. Each chain alone
    // gives the answer; both are walked in step and the first to get there
    // ends the search (one is often much shorter: a common start or a
    // common ending).
    template <int prefixLevel, int suffixLevel>
    uint32_t findLonger(uint32_t p)
    {
        enter<prefixLevel>(p);
        if constexpr (suffixLevel != prefixLevel) enter<suffixLevel>(p);
        const uint32_t L = length;
        const uint32_t group = uint32_t(load64(start)) & 0xffffff;
        const uint32_t candRank = rank[cand & kReachMask];
        const uint32_t* const prefixChain = longPrev[prefixLevel];
        const uint32_t* const suffixChain = longPrev[suffixLevel];
        const uint32_t o = L + 1 - kLevelBytes[suffixLevel];
        const uint32_t limit = lowerBound + o;
        uint32_t a = cand, m = start + o;
        for (;;) {
            a = prefixChain[a & kReachMask];
            if (a < lowerBound) return 0;
            int r = tryCandidate(a, group, candRank, L);
            if (r) return r > 0 ? take(a, candRank) : 0;
            m = suffixChain[m & kReachMask];
            if (m < limit) return 0;
            if (m - o < cand) {
                r = tryCandidate(m - o, group, candRank, L);
                if (r) return r > 0 ? take(m - o, candRank) : 0;
            }
        }
    }

    // The same when cand shares only the group with start: the chain of
    // its first four bytes (the last being c) alone.
    uint32_t findFourth(uint32_t p)
    {
        enter<0>(p);
        const uint32_t group = uint32_t(load64(start)) & 0xffffff;
        const uint32_t candRank = rank[cand & kReachMask];
        for (uint32_t n = start;;) {
            n = longPrev[0][n & kReachMask];
            if (n < lowerBound) return 0;
            if (n >= cand) continue;
            const int r = tryCandidate(n, group, candRank, 3);
            if (r) return r > 0 ? take(n, candRank) : 0;
        }
    }
};

Method13Encoder::Method13Encoder() : work_(new (std::nothrow) Work()) {}  // zeroed once
Method13Encoder::~Method13Encoder() = default;

// ---- Tokens ---------------------------------------------------------------

// Storing a token and counting a literal are inlined into the input loop
// (as takeByte is) for the same reason.
[[gnu::always_inline]] inline bool Method13Encoder::putTokenBytes(const uint8_t* b, size_t n, bool isMatch)
{
    Work& w = *work_;
    if (w.flagBit == 8) {
        if (w.fill > kSpillThreshold) {
            if (!spill_->append(w.tokens, w.fill)) spillFailed_ = true;
            spilled_ = true;
            w.fill = 0;
        }
        w.flagAt = w.fill;
        w.tokens[w.fill++] = 0;
        w.flagBit = 0;
    }
    if (isMatch) w.tokens[w.flagAt] |= static_cast<uint8_t>(1u << w.flagBit);
    ++w.flagBit;
    if (n == 4) std::memcpy(w.tokens + w.fill, b, 4);  // a match (a literal otherwise): fixed sizes copy inline
    else w.tokens[w.fill] = b[0];
    w.fill += n;
    ++w.tokenCount;
    return true;
}

[[gnu::always_inline]] inline void Method13Encoder::putLiteral(uint8_t c)
{
    Work& w = *work_;
    ++w.freq[w.afterMatch][c];
    w.afterMatch = false;
    putTokenBytes(&c, 1, false);
}

void Method13Encoder::putMatch(uint32_t length, uint32_t distance)
{
    Work& w = *work_;
    int lenSym;
    if (length <= 64) {
        lenSym = static_cast<int>(length) + 253;
    } else if (length < 65 + 1024) {
        lenSym = kLongLen10;
        w.extraBits += 10;
    } else {
        lenSym = kLongLen15;
        w.extraBits += 15;
    }
    ++w.freq[w.afterMatch][lenSym];
    DistanceCode d = distanceCode(distance);
    ++w.distFreq[d.symbol];
    w.extraBits += static_cast<uint64_t>(d.extraBits);
    w.afterMatch = true;
    uint8_t b[4] = {static_cast<uint8_t>(length - 3), static_cast<uint8_t>((length - 3) >> 8),
                    static_cast<uint8_t>(distance - 1), static_cast<uint8_t>((distance - 1) >> 8)};
    putTokenBytes(b, 4, true);
}

// ---- Match finder -----------------------------------------------------------

void Method13Encoder::endMatch(uint32_t p)
{
    Work& w = *work_;
    uint32_t distance = w.start - w.cand;
    w.matching = false;
    // a far match that only won by its last byte over a much nearer one: take the nearer
    if (distance >= 2048 && w.length >= 4 && w.prevCand != 0 && distance / 32 > p - w.prevCand) {
        putMatch(w.length - 1, w.start - w.prevCand);
        w.pending = 1;
    } else {
        putMatch(w.length, distance);
        w.pending = 0;
    }
}

// Takes in the byte at position p (counted from 1). Inlined into the loop of
// tokenize: a call per byte came to about 3% of the instructions.
[[gnu::always_inline]] inline void Method13Encoder::takeByte(uint32_t p, uint8_t c)
{
    Work& w = *work_;
    w.put(p, c);
    if (p > kLookBack) w.lowerBound = p - kLookBack;
    if (p < 3) {
        ++w.pending;
        return;
    }
    const uint32_t i = p - 2;
    const uint32_t b = w.record(i);
    const bool haveB = b != 0 && b >= w.lowerBound;

    if (!w.matching) {
        if (++w.pending > 2) {
            if (!haveB) {
                putLiteral(w.at(i));
                --w.pending;
            } else {
                w.matching = true;
                w.start = i;
                w.cand = b;
                w.prevCand = 0;
                w.length = 3;
                w.budget = kCandidateBudget;
                w.pending = 0;
            }
        }
        return;
    }

    if (haveB && w.length < kLongestMatch) {
        if (w.at(w.cand + w.length) == c) {
            w.prevCand = w.cand;
            ++w.length;
            return;
        }
        // an older occurrence of the match's first group that goes on with c
        const uint32_t L = w.length;
        uint32_t n;
        if (L >= 8) n = w.findLonger<1, 1>(p);
        else if (L == 7) n = w.findLonger<0, 1>(p);
        else if (L >= 4) n = w.findLonger<0, 0>(p);
        else n = w.findFourth(p);
        if (n != 0) {
            w.prevCand = w.cand;
            w.cand = n;
            ++w.length;
            return;
        }
    }
    endMatch(p);
    ++w.pending;  // the byte that ended the match
}

CodecResult Method13Encoder::tokenize(ByteSource& in)
{
    Work& w = *work_;
    uint8_t* const chunk = w.input;
    uint32_t p = 0;
    for (;;) {
        size_t n = in.read(chunk, kInputChunk);
        if (n == 0) break;
        if (w.head2k.size() < kTextSample) {
            size_t take = std::min(n, kTextSample - w.head2k.size());
            w.head2k.insert(w.head2k.end(), chunk, chunk + take);
        }
        if (n > std::numeric_limits<uint32_t>::max() - 1 - p) return CodecResult::InvalidData;  // too long for the format
        constexpr size_t kAhead = 8;  // bytes between a prefetch and its use
        size_t k = 0;
        for (; k + kAhead + 1 <= n; ++k) {
            w.prefetchGroup(chunk + k + kAhead - 2);
            takeByte(++p, chunk[k]);
        }
        for (; k < n; ++k) takeByte(++p, chunk[k]);
        if (spillFailed_) return CodecResult::WriteError;
    }
    if (in.failed()) return CodecResult::ReadError;
    inputLength_ = p;
    // the end: a running match is coded, the bytes still pending become literals
    if (w.matching) {
        endMatch(p + 1);
        if (w.pending) putLiteral(w.at(p));
    } else {
        for (uint32_t k = w.pending; k > 0; --k) putLiteral(w.at(p + 1 - k));
    }
    w.pending = 0;
    ++w.freq[w.afterMatch][kEndSymbol];
    isText_ = looksLikeText(w.head2k);
    return spillFailed_ ? CodecResult::WriteError : CodecResult::Ok;
}

// ---- Stream output ------------------------------------------------------------

namespace {

class BitWriter {
public:
    explicit BitWriter(ByteSink& sink) : sink_(sink), buf_(kBuf + 8) {}
    // value < 2^n, n <= 31 (the longest code)
    void put(uint32_t value, int n)
    {
        acc_ |= static_cast<uint64_t>(value) << count_;
        count_ += n;
        bits_ += static_cast<uint64_t>(n);
        if (count_ >= 32) {  // four whole bytes, lowest first
            const uint32_t word = static_cast<uint32_t>(acc_);
            const uint8_t b[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                  static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
            std::memcpy(buf_.data() + fill_, b, 4);
            fill_ += 4;
            acc_ >>= 32;
            count_ -= 32;
            if (fill_ >= kBuf) flushBuffer();
        }
    }
    // Before any bits.
    void putByte(uint8_t b)
    {
        buf_[fill_++] = b;
    }
    // Zero bits up to a 32-bit boundary of the bit stream, then everything out.
    bool finish()
    {
        int pad = static_cast<int>((32 - bits_ % 32) % 32);
        while (pad > 0) {
            int n = std::min(pad, 16);
            put(0, n);
            pad -= n;
        }
        flushBuffer();
        return ok_;
    }
    bool ok() const { return ok_; }
    uint64_t bits() const { return bits_; }

private:
    static constexpr size_t kBuf = 65536;
    void flushBuffer()
    {
        if (ok_ && fill_ != 0 && !sink_.write(buf_.data(), fill_)) ok_ = false;
        fill_ = 0;
    }
    ByteSink& sink_;
    std::vector<uint8_t> buf_;
    size_t fill_ = 0;
    uint64_t acc_ = 0;
    int count_ = 0;
    uint64_t bits_ = 0;
    bool ok_ = true;
};

struct Code {
    uint32_t bits = 0;  // reversed, ready to send
    uint8_t length = 0;
};

void makeCodes(std::span<const uint8_t> lengths, std::span<Code> codes)
{
    std::vector<uint32_t> values(lengths.size());
    canonicalCodes(lengths, values);
    for (size_t s = 0; s < lengths.size(); ++s)
        codes[s] = {reverseBits(values[s], lengths[s]), lengths[s]};
}

constexpr uint64_t kNoCost = std::numeric_limits<uint64_t>::max() / 4;

uint64_t tableCost(std::span<const uint32_t> freq, std::span<const uint8_t> lengths)
{
    uint64_t cost = 0;
    for (size_t s = 0; s < freq.size(); ++s) {
        if (!freq[s]) continue;
        if (s >= lengths.size() || lengths[s] == 0) return kNoCost;
        cost += static_cast<uint64_t>(freq[s]) * lengths[s];
    }
    return cost;
}

// Reads tokens back, from the token store and then from the buffer.
class TokenReader {
public:
    TokenReader(TokenStore* store, uint8_t* buf, size_t fill) : store_(store), buf_(buf), end_(fill)
    {
        if (store_) {
            store_->rewind();
            end_ = 0;
        }
    }
    bool byte(uint8_t* out)
    {
        if (next_ == end_) {
            if (!store_) return false;
            end_ = store_->read(buf_, kTokenBuffer);
            next_ = 0;
            if (end_ == 0) return false;
        }
        *out = buf_[next_++];
        return true;
    }

private:
    TokenStore* store_;
    uint8_t* buf_;
    size_t next_ = 0, end_;
};

}  // namespace

CodecResult Method13Encoder::writeStream(ByteSink& out)
{
    Work& w = *work_;
    // code lengths under each choice
    uint8_t len1[kLitSymbols], len2[kLitSymbols], lenShared[kLitSymbols], lenDist[kMaxDistSymbols];
    buildCodeLengths(w.freq[0], len1);
    buildCodeLengths(w.freq[1], len2);
    uint32_t both[kLitSymbols];
    for (int s = 0; s < kLitSymbols; ++s) both[s] = w.freq[0][s] + w.freq[1][s];
    buildCodeLengths(both, lenShared);
    buildCodeLengths(w.distFreq, lenDist);
    size_t distCount = kMinDistSymbols;
    for (size_t k = 0; k < kMaxDistSymbols; ++k)
        if (w.distFreq[k]) distCount = std::max(distCount, k + 1);

    const uint64_t distCost = tableCost(w.distFreq, lenDist) + w.extraBits;
    const uint64_t costTwo = tableCost(w.freq[0], len1) + tableCost(w.freq[1], len2) + distCost;
    const uint64_t costShared = tableCost(both, lenShared) + distCost;
    int set = 0;
    if (inputLength_ <= 1023) {
        int candidate = isText_ ? 5 : 4;
        const PredefinedSet& p = predefinedSet(candidate);
        uint64_t costSet = tableCost(w.freq[0], p.first) + tableCost(w.freq[1], p.second) +
                           tableCost(w.distFreq, p.distance) + w.extraBits;
        // the set saves sending two literal tables (about 2 x 321 x 4 bits) or one
        if (costSet < kNoCost && costSet <= costTwo + 2568 && costSet <= costShared + 1284) set = candidate;
    }

    std::span<const uint8_t> l1, l2, ld;
    if (set) {
        const PredefinedSet& p = predefinedSet(set);
        l1 = p.first;
        l2 = p.second;
        ld = p.distance;
        choice_ = TableChoice::Predefined;
        firstByte_ = static_cast<uint8_t>(set << 4);
    } else if (costTwo + 1284 < costShared) {
        l1 = len1;
        l2 = len2;
        ld = {lenDist, distCount};
        choice_ = TableChoice::TwoTables;
        firstByte_ = static_cast<uint8_t>(distCount - kMinDistSymbols);
    } else {
        l1 = l2 = lenShared;
        ld = {lenDist, distCount};
        choice_ = TableChoice::SharedTable;
        firstByte_ = static_cast<uint8_t>((distCount - kMinDistSymbols) | 8);
    }

    Code lit[2][kLitSymbols], dist[kMaxDistSymbols];
    makeCodes(l1, lit[0]);
    makeCodes(l2, lit[1]);
    makeCodes(ld, dist);

    BitWriter bw(out);
    bw.putByte(firstByte_);
    if (!set) {
        std::vector<LengthSymbol> syms;
        int prev = 0;
        encodeLengths(l1, &prev, &syms);
        if (choice_ == TableChoice::TwoTables) encodeLengths(l2, &prev, &syms);
        encodeLengths(ld, &prev, &syms);
        for (const LengthSymbol& s : syms) {
            bw.put(kLengthCode[s.symbol].code, kLengthCode[s.symbol].length);
            if (s.extraBits) bw.put(s.extra, s.extraBits);
        }
    }

    if (spilled_) {
        if (!spill_->append(w.tokens, w.fill)) return CodecResult::WriteError;
        w.fill = 0;
    }
    TokenReader reader(spilled_ ? spill_ : nullptr, w.tokens, w.fill);
    int table = 0;
    uint8_t flags = 0;
    for (uint64_t t = 0; t < w.tokenCount; ++t) {
        if (t % 8 == 0 && !reader.byte(&flags)) return CodecResult::ReadError;
        if (!(flags & (1u << (t % 8)))) {
            uint8_t c;
            if (!reader.byte(&c)) return CodecResult::ReadError;
            bw.put(lit[table][c].bits, lit[table][c].length);
            table = 0;
        } else {
            uint8_t b[4];
            for (uint8_t& x : b)
                if (!reader.byte(&x)) return CodecResult::ReadError;
            uint32_t length = (b[0] | (uint32_t{b[1]} << 8)) + 3;
            uint32_t distance = (b[2] | (uint32_t{b[3]} << 8)) + 1;
            if (length <= 64) {
                const Code& c = lit[table][length + 253];
                bw.put(c.bits, c.length);
            } else if (length < 65 + 1024) {
                const Code& c = lit[table][kLongLen10];
                bw.put(c.bits, c.length);
                bw.put(length - 65, 10);
            } else {
                const Code& c = lit[table][kLongLen15];
                bw.put(c.bits, c.length);
                bw.put(length - 65, 15);
            }
            DistanceCode d = distanceCode(distance);
            bw.put(dist[d.symbol].bits, dist[d.symbol].length);
            if (d.extraBits) bw.put(d.extra, d.extraBits);
            table = 1;
        }
        if (!bw.ok()) return CodecResult::WriteError;
    }
    bw.put(lit[table][kEndSymbol].bits, lit[table][kEndSymbol].length);
    if (!bw.finish()) return CodecResult::WriteError;
    outputLength_ = 1 + bw.bits() / 8;
    return CodecResult::Ok;
}

CodecResult Method13Encoder::compress(ByteSource& in, ByteSink& out, TokenStore* spill)
{
    inputLength_ = outputLength_ = 0;
    firstByte_ = 0;
    spilled_ = spillFailed_ = false;
    if (!ready()) return CodecResult::WriteError;
    MemoryTokenStore memoryStore;
    spill_ = spill ? spill : &memoryStore;
    work_->reset();
    CodecResult r = tokenize(in);
    if (r == CodecResult::Ok) r = writeStream(out);
    if (r == CodecResult::WriteError && out.aborted()) r = CodecResult::Aborted;
    spill_ = nullptr;
    return r;
}

}  // namespace torvik
