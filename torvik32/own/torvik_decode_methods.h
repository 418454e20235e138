// Decoding one fork of a Torvik entry with the decompressor of its method.
#pragma once

#include <cstdint>

#include "codec/byte_stream.h"

namespace torvik {

// True for the data methods this engine decodes (0, 1, 2, 3, 5, 8, 13).
bool torvikMethodKnown(uint8_t method);

// Decodes `length` bytes of a fork stored with `method` from `in` into `out`.
// Results: 0, or an engine error (engineErrorInvalidFormat for a damaged or
// short stream, engineErrorNoMemory when working storage is missing; a sink
// failure gives engineErrorWriteError or engineErrorAborted, which the caller
// refines from its sink).
int32_t decodeTorvikFork(uint8_t method, ByteSource& in, ByteSink& out, uint64_t length);

}  // namespace torvik
