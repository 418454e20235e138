// The table of formats: one row per format code the engine knows anything
// about, saying whether the classifier reports it, which reader unpacks it and
// which writer packs it. The archive reader and the archive writer both take
// their capabilities and their per-format objects from here, so adding a
// format touches this one table.
#pragma once

#include <cstdint>

#include "frame/format_reader.h"
#include "frame/format_writer.h"

namespace torvik {

struct FormatRow {
    int32_t format;
    bool classifiable;              // what canClassify reports
    bool readable;                  // what canRead reports
    FormatReaderFactory makeReader; // null: scanning does nothing, decoding refuses
    bool writable;                  // what canWrite reports
    FormatWriterFactory makeWriter; // null: createArchive refuses at once
    ExtractionRules extraction;     // how its decode differs from the others'
};

// The row of a format code, or null when the engine knows nothing of it.
const FormatRow* formatRow(int32_t format);

bool canClassifyFormat(int32_t format);
bool canReadFormat(int32_t format);
bool canWriteFormat(int32_t format);

}  // namespace torvik
