// Expanding reduced data (Zip methods 2 to 5, compression factors 1 to 4).
// The data begin with 256 follower sets (set 255 first): a 6-bit count and
// that many bytes. Each byte is then sent either plainly (8 bits, after a 1
// bit when the previous byte's set is not empty) or as a 0 bit and its index
// in the previous byte's follower set. The bytes so decoded feed a run
// expander in which 144 (DLE) introduces a copy of earlier output.
#pragma once

#include <array>

#include "zip/zip_codecs.h"

namespace torvik {

class Unreducer final : public Decompressor {
public:
    explicit Unreducer(unsigned factor);  // 1 to 4
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;

private:
    static constexpr unsigned kMaxFollowers = 32;

    unsigned factor_;
    std::array<std::array<uint8_t, kMaxFollowers>, 256> followers_{};
    std::array<uint8_t, 256> followerCount_{};
};

}  // namespace torvik
