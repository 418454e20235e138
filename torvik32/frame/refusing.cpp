/*
 * Factories matching FormatReaderFactory and FormatWriterFactory, so that a format's registry row
 * can point at the refusing reader or writer.
 */
#include "frame/refusing.h"

namespace torvik {

std::unique_ptr<FormatReader> makeRefusingReader(ArchiveReader& reader, uint32_t start)
{
    return std::make_unique<RefusingReader>(reader, start);
}

std::unique_ptr<FormatWriter> makeRefusingFormatWriter(ArchiveWriter& owner)
{
    return std::make_unique<RefusingFormatWriter>(owner);
}

}  // namespace torvik
