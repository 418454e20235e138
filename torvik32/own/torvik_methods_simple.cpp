// Methods 0 (stored) and 1 (run-length with the marker 0x90), and the factory.
#include "own/torvik_methods.h"
#include "own/torvik_methods_io.h"

namespace torvik {

using methods::OutputBytes;

std::unique_ptr<Decompressor> makeTorvikDecompressor(int method)
{
    switch (method) {
    case 0: return std::make_unique<StoredDecompressor>();
    case 1: return std::make_unique<RunLengthDecompressor>();
    case 2: return std::make_unique<CompressLzwDecompressor>();
    case 3: return std::make_unique<StaticHuffmanDecompressor>();
    case 5: return std::make_unique<LzssHuffmanDecompressor>();
    case 8: return std::make_unique<JoinedLzwDecompressor>();
    default: return nullptr;
    }
}

CodecResult StoredDecompressor::decode(ByteSource& in, ByteSink& out, uint64_t size)
{
    uint8_t buf[16384];
    while (size > 0) {
        size_t want = size < sizeof buf ? size_t(size) : sizeof buf;
        size_t got = in.read(buf, want);
        if (got == 0) return in.failed() ? CodecResult::ReadError : CodecResult::InvalidData;
        if (!out.write(buf, got)) return out.aborted() ? CodecResult::Aborted : CodecResult::WriteError;
        size -= got;
    }
    return CodecResult::Ok;
}

// 0x90 n: n = 0 is a literal 0x90; otherwise the byte before the marker occurs
// n times in all, so n - 1 more copies follow it. A run marker before any byte
// has nothing to repeat and makes the stream invalid.
CodecResult RunLengthDecompressor::decode(ByteSource& src, ByteSink& sink, uint64_t size)
{
    constexpr uint8_t kMarker = 0x90;
    ByteInput in(src);
    OutputBytes out(sink, size);
    bool havePrevious = false;
    uint8_t previous = 0;
    while (!out.done()) {
        uint8_t b;
        if (!in.next(&b)) return in.endResult();
        if (b == kMarker) {
            uint8_t n;
            if (!in.next(&n)) return in.endResult();
            if (n != 0) {
                if (!havePrevious) return CodecResult::InvalidData;
                for (unsigned i = 1; i < n && !out.done(); ++i)
                    if (!out.put(previous)) return out.failure();
                continue;
            }
        }
        if (!out.put(b)) return out.failure();
        previous = b;
        havePrevious = true;
    }
    return out.finish();
}

}  // namespace torvik
