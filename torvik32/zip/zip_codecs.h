// The decompressors of the Zip methods the reader extracts: 0 stored,
// 1 shrunk, 2 to 5 reduced, 6 imploded, 8 deflated. One object decodes any
// number of entries in turn. size is the entry's uncompressed size: the legacy
// methods have no end marker and stop there; stored data copy exactly that
// much; inflating stops at the last block and the caller compares the count.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/decompressor.h"

namespace torvik {

enum ZipMethod : uint16_t {
    kZipStored = 0,
    kZipShrunk = 1,
    kZipReduced1 = 2,  // reduced with compression factors 1 to 4: methods 2 to 5
    kZipReduced4 = 5,
    kZipImploded = 6,
    kZipDeflated = 8,
};

// Whether a method number is one of those above.
bool zipMethodDecodable(uint16_t method);

// A decompressor for a method (nullptr for others); flags is the entry's
// general purpose bit field (imploding reads its window size and tree count
// from bits 1 and 2).
std::unique_ptr<Decompressor> makeZipDecompressor(uint16_t method, uint16_t flags);

// Stored data: bytes copied.
class StoredCopier final : public Decompressor {
public:
    CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) override;
};

}  // namespace torvik
