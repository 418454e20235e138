#include "torvik_method_encoders.h"

#include "codec/byte_stream.h"
#include "own/method13_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <queue>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace tvtest {
namespace {

class LsbWriter {
public:
    void put(uint32_t value, unsigned width)
    {
        for (unsigned i = 0; i < width; ++i) bit((value >> i) & 1);
    }
    // zero bits up to the end of the current group of groupBytes bytes
    void padGroup(unsigned groupBytes)
    {
        while (sinceRestart_ % (groupBytes * 8) != 0) bit(0);
        sinceRestart_ = 0;
    }
    Bytes finish()
    {
        if (count_) out_.push_back(cur_);
        return out_;
    }

private:
    void bit(unsigned b)
    {
        cur_ |= uint8_t(b << count_);
        ++sinceRestart_;
        if (++count_ == 8) out_.push_back(cur_), cur_ = 0, count_ = 0;
    }
    Bytes out_;
    uint8_t cur_ = 0;
    unsigned count_ = 0;
    uint64_t sinceRestart_ = 0;
};

class MsbWriter {
public:
    void put(uint32_t value, unsigned width)
    {
        for (unsigned i = width; i-- > 0;) bit((value >> i) & 1);
    }
    void bit(unsigned b)
    {
        cur_ = uint8_t(cur_ << 1 | b);
        if (++count_ == 8) out_.push_back(cur_), cur_ = 0, count_ = 0;
    }
    Bytes finish()
    {
        if (count_) out_.push_back(uint8_t(cur_ << (8 - count_)));
        return out_;
    }

private:
    Bytes out_;
    uint8_t cur_ = 0;
    unsigned count_ = 0;
};

}  // namespace

// ---- method 1 -------------------------------------------------------------
Bytes encodeRunLength(const Bytes& data)
{
    Bytes out;
    for (size_t i = 0; i < data.size();) {
        size_t run = 1;
        while (i + run < data.size() && data[i + run] == data[i] && run < 255) ++run;
        out.push_back(data[i]);
        if (data[i] == 0x90) out.push_back(0);
        if (run >= 2) {
            out.push_back(0x90);
            out.push_back(uint8_t(run));
        }
        i += run;
    }
    return out;
}

// ---- method 2 -------------------------------------------------------------
Bytes encodeCompressLzw(const Bytes& data, bool clearWhenFull)
{
    constexpr uint32_t kTable = 16384, kClear = 256;
    LsbWriter w;
    unsigned width = 9;
    uint32_t maxCode = 511;
    uint64_t codesSinceClear = 0;
    // The decoder's next free code when it reads code number n (from 1) after
    // a clear: it adds no entry for the first code.
    auto emit = [&](uint32_t code) {
        uint64_t n = codesSinceClear + 1;
        uint64_t decoderFree = std::min<uint64_t>(257 + (n >= 2 ? n - 2 : 0), kTable);
        if (decoderFree > maxCode) {
            w.padGroup(width);
            ++width;
            maxCode = width == 14 ? kTable : (1u << width) - 1;
        }
        w.put(code, width);
        ++codesSinceClear;
    };
    std::unordered_map<uint32_t, uint32_t> dict;
    uint32_t freeCode = 257;
    size_t i = 0;
    while (i < data.size()) {
        uint32_t code = data[i++];
        while (i < data.size()) {
            auto it = dict.find(code << 8 | data[i]);
            if (it == dict.end()) break;
            code = it->second;
            ++i;
        }
        emit(code);
        if (i < data.size() && freeCode < kTable) dict[code << 8 | data[i]] = freeCode++;
        if (clearWhenFull && freeCode == kTable && i < data.size()) {
            emit(kClear);
            w.padGroup(width);
            width = 9;
            maxCode = 511;
            codesSinceClear = 0;
            dict.clear();
            freeCode = 257;
        }
    }
    return w.finish();
}

// ---- method 3 -------------------------------------------------------------
namespace {

struct HuffNode {
    uint64_t weight;
    int symbol;  // -1 inner
    int left = -1, right = -1;
};

void storeTree(const std::vector<HuffNode>& nodes, int n, MsbWriter& w, std::string& path,
               std::array<std::string, 256>& codes)
{
    if (nodes[n].symbol >= 0) {
        w.bit(1);
        w.put(uint32_t(nodes[n].symbol), 8);
        codes[nodes[n].symbol] = path;
        return;
    }
    w.bit(0);
    path.push_back('0');
    storeTree(nodes, nodes[n].left, w, path, codes);
    path.back() = '1';
    storeTree(nodes, nodes[n].right, w, path, codes);
    path.pop_back();
}

}  // namespace

Bytes encodeStaticHuffman(const Bytes& data)
{
    if (data.empty()) return {};
    std::array<uint64_t, 256> freq{};
    for (uint8_t b : data) ++freq[b];
    std::vector<HuffNode> nodes;
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
    for (int s = 0; s < 256; ++s)
        if (freq[s]) heap.push({freq[s], int(nodes.size())}), nodes.push_back({freq[s], s});
    while (heap.size() > 1) {
        auto [wa, a] = heap.top();
        heap.pop();
        auto [wb, b] = heap.top();
        heap.pop();
        nodes.push_back({wa + wb, -1, a, b});
        heap.push({wa + wb, int(nodes.size()) - 1});
    }
    MsbWriter w;
    std::string path;
    std::array<std::string, 256> codes;
    storeTree(nodes, heap.top().second, w, path, codes);
    for (uint8_t b : data)
        for (char c : codes[b]) w.bit(c == '1');
    return w.finish();
}

// ---- method 5 -------------------------------------------------------------
namespace {

// The adaptive code as the description gives it: 314 symbols, 627 nodes kept
// in frequency order, siblings side by side with the first at an even index.
class AdaptiveCode {
public:
    static constexpr int kSymbols = 314, kNodes = 627, kRoot = 626;

    AdaptiveCode()
    {
        for (int s = 0; s < kSymbols; ++s) {
            freq_[s] = 1;
            child_[s] = kNodes + s;
            up_[kNodes + s] = s;
        }
        int next = 0;
        for (int n = kSymbols; n < kNodes; ++n, next += 2) {
            freq_[n] = freq_[next] + freq_[next + 1];
            child_[n] = next;
            up_[next] = up_[next + 1] = n;
        }
        freq_[kNodes] = 0xFFFF;
        up_[kRoot] = 0;
    }

    void encode(int symbol, MsbWriter& w)
    {
        // from the leaf up to a child of the root: each node's bit is its index's parity
        std::vector<int> bits;
        for (int n = up_[kNodes + symbol]; n != kRoot; n = up_[n]) bits.push_back(n & 1);
        for (auto it = bits.rbegin(); it != bits.rend(); ++it) w.bit(unsigned(*it));
        bump(symbol);
    }

private:
    void rebuild()
    {
        int leaves = 0;
        for (int n = 0; n < kNodes; ++n)
            if (child_[n] >= kNodes) freq_[leaves] = (freq_[n] + 1) / 2, child_[leaves] = child_[n], ++leaves;
        for (int first = 0, n = kSymbols; n < kNodes; first += 2, ++n) {
            int f = freq_[first] + freq_[first + 1];
            int at = n;
            while (at > 0 && freq_[at - 1] > f) {
                freq_[at] = freq_[at - 1];
                child_[at] = child_[at - 1];
                --at;
            }
            freq_[at] = f;
            child_[at] = first;
        }
        for (int n = 0; n < kNodes; ++n) {
            if (child_[n] >= kNodes) {
                up_[child_[n]] = n;
            } else {
                up_[child_[n]] = up_[child_[n] + 1] = n;
            }
        }
    }

    void bump(int symbol)
    {
        if (freq_[kRoot] == 0x8000) rebuild();
        int n = up_[kNodes + symbol];
        while (true) {
            int f = ++freq_[n];
            if (f > freq_[n + 1]) {
                int last = n + 1;
                while (f > freq_[last + 1]) ++last;
                // swap places of n and last
                freq_[n] = freq_[last];
                freq_[last] = f;
                int a = child_[n], b = child_[last];
                child_[n] = b;
                child_[last] = a;
                up_[a] = last;
                if (a < kNodes) up_[a + 1] = last;
                up_[b] = n;
                if (b < kNodes) up_[b + 1] = n;
                n = last;
            }
            n = up_[n];
            if (n == 0) break;
        }
    }

    std::array<int, kNodes + 1> freq_{};
    std::array<int, kNodes> child_{};
    std::array<int, kNodes + kSymbols> up_{};
};

// Canonical prefix code for the upper 6 bits of a position.
struct PositionCode {
    std::array<uint8_t, 64> code{}, length{};
    PositionCode()
    {
        const int counts[] = {1, 3, 8, 12, 24, 16};
        int value = 0, c = 0;
        for (int len = 3; len <= 8; ++len) {
            for (int i = 0; i < counts[len - 3]; ++i) code[value] = uint8_t(c++), length[value++] = uint8_t(len);
            c <<= 1;
        }
    }
};

}  // namespace

Bytes encodeLzssHuffman(const Bytes& data)
{
    constexpr size_t kWindow = 4096, kPrefill = 4036, kMin = 3, kMax = 60;
    // history: the window's starting spaces, then the data
    Bytes hist(kPrefill, ' ');
    hist.insert(hist.end(), data.begin(), data.end());
    auto code = std::make_unique<AdaptiveCode>();
    static const PositionCode positions;
    MsbWriter w;
    // hash chains over 3-byte prefixes
    std::vector<int64_t> head(1 << 16, -1), prev(hist.size(), -1);
    auto hash = [&](size_t p) { return (hist[p] << 8 ^ hist[p + 1] << 4 ^ hist[p + 2]) & 0xFFFF; };
    auto insert = [&](size_t p) {
        if (p + 2 < hist.size()) {
            int h = hash(p);
            prev[p] = head[h];
            head[h] = int64_t(p);
        }
    };
    for (size_t p = 0; p < kPrefill; ++p) insert(p);
    size_t cur = kPrefill;
    while (cur < hist.size()) {
        size_t bestLen = 0, bestFrom = 0;
        const size_t maxLen = std::min(kMax, hist.size() - cur);
        if (maxLen >= kMin) {
            for (int64_t s = head[hash(cur)]; s >= 0 && cur - size_t(s) <= kWindow; s = prev[size_t(s)]) {
                size_t len = 0;
                while (len < maxLen && hist[size_t(s) + len] == hist[cur + len]) ++len;
                if (len > bestLen) bestLen = len, bestFrom = size_t(s);
                if (len == maxLen) break;
            }
        }
        if (bestLen >= kMin) {
            code->encode(int(256 + bestLen - kMin), w);
            const unsigned position = unsigned(cur - bestFrom - 1);  // distance - 1
            w.put(positions.code[position >> 6], positions.length[position >> 6]);
            w.put(position & 0x3F, 6);
            for (size_t k = 0; k < bestLen; ++k) insert(cur + k);
            cur += bestLen;
        } else {
            code->encode(hist[cur], w);
            insert(cur);
            ++cur;
        }
    }
    return w.finish();
}

// ---- method 8 -------------------------------------------------------------
Bytes encodeJoinedLzw(const Bytes& data)
{
    constexpr uint32_t kSlots = 16384;
    LsbWriter w;
    // A trie over the dictionary's strings; a node marks the code of the
    // string that ends there.
    struct Trie {
        std::unordered_map<uint64_t, uint32_t> edges;  // node << 8 | byte -> node
        std::vector<int32_t> code{-1};
        uint32_t add(const uint8_t* s, size_t n, int32_t c)
        {
            uint32_t node = 0;
            for (size_t i = 0; i < n; ++i) {
                auto [it, fresh] = edges.try_emplace(uint64_t(node) << 8 | s[i], uint32_t(code.size()));
                if (fresh) code.push_back(-1);
                node = it->second;
            }
            if (code[node] < 0) code[node] = c;
            return node;
        }
    };
    auto trie = std::make_unique<Trie>();
    uint32_t last = 255;
    bool first = true;
    size_t prevStart = 0, prevLen = 0;
    auto bitLength = [](uint32_t v) {
        unsigned n = 0;
        while (v) ++n, v >>= 1;
        return n;
    };
    size_t i = 0;
    while (i < data.size()) {
        if (!first && last + 1 >= kSlots) {  // no slot left: reset
            w.put(last + 1, bitLength(last + 1));
            last = 255;
            first = true;
            trie = std::make_unique<Trie>();
        }
        uint32_t c = data[i];
        size_t len = 1;
        if (!first) {
            uint32_t node = 0;
            for (size_t k = i; k < data.size(); ++k) {
                auto it = trie->edges.find(uint64_t(node) << 8 | data[k]);
                if (it == trie->edges.end()) break;
                node = it->second;
                if (trie->code[node] >= 0) c = uint32_t(trie->code[node]), len = k - i + 1;
            }
        }
        w.put(c, bitLength(last + 1));
        if (first) {
            first = false;
        } else {
            ++last;
            // new entry: the previous code's string followed by this one's
            trie->add(&data[prevStart], prevLen + len, int32_t(last));
        }
        prevStart = i;
        prevLen = len;
        i += len;
    }
    return w.finish();
}

Bytes encodeMethod13(const Bytes& data)
{
    torvik::Method13Encoder encoder;
    torvik::MemorySource source(data);
    torvik::VectorSink sink;
    if (!encoder.ready() || encoder.compress(source, sink) != torvik::CodecResult::Ok)
        throw std::runtime_error("method 13 encoder failed");
    return sink.out;
}

}  // namespace tvtest
