// The Torvik methods by number. Each decompressor keeps its working state in
// its own object, made per fork, so several readers can decode at once.
#include "own/torvik_decode_methods.h"

#include "own/method13_decoder.h"
#include "own/torvik_methods.h"
#include "torvik32.h"

namespace torvik {

namespace {

int32_t fromCodec(CodecResult r)
{
    switch (r) {
    case CodecResult::Ok: return noEngineError;
    case CodecResult::InvalidData: return engineErrorInvalidFormat;
    case CodecResult::ReadError: return engineErrorReadError;
    case CodecResult::WriteError: return engineErrorWriteError;
    case CodecResult::Aborted: return engineErrorAborted;
    }
    return engineErrorInvalidFormat;
}

}  // namespace

bool torvikMethodKnown(uint8_t method)
{
    switch (method) {
    case 0: case 1: case 2: case 3: case 5: case 8: case 13: return true;
    default: return false;
    }
}

int32_t decodeTorvikFork(uint8_t method, ByteSource& in, ByteSink& out, uint64_t length)
{
    std::unique_ptr<Decompressor> decoder =
        method == 13 ? std::make_unique<Method13Decoder>() : makeTorvikDecompressor(method);
    if (!decoder) return engineErrorInvalidFormat;  // no decompressor for this method
    if (!decoder->ready()) return engineErrorNoMemory;
    return fromCodec(decoder->decode(in, out, length));
}

}  // namespace torvik
