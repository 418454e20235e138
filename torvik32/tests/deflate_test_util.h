// Helpers for the deflate tests: memory streams for the compressor, generated
// inputs of several kinds, and a small reference inflater that also reports the
// shape of each block.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zip/deflate.h"

namespace dftest {

using Bytes = std::vector<uint8_t>;

// Hands out the data in pieces of at most `chunk` bytes (0: as much as asked).
class MemoryInput final : public torvik::DeflateInput {
public:
    explicit MemoryInput(const Bytes& data, uint32_t chunk = 0) : data_(data), chunk_(chunk) {}
    uint32_t read(uint8_t* dst, uint32_t max) override
    {
        size_t n = std::min<size_t>(max, data_.size() - pos_);
        if (chunk_ && n > chunk_) n = chunk_;
        if (n) std::memcpy(dst, data_.data() + pos_, n);
        pos_ += n;
        return uint32_t(n);
    }

private:
    const Bytes& data_;
    uint32_t chunk_;
    size_t pos_ = 0;
};

class VectorOutput final : public torvik::DeflateOutput {
public:
    explicit VectorOutput(bool reposition = false, size_t failAfter = SIZE_MAX)
        : reposition_(reposition), failAfter_(failAfter) {}
    bool write(const uint8_t* src, uint32_t n) override
    {
        if (bytes.size() + n > failAfter_) return false;
        bytes.insert(bytes.end(), src, src + n);
        return true;
    }
    bool canReposition() const override { return reposition_; }
    Bytes bytes;

private:
    bool reposition_;
    size_t failAfter_;
};

struct Compressed {
    torvik::DeflateStatus status;
    torvik::DeflateOutcome outcome;
    uint16_t flags = 0;
    Bytes bytes;
};

inline Compressed compress(torvik::Deflater& d, const Bytes& data, int level, bool reposition = false,
                           uint32_t chunk = 0)
{
    Compressed c;
    MemoryInput in(data, chunk);
    VectorOutput out(reposition);
    c.status = d.compress(level, &c.flags, in, out, &c.outcome);
    c.bytes = std::move(out.bytes);
    return c;
}

inline Compressed compress(const Bytes& data, int level, bool reposition = false, uint32_t chunk = 0)
{
    torvik::Deflater d;
    return compress(d, data, level, reposition, chunk);
}

inline uint32_t crc32(const Bytes& b)
{
    uint32_t c = 0xffffffff;
    for (uint8_t x : b) {
        c ^= x;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
}

// ---- generated inputs ----

enum class Kind { Text, Binary, Runs, Random, Mixed, ShortMatches, SharedPrefixes };

inline Bytes generate(Kind kind, size_t n, uint32_t seed = 1)
{
    std::mt19937 rng(seed * 7919u + uint32_t(kind));
    auto rnd = [&](uint32_t lo, uint32_t hi) { return lo + rng() % (hi - lo + 1); };
    Bytes b;
    b.reserve(n + 64);
    switch (kind) {
    case Kind::Text: {
        std::vector<std::string> words;
        for (int i = 0; i < 2000; ++i) {
            std::string w;
            for (uint32_t k = rnd(1, 9); k > 0; --k) w += char('a' + rnd(0, 25));
            words.push_back(w);
        }
        while (b.size() < n) {
            const std::string& w = words[rnd(0, 1999) % (rnd(0, 3) == 0 ? 2000 : 200)];
            b.insert(b.end(), w.begin(), w.end());
            b.push_back(rnd(0, 9) == 0 ? '\n' : ' ');
        }
        break;
    }
    case Kind::Binary:  // records with repeats at short and long distances
        while (b.size() < n) {
            uint32_t k = rnd(1, 40);
            uint32_t what = rnd(0, 2);
            if (what == 0 || b.size() < 64) {
                for (uint32_t i = 0; i < k; ++i) b.push_back(uint8_t(rng()));
            } else {
                size_t from = b.size() - rnd(1, uint32_t(std::min<size_t>(b.size(), what == 1 ? 300 : 40000)));
                for (uint32_t i = 0; i < k; ++i) b.push_back(b[from + i]);
            }
        }
        break;
    case Kind::Runs:
        while (b.size() < n) b.insert(b.end(), rnd(1, 600), uint8_t(rng()));
        break;
    case Kind::Random:
        while (b.size() < n) b.push_back(uint8_t(rng()));
        break;
    case Kind::Mixed:
        while (b.size() < n) {
            Bytes part = generate(Kind(rnd(0, 3)), rnd(1, 20000), uint32_t(rng()));
            b.insert(b.end(), part.begin(), part.end());
        }
        break;
    case Kind::ShortMatches:  // 3-byte repeats at distances around the 4,096 boundary
        while (b.size() < n) {
            static const uint32_t dists[] = {100, 4000, 4096, 4097, 5000, 20000, 32000};
            uint32_t d = dists[rnd(0, 6)];
            if (b.size() > d)
                for (int i = 0; i < 3; ++i) b.push_back(b[b.size() - d]);
            b.push_back(uint8_t(rng()));
            b.push_back(uint8_t(rng()));
        }
        break;
    case Kind::SharedPrefixes:  // long hash chains of 3- to 6-byte matches, with longer ones deep inside
        while (b.size() < n) {
            static const char* prefixes[] = {"the", "then", "there", "theirs", "thin", "this"};
            const char* p = prefixes[rnd(0, 5)];
            b.insert(b.end(), p, p + std::strlen(p));
            if (b.size() > 5000 && rnd(0, 15) == 0) {
                size_t from = b.size() - rnd(200, uint32_t(std::min<size_t>(b.size(), 33000)));
                for (uint32_t i = 0, k = rnd(3, 20); i < k; ++i) b.push_back(b[from + i]);
            } else {
                for (uint32_t i = 0, k = rnd(0, 3); i < k; ++i) b.push_back(uint8_t('a' + rnd(0, 3)));
            }
        }
        break;
    }
    b.resize(n);
    return b;
}

inline const char* kindName(Kind k)
{
    static const char* names[] = {"text", "binary", "runs", "random", "mixed", "shortmatches", "sharedprefixes"};
    return names[int(k)];
}

// Ends of input placed where the compressor must neither read stale bytes nor
// look past its window: the last three bytes occur twice earlier, once followed
// by what a stale window would hold there and once by zeros.
inline Bytes staleTailCase(size_t n, size_t staleFrom, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = uint8_t('a' + rng() % 16);
    std::memcpy(&b[n - 3], "KLM", 3);
    uint8_t stale0 = n >= staleFrom ? b[n - staleFrom] : 0;
    uint8_t stale1 = n >= staleFrom ? b[n - staleFrom + 1] : 0;
    const uint8_t far[5] = {'K', 'L', 'M', stale0, stale1};
    std::memcpy(&b[n - 3003], far, 5);
    std::memcpy(&b[n - 1003], "KLM\0\0", 5);
    return b;
}

// ---- reference inflater ----

struct BlockInfo {
    int type;          // 0 stored, 1 fixed, 2 dynamic
    uint32_t symbols;  // literals and matches, without the end code
};

class Inflater {
public:
    // Decodes a whole raw deflate stream; false on any fault. Every byte of the
    // input must be used (up to the padding of the last byte).
    bool run(const Bytes& in, Bytes& out, std::vector<BlockInfo>* blocks = nullptr)
    {
        in_ = &in;
        pos_ = 0;
        bitBuf_ = 0;
        bitCnt_ = 0;
        out.clear();
        bool last = false;
        while (!last) {
            if (!need(3)) return false;
            last = bits(1);
            int type = int(bits(2));
            BlockInfo info{type, 0};
            bool ok = type == 0 ? stored(out) : type == 1 ? fixed(out, info) : type == 2 ? dynamic(out, info) : false;
            if (!ok) return false;
            if (blocks) blocks->push_back(info);
        }
        return pos_ == in.size();
    }

private:
    struct Huffman {
        uint16_t count[16];
        uint16_t symbol[320];
    };

    bool need(int n)
    {
        while (bitCnt_ < n) {
            if (pos_ >= in_->size()) return false;
            bitBuf_ |= uint32_t((*in_)[pos_++]) << bitCnt_;
            bitCnt_ += 8;
        }
        return true;
    }
    uint32_t bits(int n)
    {
        uint32_t v = bitBuf_ & ((1u << n) - 1);
        bitBuf_ >>= n;
        bitCnt_ -= n;
        return v;
    }
    bool stored(Bytes& out)
    {
        bitBuf_ = 0;
        bitCnt_ = 0;
        if (pos_ + 4 > in_->size()) return false;
        uint32_t len = (*in_)[pos_] | ((*in_)[pos_ + 1] << 8);
        uint32_t nlen = (*in_)[pos_ + 2] | ((*in_)[pos_ + 3] << 8);
        pos_ += 4;
        if (len != (~nlen & 0xffff) || pos_ + len > in_->size()) return false;
        out.insert(out.end(), in_->begin() + long(pos_), in_->begin() + long(pos_ + len));
        pos_ += len;
        return true;
    }
    static bool build(Huffman& h, const uint8_t* lengths, int n)
    {
        std::memset(h.count, 0, sizeof h.count);
        for (int i = 0; i < n; ++i) h.count[lengths[i]]++;
        int left = 1;
        for (int len = 1; len < 16; ++len) {
            left = (left << 1) - h.count[len];
            if (left < 0) return false;  // over-subscribed
        }
        uint16_t offs[16];
        offs[1] = 0;
        for (int len = 1; len < 15; ++len) offs[len + 1] = uint16_t(offs[len] + h.count[len]);
        for (int i = 0; i < n; ++i)
            if (lengths[i]) h.symbol[offs[lengths[i]]++] = uint16_t(i);
        return true;
    }
    int decode(const Huffman& h)
    {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            if (!need(1)) return -1;
            code |= int(bits(1));
            int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return -1;
    }
    bool codes(Bytes& out, const Huffman& lit, const Huffman& dist, BlockInfo& info)
    {
        static const uint16_t lbase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const uint8_t lext[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const uint16_t dbase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                           33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const uint8_t dext[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int sym = decode(lit);
            if (sym < 0) return false;
            if (sym == 256) return true;
            ++info.symbols;
            if (sym < 256) {
                out.push_back(uint8_t(sym));
                continue;
            }
            sym -= 257;
            if (sym >= 29 || !need(lext[sym])) return false;
            uint32_t len = lbase[sym] + bits(lext[sym]);
            int ds = decode(dist);
            if (ds < 0 || ds >= 30 || !need(dext[ds])) return false;
            uint32_t d = dbase[ds] + bits(dext[ds]);
            if (d > out.size()) return false;
            size_t from = out.size() - d;
            for (uint32_t i = 0; i < len; ++i) out.push_back(out[from + i]);
        }
    }
    bool fixed(Bytes& out, BlockInfo& info)
    {
        uint8_t l[320];
        int i = 0;
        for (; i < 144; ++i) l[i] = 8;
        for (; i < 256; ++i) l[i] = 9;
        for (; i < 280; ++i) l[i] = 7;
        for (; i < 288; ++i) l[i] = 8;
        Huffman lit, dist;
        build(lit, l, 288);
        for (i = 0; i < 30; ++i) l[i] = 5;
        build(dist, l, 30);
        return codes(out, lit, dist, info);
    }
    bool dynamic(Bytes& out, BlockInfo& info)
    {
        static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        if (!need(14)) return false;
        int nlen = int(bits(5)) + 257, ndist = int(bits(5)) + 1, ncode = int(bits(4)) + 4;
        if (nlen > 286 || ndist > 30) return false;
        uint8_t lengths[320] = {};
        for (int i = 0; i < ncode; ++i) {
            if (!need(3)) return false;
            lengths[order[i]] = uint8_t(bits(3));
        }
        Huffman lencode, lit, dist;
        if (!build(lencode, lengths, 19)) return false;
        int index = 0;
        while (index < nlen + ndist) {
            int sym = decode(lencode);
            if (sym < 0) return false;
            if (sym < 16) {
                lengths[index++] = uint8_t(sym);
                continue;
            }
            int len = 0, rep;
            if (sym == 16) {
                if (index == 0 || !need(2)) return false;
                len = lengths[index - 1];
                rep = 3 + int(bits(2));
            } else if (sym == 17) {
                if (!need(3)) return false;
                rep = 3 + int(bits(3));
            } else {
                if (!need(7)) return false;
                rep = 11 + int(bits(7));
            }
            if (index + rep > nlen + ndist) return false;
            while (rep--) lengths[index++] = uint8_t(len);
        }
        if (lengths[256] == 0) return false;
        if (!build(lit, lengths, nlen) || !build(dist, lengths + nlen, ndist)) return false;
        return codes(out, lit, dist, info);
    }

    const Bytes* in_ = nullptr;
    size_t pos_ = 0;
    uint32_t bitBuf_ = 0;
    int bitCnt_ = 0;
};

}  // namespace dftest
