// TorvikFormatWriter: packs files and folder trees into a Torvik archive
// (".trv"): archive header, one 112-byte record per file followed by its data
// (method 13 when that shrinks it, else stored), and folder start and end
// records around each folder's contents, all linked (version 2).
//
// Made by the format-writer table for format code 3; ArchiveWriter runs
// create(). All working storage (the method-13 compressor among it) lives in
// the object for the length of one create, so writers on different threads do
// not meet.
#pragma once

#include <memory>

#include "frame/format_writer.h"

namespace torvik {

std::unique_ptr<FormatWriter> makeTorvikFormatWriter(ArchiveWriter& owner);

// The most top-level entries an archive takes; a further source ends the run
// with engineErrorAborted.
inline constexpr size_t kTorvikMaxTopEntries = 1000;

}  // namespace torvik
