// FormatWriter: the per-format half of an archive writer. The writer's
// createArchive makes one for its archive format through the table of formats
// (registry/formats.h, the only place that maps a format code to its writer)
// and runs its create operation.
#pragma once

#include <cstdint>
#include <memory>

#include "frame/archive_writer.h"

namespace torvik {

class FormatWriter {
public:
    explicit FormatWriter(ArchiveWriter& owner) : owner_(owner) {}
    virtual ~FormatWriter() = default;
    FormatWriter(const FormatWriter&) = delete;
    FormatWriter& operator=(const FormatWriter&) = delete;

    // Packs the sources (a null-terminated list of paths; never null itself)
    // into a new archive; returns an engine error code.
    virtual int32_t create(const char* const* paths) = 0;

protected:
    ArchiveWriter& owner() { return owner_; }

private:
    ArchiveWriter& owner_;
};

using FormatWriterFactory = std::unique_ptr<FormatWriter> (*)(ArchiveWriter& owner);

}  // namespace torvik
