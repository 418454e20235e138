/*
 * Decodes shrunk data as LZW. Codes are read at the current width, and the pair after code 256
 * either widens codes or prunes the tree. Every other code is spelt back to front in stack_ by
 * following prefix_ and suffix_, then passed to a HistoryWindow. Each code after the first defines
 * the next free code as the previous string plus the current string's first byte.
 */
#include "zip/unshrink.h"

#include "zip/zip_codecs_io.h"

namespace torvik {

using zipcodec::HistoryWindow;

Unshrinker::Unshrinker()
    : prefix_(kCodes, kUnused), suffix_(kCodes, 0), stack_(kCodes + 1, 0), isParent_(kCodes, 0)
{
}

void Unshrinker::reset()
{
    // Only codes from 257 up are looked up in prefix_, so marking every slot unused undefines all
    // of them. The code width is a local of decode() and starts again at 9.
    std::fill(prefix_.begin(), prefix_.end(), kUnused);
    nextFree_ = kFirstFree;
}

void Unshrinker::advanceFree()
{
    while (nextFree_ < kCodes && prefix_[nextFree_] != kUnused) ++nextFree_;
}

// Frees every code that no other code extends; the bytes of a freed code stay
// readable until the code is given out again.
void Unshrinker::partialClear()
{
    std::fill(isParent_.begin(), isParent_.end(), 0);
    // The first pass marks every code that some defined code extends, and the second frees the
    // rest. A parent therefore survives even when all its children are leaves freed in this same
    // clear.
    for (unsigned c = kFirstFree; c < kCodes; ++c)
        if (prefix_[c] != kUnused && prefix_[c] >= kFirstFree) isParent_[prefix_[c]] = 1;
    for (unsigned c = kFirstFree; c < kCodes; ++c)
        if (!isParent_[c]) prefix_[c] = kUnused;
    // Restarting the search at 257 makes the lowest freed code the next one given out.
    nextFree_ = kFirstFree;
    advanceFree();
}

int Unshrinker::expand(unsigned code, unsigned end)
{
    unsigned pos = end;
    while (code >= kFirstFree) {
        // A freed link, or a chain longer than the slots before end, means the input named a code
        // that was never built.
        if (pos == 0 || prefix_[code] == kUnused) return -1;
        stack_[--pos] = suffix_[code];
        code = prefix_[code];
    }
    // The chain must end in a byte; 256 is the control code and never starts a string.
    if (code == 256 || pos == 0) return -1;
    stack_[--pos] = uint8_t(code);
    return int(pos);
}

CodecResult Unshrinker::decode(ByteSource& in, ByteSink& sink, uint64_t size)
{
    reset();
    ByteInput input(in, 4096);
    LsbBitReader bits(input);
    HistoryWindow out(sink);
    auto inputEnded = [&] { return bits.sourceFailed() ? CodecResult::ReadError : CodecResult::InvalidData; };

    unsigned width = 9;
    int previous = -1;  // the code before the current one; -1 at the start
    while (out.produced() < size) {
        uint32_t code;
        if (!bits.bits(width, &code)) return inputEnded();
        if (code == 256) {
            uint32_t control;
            if (!bits.bits(width, &control)) return inputEnded();
            if (control == 1) {
                if (width == 13) return CodecResult::InvalidData;
                ++width;
            } else if (control == 2) {
                partialClear();
            } else {
                return CodecResult::InvalidData;
            }
            continue;
        }

        int start;
        const unsigned end = kCodes;  // strings end just before stack_[kCodes]
        if (previous < 0) {
            if (code > 255) return CodecResult::InvalidData;
            stack_[end - 1] = uint8_t(code);
            start = int(end - 1);
        } else {
            if (code >= kFirstFree && prefix_[code] == kUnused) {
                // A code not yet defined can only be the one about to be
                // defined: the previous string followed by its own first byte.
                if (code != nextFree_) return CodecResult::InvalidData;
                // Example: previous spells "ab". Its string is written to end at end - 1, then its
                // first byte 'a' fills the last slot, giving "aba".
                start = expand(unsigned(previous), end - 1);
                if (start < 0) return CodecResult::InvalidData;
                stack_[end - 1] = stack_[start];
            } else {
                start = expand(code, end);
                if (start < 0) return CodecResult::InvalidData;
            }
            // Once all 8192 codes are taken, no code is defined until a partial clear frees some.
            if (nextFree_ < kCodes) {
                prefix_[nextFree_] = uint16_t(previous);
                suffix_[nextFree_] = stack_[start];
                ++nextFree_;
                advanceFree();
            }
        }
        // The entry's size cuts the output even in the middle of a string.
        for (unsigned i = unsigned(start); i < end && out.produced() < size; ++i)
            if (!out.put(stack_[i])) return out.writeFailure();
        previous = int(code);
    }
    if (!out.finish()) return out.writeFailure();
    return CodecResult::Ok;
}

}  // namespace torvik
