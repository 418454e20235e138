// Test-only encoders for the Torvik compression methods that no peer program
// writes (1, 2, 3, 5 and 8). Written from the methods' descriptions, apart from
// the decoders, so that a round trip checks both against the description.
#pragma once

#include <cstdint>
#include <vector>

namespace tvtest {

using Bytes = std::vector<uint8_t>;

// Method 1: runs of 2 or more as byte, 0x90, count (up to 255); 0x90 itself as 0x90 0.
Bytes encodeRunLength(const Bytes& data);

// Method 2: compress-style LZW, 9 to 14 bits, grouped; clearWhenFull emits a
// clear code each time the table fills up.
Bytes encodeCompressLzw(const Bytes& data, bool clearWhenFull = true);

// Method 3: Huffman tree stored depth first, then the codes, most significant bit first.
Bytes encodeStaticHuffman(const Bytes& data);

// Method 5: LZSS (window 4,096, matches 3 to 60) with the adaptive Huffman tree.
Bytes encodeLzssHuffman(const Bytes& data);

// Method 8: LZW with entries joining two whole strings; a reset code when the
// dictionary is full.
Bytes encodeJoinedLzw(const Bytes& data);

// Method 13, through the engine's own encoder (throws if it fails).
Bytes encodeMethod13(const Bytes& data);

}  // namespace tvtest
