// The run of createArchive: the table of formats gives the format writer.
#include <new>

#include "frame/archive_writer.h"
#include "frame/format_writer.h"
#include "registry/formats.h"

using namespace torvik;

int32_t ArchiveWriter::createArchive(const char* const* paths)
{
    static const char* const kNoPaths[] = {nullptr};
    setFormatWriter(nullptr);
    int32_t result;
    try {
        const FormatRow* row = formatRow(archiveFormat);
        std::unique_ptr<FormatWriter> made = row && row->makeWriter ? row->makeWriter(*this) : nullptr;
        if (!row || !row->makeWriter) {
            result = engineErrorFormatNotSupported;
        } else if (!made) {
            result = engineErrorNoMemory;
        } else {
            FormatWriter& writer = *made;
            setFormatWriter(std::move(made));
            result = writer.create(paths ? paths : kNoPaths);
        }
    } catch (const std::bad_alloc&) {
        result = engineErrorNoMemory;
    } catch (...) {
        result = engineErrorAborted;  // nothing may escape into the caller
    }
    if (outputFile().isOpen()) outputFile().close();
    error = result;
    return result;
}
