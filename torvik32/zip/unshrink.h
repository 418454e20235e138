// Unshrinking (Zip method 1): LZW with codes of 9 to 13 bits, lowest bit
// first. Code 256 introduces a control code: 1 widens the codes by one bit,
// 2 clears every leaf of the string tree (a partial clear). Freed codes are
// reused lowest first; the code width only changes on the 256,1 sequence.
#pragma once

#include <vector>

#include "zip/zip_codecs.h"

namespace torvik {

class Unshrinker final : public Decompressor {
public:
    Unshrinker();
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;

private:
    static constexpr unsigned kCodes = 8192;        // 13-bit codes
    static constexpr unsigned kFirstFree = 257;     // 0..255 bytes, 256 control
    static constexpr uint16_t kUnused = 0xFFFF;     // prefix_ value of a free code

    void reset();
    void partialClear();
    void advanceFree();
    // Writes the string of code into stack_ ending at end; returns its first
    // index, or -1 when the chain is broken or longer than any real string.
    int expand(unsigned code, unsigned end);

    std::vector<uint16_t> prefix_;  // per code >= 257: the code it extends, or kUnused
    std::vector<uint8_t> suffix_;   // per code >= 257: its last byte
    std::vector<uint8_t> stack_;    // one string, built back to front
    std::vector<uint8_t> isParent_; // scratch of partialClear()
    unsigned nextFree_ = kFirstFree;
};

}  // namespace torvik
