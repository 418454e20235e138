/*
 * Maps a Zip method number to a decoder object, and implements the stored method as a plain copy
 * in 32 KB pieces.
 */
#include "zip/zip_codecs.h"

#include <array>

#include "zip/explode.h"
#include "zip/inflate.h"
#include "zip/unreduce.h"
#include "zip/unshrink.h"

namespace torvik {

bool zipMethodDecodable(uint16_t method)
{
    return method <= kZipImploded || method == kZipDeflated;
}

std::unique_ptr<Decompressor> makeZipDecompressor(uint16_t method, uint16_t flags)
{
    switch (method) {
    case kZipStored: return std::make_unique<StoredCopier>();
    case kZipShrunk: return std::make_unique<Unshrinker>();
    // The compression factor is the method less one: method 2 gives factor 1 and method 5 gives
    // factor 4.
    case 2: case 3: case 4: case 5: return std::make_unique<Unreducer>(method - 1u);
    case kZipImploded: return std::make_unique<Exploder>(flags);
    case kZipDeflated: return std::make_unique<Inflater>();
    default: return nullptr;
    }
}

CodecResult StoredCopier::decode(ByteSource& in, ByteSink& out, uint64_t size)
{
    std::array<uint8_t, 32768> block;
    while (size > 0) {
        size_t want = size_t(std::min<uint64_t>(size, block.size()));
        size_t got = in.read(block.data(), want);
        // A read of zero bytes before size is reached means a truncated entry or a source failure,
        // told apart by in.failed().
        if (got == 0) return in.failed() ? CodecResult::ReadError : CodecResult::InvalidData;
        if (!out.write(block.data(), got)) return out.aborted() ? CodecResult::Aborted : CodecResult::WriteError;
        size -= got;
    }
    return CodecResult::Ok;
}

}  // namespace torvik
