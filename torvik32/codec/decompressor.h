// The one interface of every decompressor in the engine (Zip, Arc and Torvik
// methods alike): an object that keeps its own tables and history and decodes
// one stream at a time from a ByteSource into a ByteSink, so that several
// can work at once on different threads.
#pragma once

#include <cstdint>

#include "codec/byte_stream.h"

namespace torvik {

class Decompressor {
public:
    // A size the container does not know.
    static constexpr uint64_t kUnknownSize = UINT64_MAX;

    virtual ~Decompressor() = default;

    // false when the working storage could not be had; decode() must not be called then.
    virtual bool ready() const { return true; }

    // Decodes one stream. size is the uncompressed length the container
    // records: methods without an end mark stop there, the others at their end
    // mark, and a method may treat output beyond it as the end (each family
    // says which). Corrupt or truncated input gives InvalidData, a failed
    // source ReadError, a refusing sink WriteError or Aborted.
    virtual CodecResult decode(ByteSource& in, ByteSink& out, uint64_t size) = 0;
    // A stream whose length the container does not record.
    CodecResult decode(ByteSource& in, ByteSink& out) { return decode(in, out, kUnknownSize); }
};

}  // namespace torvik
