// The two LZW methods: method 2 (Unix compress in block mode, codes of 9 to 14
// bits) and method 8 (entries that join two whole strings).
#include "own/torvik_methods.h"
#include "own/torvik_methods_io.h"

namespace torvik {

using methods::OutputBytes;

// ---- Method 2 -----------------------------------------------------------
//
// Codes start at 9 bits. Before a code is read, the width grows by one bit
// when the next free code no longer fits (up to 14 bits, where the table's
// 16,384 codes all fit). Codes come in groups of as many bytes as the width
// (eight codes), counted from the start of the fork; a width change or a clear
// code (256) skips the rest of the current group and starts the count again.
// After a clear the width is 9 bits again, the next free code 257, and the
// next code is a single byte that adds no entry.

CompressLzwDecompressor::CompressLzwDecompressor()
    : prefix_(kTableSize), suffix_(kTableSize), stack_(kTableSize)
{
}

CodecResult CompressLzwDecompressor::decode(ByteSource& src, ByteSink& sink, uint64_t size)
{
    constexpr uint32_t kClear = 256, kFirstFree = 257;
    ByteInput in(src);
    LsbBitReader bits(in);
    OutputBytes out(sink, size);

    unsigned width = 9;
    uint32_t maxCode = (1u << width) - 1;
    uint32_t freeCode = kFirstFree;
    bool first = true;  // the next code is a single byte that adds no entry
    uint32_t oldCode = 0;
    uint8_t firstByte = 0;  // first byte of the last string output

    while (!out.done()) {
        if (freeCode > maxCode) {
            bits.skipRestOfGroup(width);
            ++width;
            maxCode = width == kMaxBits ? kTableSize : (1u << width) - 1;
        }
        uint32_t code;
        if (!bits.read(width, &code)) return in.endResult();
        if (code == kClear) {
            bits.skipRestOfGroup(width);
            width = 9;
            maxCode = (1u << width) - 1;
            freeCode = kFirstFree;
            first = true;
            continue;
        }
        if (first) {
            if (code > 255) return CodecResult::InvalidData;
            if (!out.put(uint8_t(code))) return out.failure();
            oldCode = code;
            firstByte = uint8_t(code);
            first = false;
            continue;
        }
        const uint32_t inCode = code;
        size_t top = 0;  // the string is built last byte first
        if (code >= freeCode) {
            if (code > freeCode) return CodecResult::InvalidData;
            stack_[top++] = firstByte;  // the string of the previous code plus its own first byte
            code = oldCode;
        }
        while (code > 255) {
            if (top >= stack_.size()) return CodecResult::InvalidData;
            stack_[top++] = suffix_[code];
            code = prefix_[code];
        }
        if (top >= stack_.size()) return CodecResult::InvalidData;
        firstByte = uint8_t(code);
        stack_[top++] = firstByte;
        while (top > 0 && !out.done())
            if (!out.put(stack_[--top])) return out.failure();
        if (freeCode < kTableSize) {
            prefix_[freeCode] = uint16_t(oldCode);
            suffix_[freeCode] = firstByte;
            ++freeCode;
        }
        oldCode = inCode;
    }
    return out.finish();
}

// ---- Method 8 -----------------------------------------------------------
//
// L is the last assigned code (255 after a reset). Codes are read with the
// binary length of L + 1 bits; L + 1 itself is the reset code. The first code
// after a reset goes into a slot of its own (kept in slot 255); each following
// code c goes into slot L + 1. Code k >= 256 stands for the string of the code
// in slot k - 1 followed by the string of the code in slot k. Every stored code
// is smaller than its slot, so the expansion ends; its stack is bounded.

JoinedLzwDecompressor::JoinedLzwDecompressor() : slots_(kDictionarySize), stack_(kStackSize) {}

namespace {

unsigned bitLength(uint32_t v)
{
    unsigned n = 0;
    while (v) ++n, v >>= 1;
    return n;
}

}  // namespace

CodecResult JoinedLzwDecompressor::decode(ByteSource& src, ByteSink& sink, uint64_t size)
{
    constexpr uint32_t kFirstSlot = 255;
    ByteInput in(src);
    LsbBitReader bits(in);
    OutputBytes out(sink, size);

    uint32_t last = 255;  // L
    bool first = true;

    while (!out.done()) {
        uint32_t code;
        // The input ending before the fork's length was produced is a
        // truncated fork, not a finished one.
        if (!bits.read(bitLength(last + 1), &code)) return in.endResult();
        if (code > last + 1) return CodecResult::InvalidData;
        if (code == last + 1) {
            last = 255;
            first = true;
            continue;
        }
        if (first) {
            slots_[kFirstSlot] = uint16_t(code);
            first = false;
        } else {
            if (last + 1 >= kDictionarySize) return CodecResult::InvalidData;  // no slot beyond 16,383
            slots_[++last] = uint16_t(code);
        }
        size_t top = 0;
        stack_[top++] = uint16_t(code);
        while (top > 0 && !out.done()) {
            const uint16_t c = stack_[top - 1];
            if (c < 256) {
                --top;
                if (!out.put(uint8_t(c))) return out.failure();
                continue;
            }
            if (top >= stack_.size()) return CodecResult::InvalidData;
            stack_[top - 1] = slots_[c];
            stack_[top++] = slots_[c - 1];
        }
    }
    return out.finish();
}

}  // namespace torvik
