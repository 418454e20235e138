// The Torvik FormatReader: lists and extracts Torvik archives (versions 1 and 2).
#pragma once

#include <memory>

#include "frame/format_reader.h"

namespace torvik {

std::unique_ptr<FormatReader> makeTorvikReader(ArchiveReader& reader, uint32_t start);

}  // namespace torvik
