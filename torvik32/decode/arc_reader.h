// The Arc format reader: lists and extracts classic ARC archives, whose entries
// each begin with 0x1A and a method byte (1 to 9; 0 ends the archive).
#pragma once

#include <cstdint>
#include <memory>

#include "frame/format_reader.h"

namespace torvik {

std::unique_ptr<FormatReader> makeArcReader(ArchiveReader& reader, uint32_t start);

}  // namespace torvik
