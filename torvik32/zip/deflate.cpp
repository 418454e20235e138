// Deflate compressor: the sliding window, the hash chains, the match search and
// the two parsing methods (fast for levels 1-3, lazy for levels 4-9). Blocks and
// trees are in deflate_trees.cpp.
#include "zip/deflate.h"

#include "zip/deflate_internal.h"

#include <algorithm>
#include <cstring>

namespace torvik {

using namespace deflate_detail;

namespace {

inline uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint16_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t updateHash(uint32_t h, uint8_t c) { return ((h << kHashShift) ^ c) & kHashMask; }

// The first kLongBytes bytes at p, as compared by the lazy match search, and
// the hashes of the first 4 and the first kLongBytes bytes.
inline uint64_t firstLong(const uint8_t* p) { return load64(p) & (~0ull >> (64 - 8 * kLongBytes)); }
inline uint32_t hash4(const uint8_t* p) { return (load32(p) * 0x9e3779b1u) >> (32 - kLongHashBits); }
inline uint32_t hashLong(const uint8_t* p)
{
    return uint32_t(((load64(p) << (64 - 8 * kLongBytes)) * 0x9e3779b97f4a7c15ull) >> (64 - kLongHashBits));
}

}  // namespace

DeflateState::DeflateState()
{
    lDesc = TreeDesc{dynLFreq, dynLCode, dynLLen, dynLDad, kLCodes, kMaxBits, kLiterals + 1,
                     kExtraLBits, kTables.lTreeLen};
    dDesc = TreeDesc{dynDFreq, dynDCode, dynDLen, dynDDad, kDCodes, kMaxBits, 0, kExtraDBits,
                     kTables.dTreeLen};
    blDesc = TreeDesc{blFreq, blCode, blLen, blDad, kBlCodes, kMaxBlBits, 0, kExtraBlBits, nullptr};
    std::memset(window, 0, sizeof window);
    std::memset(prev, 0, sizeof prev);
    std::memset(rank, 0, sizeof rank);  // a new chain's first rank reads the slot of position 0
}

// Reads until max bytes are in or the input ends. A short read means the input
// has ended; the following call then gives 0 without asking the input again.
uint32_t DeflateState::readInput(uint8_t* dst, uint32_t max)
{
    uint32_t got = 0;
    while (got < max && !inputDrained) {
        uint32_t n = in->read(dst + got, max - got);
        if (n == 0) {
            inputDrained = true;
            break;
        }
        if (n > max - got) n = max - got;  // never trust more than was asked for
        got += n;
    }
    inputSize += got;
    return got;
}

// Reads more input behind the lookahead. When the position has gone past the
// upper half, that half moves down and every stored position with it.
void DeflateState::fillWindow()
{
    uint32_t more = kWindowBytes - lookahead - strStart;
    if (strStart >= kWindowSize + kMaxDist) {
        std::memcpy(window, window + kWindowSize, kWindowSize);
        matchStart -= kWindowSize;
        strStart -= kWindowSize;
        blockStart -= kWindowSize;
        for (uint32_t n = 0; n < kHashSize; ++n) {
            uint32_t m = head[n];
            head[n] = uint16_t(m >= kWindowSize ? m - kWindowSize : 0);
        }
        for (uint32_t n = 0; n < kWindowSize; ++n) {
            uint32_t m = prev[n];
            prev[n] = uint16_t(m >= kWindowSize ? m - kWindowSize : 0);
        }
        if (level > 3) {  // the lazy method's longer chains
            for (uint16_t* t : {head4, headLong}) {
                for (uint32_t n = 0; n < kLongHashSize; ++n) {
                    uint32_t m = t[n];
                    t[n] = uint16_t(m >= kWindowSize ? m - kWindowSize : 0);
                }
            }
            for (uint16_t* t : {prev4, prevLong}) {
                for (uint32_t n = 0; n < kWindowSize; ++n) {
                    uint32_t m = t[n];
                    t[n] = uint16_t(m >= kWindowSize ? m - kWindowSize : 0);
                }
            }
        }
        more += kWindowSize;
    }
    if (eofile) return;
    uint32_t n = readInput(window + strStart + lookahead, more);
    if (n == 0) {
        eofile = true;
        // stale bytes after the end must not shape the hash of the last positions
        std::memset(window + strStart + lookahead, 0, kMinMatch - 1);
    } else {
        lookahead += n;
    }
    windowUsed = std::max(windowUsed, strStart + lookahead + kMinMatch - 1);
}

// Walks the hash chain from curMatch for the longest match at pos that is
// longer than prevLen. Sets start to the match found; the result may exceed
// the lookahead.
inline uint32_t DeflateState::longestMatch(uint32_t curMatch, uint32_t pos, uint32_t prevLen, uint32_t& start)
{
    uint32_t chainLength = params.chain;
    const uint8_t* const win = window;
    const uint8_t* const scan = win + pos;
    uint32_t bestLen = prevLen;
    const uint32_t limit = pos > kMaxDist ? pos - kMaxDist : 0;
    const uint32_t nice = params.nice;
    uint16_t scanEnd = load16(scan + bestLen - 1);  // the last two bytes a longer match must have
    const uint16_t scanStart = load16(scan);

    if (prevLen >= params.good) chainLength >>= 2;

    do {
        const uint8_t* match = win + curMatch;
        if (load16(match + bestLen - 1) != scanEnd || load16(match) != scanStart) continue;
        // The bytes compared run from index 2 to 257 at most; the window has
        // slack behind it for the 8-byte loads.
        uint32_t len = 2;
        for (;;) {
            uint64_t diff = load64(scan + len) ^ load64(match + len);
            if (diff != 0) {
                len += uint32_t(__builtin_ctzll(diff)) >> 3;
                break;
            }
            len += 8;
            if (len >= kMaxMatch) break;
        }
        if (len > kMaxMatch) len = kMaxMatch;
        if (len > bestLen) {
            start = curMatch;
            bestLen = len;
            if (len >= nice) break;
            scanEnd = load16(scan + bestLen - 1);
        }
    } while ((curMatch = prev[curMatch & kWindowMask]) > limit && --chainLength != 0);
    return bestLen;
}

// The search of the lazy method: the same candidates as longestMatch in the
// same order, with the same result, but once there is a match it walks the
// chain of positions whose first 4 (from a match of kLongBytes - 1 on, first
// kLongBytes) bytes hash like those at pos, so candidates that cannot be
// longer are not visited.
// A candidate is within the hash chain's step budget when its rank is less
// than the budget below the rank of the chain's head.
inline uint32_t DeflateState::longestMatchLazy(uint32_t hashHead, uint32_t pos, uint32_t prevLen, uint32_t& start)
{
    uint32_t chainLength = params.chain;
    const uint8_t* const win = window;
    const uint8_t* const scan = win + pos;
    uint32_t bestLen = prevLen;
    const uint32_t limit = pos > kMaxDist ? pos - kMaxDist : 0;
    const uint32_t nice = params.nice;
    if (prevLen >= params.good) chainLength >>= 2;

    auto matchLength = [&](const uint8_t* match, uint32_t len) {
        // bytes from index len up to 257; the window has slack behind it
        for (;;) {
            uint64_t diff = load64(scan + len) ^ load64(match + len);
            if (diff != 0) {
                len += uint32_t(__builtin_ctzll(diff)) >> 3;
                break;
            }
            len += 8;
            if (len >= kMaxMatch) break;
        }
        return len > kMaxMatch ? kMaxMatch : len;
    };

    uint32_t cur = hashHead;
    if (bestLen < kMinMatch) {
        // The hash chain itself, up to the first match. (A best length below
        // 2 is left as it is when there is none: to the caller it is the same.)
        const uint32_t scan3 = load32(scan) & 0xffffff;
        for (;;) {
            const uint8_t* match = win + cur;
            if ((load32(match) & 0xffffff) == scan3) {
                start = cur;
                bestLen = matchLength(match, kMinMatch);
                if (bestLen >= nice) return bestLen;
                break;
            }
            if ((cur = prev[cur & kWindowMask]) <= limit || --chainLength == 0) return bestLen;
        }
        // A match of k or more bytes is on the chain of k bytes, and no
        // position between it and pos shares as many bytes with pos; when it
        // is shorter, the positions sharing k bytes with pos are all older.
        if (bestLen >= kLongBytes) cur = prevLong[cur & kWindowMask];
        else if (bestLen == kLongBytes - 1) cur = prevLong[pos & kWindowMask];
        else cur = (bestLen >= 4 ? prev4[cur & kWindowMask] : prev4[pos & kWindowMask]);
        chainLength = params.chain;
        if (prevLen >= params.good) chainLength >>= 2;
    } else {
        cur = (bestLen >= kLongBytes - 1 ? prevLong : prev4)[pos & kWindowMask];
    }

    // rank of the hash chain's head: pos was inserted right after it
    const uint32_t topRank = uint16_t(rank[pos & kWindowMask] - 1);
    const uint32_t scan4 = load32(scan);
    const uint64_t scanLong = firstLong(scan);
    uint16_t scanEnd = load16(scan + bestLen - 1);
    // A longer match than bestLen shares bestLen + 1 bytes with pos: the
    // 4-byte chain serves best matches shorter than kLongBytes - 1, the
    // chain of kLongBytes the longer ones.
    if (bestLen < kLongBytes - 1) {
        while (cur > limit || (cur == hashHead && cur != 0)) {
            const uint8_t* match = win + cur;
            if (load32(match) == scan4) {
                if (uint16_t(topRank - rank[cur & kWindowMask]) >= chainLength) return bestLen;
                if (load16(match + bestLen - 1) == scanEnd) {
                    const uint32_t len = matchLength(match, 4);
                    if (len > bestLen) {
                        start = cur;
                        bestLen = len;
                        if (len >= nice) return bestLen;
                        scanEnd = load16(scan + bestLen - 1);
                        if (len >= kLongBytes - 1) {
                            cur = (len >= kLongBytes ? prevLong[cur & kWindowMask] : prevLong[pos & kWindowMask]);
                            goto longer;
                        }
                    }
                }
            }
            cur = prev4[cur & kWindowMask];
        }
        return bestLen;
    }
longer:
    while (cur > limit || (cur == hashHead && cur != 0)) {
        const uint8_t* match = win + cur;
        if (firstLong(match) == scanLong) {
            if (uint16_t(topRank - rank[cur & kWindowMask]) >= chainLength) return bestLen;
            if (load16(match + bestLen - 1) == scanEnd) {
                const uint32_t len = matchLength(match, kLongBytes);
                if (len > bestLen) {
                    start = cur;
                    bestLen = len;
                    if (len >= nice) return bestLen;
                    scanEnd = load16(scan + bestLen - 1);
                }
            }
        }
        cur = prevLong[cur & kWindowMask];
    }
    return bestLen;
}

// The parsing loops keep the hot positions in locals: the buffers they write
// are byte arrays, which would otherwise force every member to be re-read.
// sync() hands them to the members before a call that uses or moves them.
#define TV_PARSE_LOCALS                                                                     \
    uint32_t pos = strStart, la = lookahead, h = insH, mstart = matchStart;                 \
    uint8_t* const win = window;                                                             \
    uint16_t* const hd = head;                                                               \
    uint16_t* const pv = prev;                                                               \
    auto insert = [&](uint32_t p) {                                                          \
        h = updateHash(h, win[p + kMinMatch - 1]);                                           \
        uint32_t m = hd[h];                                                                  \
        pv[p & kWindowMask] = uint16_t(m);                                                   \
        hd[h] = uint16_t(p);                                                                 \
        return m;                                                                            \
    };                                                                                       \
    auto sync = [&] {                                                                        \
        strStart = pos;                                                                      \
        lookahead = la;                                                                      \
        insH = h;                                                                            \
        matchStart = mstart;                                                                 \
    };                                                                                       \
    auto refill = [&] {                                                                      \
        sync();                                                                              \
        while (lookahead < kMinLookahead && !eofile) fillWindow();                           \
        pos = strStart;                                                                      \
        la = lookahead;                                                                      \
        h = insH;                                                                            \
        mstart = matchStart;                                                                 \
    };                                                                                       \
    auto flush = [&] {                                                                       \
        sync();                                                                              \
        flushBlock(false);                                                                   \
        blockStart = pos;                                                                    \
        return !writeFailed;                                                                 \
    }

// Levels 1-3: take each match found at once; short matches are entered into
// the hash table position by position, longer ones are skipped over.
// Returns false when the output failed.
bool DeflateState::deflateFast()
{
    TV_PARSE_LOCALS;
    const uint32_t maxInsert = params.lazy;
    uint32_t matchLength = 0;
    while (la != 0) {
        const uint32_t hashHead = insert(pos);
        if (hashHead != 0 && pos - hashHead <= kMaxDist && pos <= kWindowBytes - kMinLookahead) {
            matchLength = longestMatch(hashHead, pos, kMinMatch - 1, mstart);
            if (matchLength > la) matchLength = la;
        }
        bool full;
        if (matchLength >= kMinMatch) {
            full = tally(pos - mstart, matchLength - kMinMatch, pos);
            la -= matchLength;
            if (matchLength <= maxInsert) {
                --matchLength;  // pos is in the table already
                do insert(++pos);
                while (--matchLength != 0);
                ++pos;
            } else {
                pos += matchLength;
                matchLength = 0;
                h = updateHash(win[pos], win[pos + 1]);
            }
        } else {
            full = tally(0, win[pos], pos);
            --la;
            ++pos;
        }
        if (full && !flush()) return false;
        if (la < kMinLookahead && !eofile) refill();
    }
    sync();
    flushBlock(true);
    return !writeFailed;
}

// Levels 4-9: a match is taken only when the match at the next position is
// not longer (lazy evaluation).
bool DeflateState::deflateLazy()
{
    TV_PARSE_LOCALS;
    // insert() and the longer chains; the rank counts the steps of the hash
    // chain. (Members by name: each is an offset from this.)
    auto insertAll = [&](uint32_t p) {
        const uint32_t m = insert(p);
        const uint32_t slot = p & kWindowMask;
        rank[slot] = uint16_t(rank[m & kWindowMask] + 1);
        const uint32_t k4 = hash4(win + p);
        const uint32_t kl = hashLong(win + p);
        prev4[slot] = head4[k4];
        head4[k4] = uint16_t(p);
        prevLong[slot] = headLong[kl];
        headLong[kl] = uint16_t(p);
        return m;
    };
    const uint32_t maxLazy = params.lazy;
    uint32_t prevMatch = 0;
    bool matchAvailable = false;
    uint32_t matchLength = kMinMatch - 1;
    while (la != 0) {
        const uint32_t hashHead = insertAll(pos);
        const uint32_t prevLen = matchLength;
        prevMatch = mstart;
        matchLength = kMinMatch - 1;

        if (hashHead != 0 && prevLen < maxLazy && pos - hashHead <= kMaxDist &&
            pos <= kWindowBytes - kMinLookahead) {
            matchLength = longestMatchLazy(hashHead, pos, prevLen, mstart);
            if (matchLength > la) matchLength = la;
            // a 3-byte match far back costs more than three literals
            if (matchLength == kMinMatch && pos - mstart > kTooFar) --matchLength;
        }
        if (prevLen >= kMinMatch && matchLength <= prevLen) {
            const bool full = tally(pos - 1 - prevMatch, prevLen - kMinMatch, pos);
            la -= prevLen - 1;
            uint32_t n = prevLen - 2;
            do insertAll(++pos);
            while (--n != 0);
            matchAvailable = false;
            matchLength = kMinMatch - 1;
            ++pos;
            if (full && !flush()) return false;
        } else if (matchAvailable) {
            if (tally(0, win[pos - 1], pos) && !flush()) return false;
            ++pos;
            --la;
        } else {
            matchAvailable = true;
            ++pos;
            --la;
        }
        if (la < kMinLookahead && !eofile) refill();
    }
    sync();
    if (matchAvailable) tally(0, win[pos - 1], pos);
    flushBlock(true);
    return !writeFailed;
}

#undef TV_PARSE_LOCALS

Deflater::Deflater() : state_(std::make_unique<DeflateState>()) {}
Deflater::~Deflater() = default;

DeflateStatus Deflater::compress(int level, uint16_t* flags, DeflateInput& in, DeflateOutput& out,
                                 DeflateOutcome* outcome)
{
    DeflateOutcome local;
    DeflateOutcome& result = outcome ? *outcome : local;
    result = DeflateOutcome{};
    if (level < 1 || level > 9) return DeflateStatus::BadLevel;
    if (flags) {
        if (level <= 2) *flags |= 4;
        else if (level >= 8) *flags |= 2;
    }

    DeflateState& s = *state_;
    s.in = &in;
    s.out = &out;
    s.level = level;
    s.params = kLevels[level];

    // block and output state
    s.initBlock();
    s.compressedBits = 0;
    s.stored = false;
    s.outPos = 0;
    s.bitBuf = 0;
    s.bitCount = 0;
    s.written = 0;
    s.writeFailed = false;

    // window and matching state; a clean window keeps the output independent
    // of the entries compressed before (bytes after the data can sway a match)
    std::memset(s.window, 0, s.windowUsed);
    std::memset(s.head, 0, sizeof s.head);
    if (level > 3) {
        std::memset(s.head4, 0, sizeof s.head4);
        std::memset(s.headLong, 0, sizeof s.headLong);
    }
    s.strStart = 0;
    s.blockStart = 0;
    s.matchStart = 0;
    s.insH = 0;
    s.inputSize = 0;
    s.inputDrained = false;
    s.eofile = false;
    s.lookahead = s.readInput(s.window, kWindowBytes);
    s.windowUsed = s.lookahead + kMinMatch - 1;
    if (s.lookahead == 0) {
        s.eofile = true;
    } else {
        while (s.lookahead < kMinLookahead && !s.eofile) s.fillWindow();
        for (uint32_t j = 0; j < kMinMatch - 1; ++j) s.insH = updateHash(s.insH, s.window[j]);
    }

    bool ok = level <= 3 ? s.deflateFast() : s.deflateLazy();
    result.stored = s.stored;
    result.compressedSize = s.written;
    result.inputSize = s.inputSize;
    s.in = nullptr;
    s.out = nullptr;
    return ok ? DeflateStatus::Ok : DeflateStatus::WriteError;
}

}  // namespace torvik
