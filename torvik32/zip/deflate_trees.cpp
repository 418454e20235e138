// Deflate compressor, second half: the symbol buffer of a block, the Huffman
// trees built for it, the choice between stored, fixed and dynamic blocks, and
// the bit output.
#include "zip/deflate_internal.h"

#include <cstring>

namespace torvik {

using namespace deflate_detail;

namespace {
constexpr int kSmallest = 1;  // top of the heap (index 0 is not used)
}

void DeflateState::initBlock()
{
    std::memset(dynLFreq, 0, sizeof(dynLFreq[0]) * kLCodes);
    std::memset(dynDFreq, 0, sizeof(dynDFreq[0]) * kDCodes);
    std::memset(blFreq, 0, sizeof(blFreq[0]) * kBlCodes);
    dynLFreq[kEndBlock] = 1;
    optLen = staticLen = 0;
    lastLit = lastDist = 0;
}

// Every 4,096 symbols: is the block worth closing because it compresses well
// and more of it would only dilute the trees?
bool DeflateState::worthEarlyFlush(uint32_t pos)
{
    uint64_t outLength = uint64_t(lastLit) * 8;
    const uint64_t inLength = uint64_t(int64_t(pos) - blockStart);
    for (int dcode = 0; dcode < kDCodes; ++dcode)
        outLength += uint64_t(dynDFreq[dcode]) * (5 + kExtraDBits[dcode]);
    outLength >>= 3;
    if (lastDist < lastLit / 2 && outLength < inLength / 2) return true;
    return lastLit == kLitBufSize - 1;
}

// ---- Huffman trees ----

// Node n sorts before node m when its frequency is lower, or equal with a
// depth no greater: when nodeKey[n] <= nodeKey[m].
void DeflateState::pqDownHeap(int k)
{
    const int v = heap[k];
    const uint64_t vKey = nodeKey[v];
    int j = k << 1;
    while (j <= heapLen) {
        if (j < heapLen && nodeKey[heap[j + 1]] <= nodeKey[heap[j]]) ++j;
        if (vKey <= nodeKey[heap[j]]) break;
        heap[k] = heap[j];
        k = j;
        j <<= 1;
    }
    heap[k] = v;
}

// Code lengths from the finished tree, with lengths over the limit pulled
// back: an overflowing leaf takes the place of a leaf moved one level down.
void DeflateState::genBitLen(TreeDesc& d)
{
    uint32_t* freq = d.freq;
    uint16_t* len = d.len;
    const int maxCode = d.maxCode;
    const int maxLength = d.maxLength;
    int overflow = 0;

    for (int bits = 0; bits <= kMaxBits; ++bits) blCount[bits] = 0;
    len[heap[heapMax]] = 0;  // the root

    int h;
    for (h = heapMax + 1; h < kHeapSize; ++h) {
        const int n = heap[h];
        int bits = len[d.dad[n]] + 1;
        if (bits > maxLength) {
            bits = maxLength;
            ++overflow;
        }
        len[n] = uint16_t(bits);
        if (n > maxCode) continue;  // an inner node
        ++blCount[bits];
        int xbits = n >= d.extraBase ? d.extra[n - d.extraBase] : 0;
        const uint64_t f = freq[n];
        optLen += f * uint64_t(bits + xbits);
        if (d.staticLen) staticLen += f * uint64_t(d.staticLen[n] + xbits);
    }
    if (overflow == 0) return;

    do {
        int bits = maxLength - 1;
        while (blCount[bits] == 0) --bits;
        --blCount[bits];        // a leaf moves one level down
        blCount[bits + 1] += 2;  // and gets an overflowing leaf as its brother
        --blCount[maxLength];
        overflow -= 2;
    } while (overflow > 0);

    // Hand the lengths out again, longest first, to the leaves in frequency order.
    for (int bits = maxLength; bits != 0; --bits) {
        int n = blCount[bits];
        while (n != 0) {
            const int m = heap[--h];
            if (m > maxCode) continue;
            if (len[m] != bits) {
                optLen += uint64_t((int64_t(bits) - int64_t(len[m])) * int64_t(freq[m]));
                len[m] = uint16_t(bits);
            }
            --n;
        }
    }
}

void DeflateState::genCodes(TreeDesc& d)
{
    uint16_t nextCode[kMaxBits + 1];
    uint16_t code = 0;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
        code = uint16_t((code + blCount[bits - 1]) << 1);
        nextCode[bits] = code;
    }
    for (int n = 0; n <= d.maxCode; ++n) {
        const int l = d.len[n];
        if (l == 0) continue;
        d.code[n] = uint16_t(reverseBits(nextCode[l]++, l));
    }
}

void DeflateState::buildTree(TreeDesc& d)
{
    uint32_t* freq = d.freq;
    int maxCode = -1;
    int node = d.elems;
    heapLen = 0;
    heapMax = kHeapSize;

    for (int n = 0; n < d.elems; ++n) {
        if (freq[n] != 0) {
            heap[++heapLen] = maxCode = n;
            depth[n] = 0;
            nodeKey[n] = uint64_t(freq[n]) << 8;
        } else {
            d.len[n] = 0;
        }
    }
    // A code needs two symbols at least: force some in with frequency 1.
    while (heapLen < 2) {
        const int nw = heap[++heapLen] = (maxCode < 2 ? ++maxCode : 0);
        freq[nw] = 1;
        depth[nw] = 0;
        nodeKey[nw] = 1 << 8;
        --optLen;
        if (d.staticLen) staticLen -= d.staticLen[nw];
    }
    d.maxCode = maxCode;

    for (int n = heapLen / 2; n >= 1; --n) pqDownHeap(n);

    // Join the two least frequent nodes until one is left; the heap's tail
    // keeps the nodes in the order they were taken.
    do {
        const int n = heap[kSmallest];
        heap[kSmallest] = heap[heapLen--];
        pqDownHeap(kSmallest);
        const int m = heap[kSmallest];

        heap[--heapMax] = n;
        heap[--heapMax] = m;

        freq[node] = freq[n] + freq[m];
        depth[node] = uint8_t((depth[n] >= depth[m] ? depth[n] : depth[m]) + 1);
        nodeKey[node] = (uint64_t(freq[node]) << 8) | depth[node];
        d.dad[n] = d.dad[m] = uint16_t(node);
        heap[kSmallest] = node++;
        pqDownHeap(kSmallest);
    } while (heapLen >= 2);
    heap[--heapMax] = heap[kSmallest];

    genBitLen(d);
    genCodes(d);
}

// Counts the code-length symbols that the lengths of one tree will be sent with.
void DeflateState::scanTree(const TreeDesc& d, int maxCode)
{
    uint16_t* len = d.len;
    int prevlen = -1;
    int nextlen = len[0];
    int count = 0;
    int maxCount = 7;
    int minCount = 4;
    if (nextlen == 0) maxCount = 138, minCount = 3;
    len[maxCode + 1] = 0xffff;  // guard

    for (int n = 0; n <= maxCode; ++n) {
        const int curlen = nextlen;
        nextlen = len[n + 1];
        if (++count < maxCount && curlen == nextlen) continue;
        if (count < minCount) {
            blFreq[curlen] += uint32_t(count);
        } else if (curlen != 0) {
            if (curlen != prevlen) ++blFreq[curlen];
            ++blFreq[kRep3To6];
        } else if (count <= 10) {
            ++blFreq[kRepZero3To10];
        } else {
            ++blFreq[kRepZero11To138];
        }
        count = 0;
        prevlen = curlen;
        if (nextlen == 0) {
            maxCount = 138, minCount = 3;
        } else if (curlen == nextlen) {
            maxCount = 6, minCount = 3;
        } else {
            maxCount = 7, minCount = 4;
        }
    }
}

// Sends the lengths of one tree with the code-length code (same runs as scanTree).
void DeflateState::sendTree(const TreeDesc& d, int maxCode)
{
    const uint16_t* len = d.len;
    int prevlen = -1;
    int nextlen = len[0];
    int count = 0;
    int maxCount = 7;
    int minCount = 4;
    if (nextlen == 0) maxCount = 138, minCount = 3;

    auto sendCode = [&](int c) { sendBits(blCode[c], blLen[c]); };
    for (int n = 0; n <= maxCode; ++n) {
        const int curlen = nextlen;
        nextlen = len[n + 1];
        if (++count < maxCount && curlen == nextlen) continue;
        if (count < minCount) {
            do sendCode(curlen);
            while (--count != 0);
        } else if (curlen != 0) {
            if (curlen != prevlen) {
                sendCode(curlen);
                --count;
            }
            sendCode(kRep3To6);
            sendBits(uint32_t(count - 3), 2);
        } else if (count <= 10) {
            sendCode(kRepZero3To10);
            sendBits(uint32_t(count - 3), 3);
        } else {
            sendCode(kRepZero11To138);
            sendBits(uint32_t(count - 11), 7);
        }
        count = 0;
        prevlen = curlen;
        if (nextlen == 0) {
            maxCount = 138, minCount = 3;
        } else if (curlen == nextlen) {
            maxCount = 6, minCount = 3;
        } else {
            maxCount = 7, minCount = 4;
        }
    }
}

// Builds the code-length tree; returns the index in kBlOrder of the last
// code-length code to send.
int DeflateState::buildBlTree()
{
    scanTree(lDesc, lDesc.maxCode);
    scanTree(dDesc, dDesc.maxCode);
    buildTree(blDesc);
    int maxBlIndex;
    for (maxBlIndex = kBlCodes - 1; maxBlIndex >= 3; --maxBlIndex)
        if (blLen[kBlOrder[maxBlIndex]] != 0) break;
    optLen += 3 * (uint64_t(maxBlIndex) + 1) + 5 + 5 + 4;
    return maxBlIndex;
}

void DeflateState::sendAllTrees(int lcodes, int dcodes, int blcodes)
{
    sendBits(uint32_t(lcodes - 257), 5);
    sendBits(uint32_t(dcodes - 1), 5);
    sendBits(uint32_t(blcodes - 4), 4);
    for (int rank = 0; rank < blcodes; ++rank) sendBits(blLen[kBlOrder[rank]], 3);
    sendTree(lDesc, lcodes - 1);
    sendTree(dDesc, dcodes - 1);
}

void DeflateState::compressBlock(const uint16_t* lCode, const uint16_t* lLen, const uint16_t* dCodeTab,
                                 const uint16_t* dLen)
{
    // Each match length's code and extra bits in one piece (at most 20 bits).
    uint32_t lengthBits[256];
    uint8_t lengthCount[256];
    for (uint32_t lc = 0; lc < 256; ++lc) {
        const uint32_t code = kTables.lengthCode[lc];
        const uint32_t lsym = code + kLiterals + 1;
        // a length beyond the tree's last code (the scan's guard) is never sent
        const uint32_t l = lLen[lsym] <= kMaxBits ? lLen[lsym] : 0;
        lengthBits[lc] = lCode[lsym] | ((lc - kTables.baseLength[code]) << l);
        lengthCount[lc] = uint8_t(l + kExtraLBits[code]);
    }

    // The bits in a 64-bit buffer that holds less than a byte between symbols:
    // a symbol adds at most 48 bits (length and distance with their extra
    // bits), then whole bytes go out with one 8-byte store (outBuf has room).
    uint64_t bits = bitBuf;
    uint32_t count = bitCount;
    uint32_t at = outPos;
    auto drain = [&] {
        std::memcpy(outBuf + at, &bits, 8);
        at += count >> 3;
        bits >>= count & ~7u;  // at most 48
        count &= 7;
        if (at >= kOutSize) {
            outPos = at;
            flushOutput();
            at = outPos;
        }
    };
    if (count >= 8) drain();
    for (uint32_t i = 0; i < lastLit; ++i) {
        const uint32_t lc = lBuf[i];
        uint32_t dist = dBuf[i];
        if (dist == 0) {
            bits |= uint64_t(lCode[lc]) << count;
            count += lLen[lc];
        } else {
            bits |= uint64_t(lengthBits[lc]) << count;
            count += lengthCount[lc];
            --dist;
            const uint32_t code = dCode(dist);
            const uint32_t l = dLen[code];
            bits |= uint64_t(dCodeTab[code] | ((dist - kTables.baseDist[code]) << l)) << count;
            count += l + kExtraDBits[code];
        }
        drain();
    }
    bitBuf = bits;
    bitCount = count;
    outPos = at;
    sendBits(lCode[kEndBlock], lLen[kEndBlock]);
}

// Ends the current block (from blockStart to strStart) as the cheapest of:
// the whole entry raw, a stored block, fixed trees or dynamic trees.
void DeflateState::flushBlock(bool eof)
{
    buildTree(lDesc);
    buildTree(dDesc);
    const int maxBlIndex = buildBlTree();

    const uint64_t storedLen = uint64_t(int64_t(strStart) - blockStart);
    const bool inWindow = blockStart >= 0;
    const uint8_t* buf = inWindow ? window + blockStart : nullptr;
    uint64_t optLenB = (optLen + 3 + 7) >> 3;
    const uint64_t staticLenB = (staticLen + 3 + 7) >> 3;
    if (staticLenB <= optLenB) optLenB = staticLenB;

    if (storedLen <= optLenB && eof && compressedBits == 0 && inWindow && out->canReposition()) {
        // The whole entry is one block that did not shrink: write it raw and
        // let the caller mark the entry stored. (Without the bytes at hand it
        // is simply compressed below.)
        putBytes(buf, uint32_t(storedLen));
        compressedBits = storedLen << 3;
        stored = true;
    } else if (storedLen + 4 <= optLenB && inWindow && storedLen <= 0xffff) {
        sendBits(eof ? 1u : 0u, 3);  // stored block
        windup();
        compressedBits = ((compressedBits + 3 + 7) & ~uint64_t(7)) + ((storedLen + 4) << 3);
        putByte(uint8_t(storedLen));
        putByte(uint8_t(storedLen >> 8));
        putByte(uint8_t(~storedLen));
        putByte(uint8_t(~storedLen >> 8));
        putBytes(buf, uint32_t(storedLen));
    } else if (staticLenB == optLenB) {
        sendBits((1u << 1) + (eof ? 1u : 0u), 3);
        compressBlock(kTables.lTreeCode, kTables.lTreeLen, kTables.dTreeCode, kTables.dTreeLen);
        compressedBits += 3 + staticLen;
    } else {
        sendBits((2u << 1) + (eof ? 1u : 0u), 3);
        sendAllTrees(lDesc.maxCode + 1, dDesc.maxCode + 1, maxBlIndex + 1);
        compressBlock(dynLCode, dynLLen, dynDCode, dynDLen);
        compressedBits += 3 + optLen;
    }
    initBlock();
    if (eof) {
        windup();
        compressedBits += 7;
        flushOutput();
    }
}

// ---- bit and byte output ----

void DeflateState::windup()
{
    while (bitCount > 0) {
        outBuf[outPos++] = uint8_t(bitBuf);
        bitBuf >>= 8;
        bitCount = bitCount > 8 ? bitCount - 8 : 0;
        if (outPos >= kOutSize) flushOutput();
    }
    bitBuf = 0;
}

void DeflateState::putBytes(const uint8_t* src, uint32_t n)
{
    // callers have aligned the bits first
    if (n >= kOutSize) {
        flushOutput();
        if (!writeFailed && !out->write(src, n)) writeFailed = true;
        written += n;
        return;
    }
    while (n > 0) {
        uint32_t k = kOutSize - outPos;
        if (k > n) k = n;
        std::memcpy(outBuf + outPos, src, k);
        outPos += k;
        src += k;
        n -= k;
        if (outPos >= kOutSize) flushOutput();
    }
}

void DeflateState::flushOutput()
{
    if (outPos == 0) return;
    if (!writeFailed && !out->write(outBuf, outPos)) writeFailed = true;
    written += outPos;
    outPos = 0;
}

}  // namespace torvik
