#include "registry/formats.h"

#include "decode/arc_reader.h"
#include "frame/refusing.h"
#include "own/torvik_decode.h"
#include "own/torvik_writer.h"
#include "zip/zip_reader.h"
#include "zip/zip_writer.h"

namespace torvik {

namespace {

// Torvik: every file counts, with files done announced; a damaged entry asks Error.
constexpr ExtractionRules kTorvikRun{.progressInCompressedBytes = false, .announceFiles = true};
// Zip: entries it cannot extract were refused before the run; a damaged one
// asks Error under its own name (true goes on) and is reported at the run's end.
constexpr ExtractionRules kZipRun{.askAboutDamage = true, .damageFailsDecode = true,
                                  .unsupportedMethodIsDamage = false};
// Arc: progress in compressed bytes; a damaged entry asks Error.
constexpr ExtractionRules kArcRun{.progressInCompressedBytes = true};

// format, classifiable, readable, reader, writable, writer, decode rules
constexpr FormatRow kFormats[] = {
    {formatTorvik, true, true, makeTorvikReader, true, makeTorvikFormatWriter, kTorvikRun},
    {formatZip, true, true, makeZipReader, true, makeZipFormatWriter, kZipRun},
    {formatArc, true, true, makeArcReader, false, nullptr, kArcRun},
    {formatArj, false, false, makeRefusingReader, false, nullptr, {}},
    {formatGzip, false, false, makeRefusingReader, false, nullptr, {}},
    {formatUnixCompress, false, false, makeRefusingReader, false, makeRefusingFormatWriter, {}},
    {formatUuencode, false, false, makeRefusingReader, false, makeRefusingFormatWriter, {}},
    {formatBinHex, false, false, makeRefusingReader, false, makeRefusingFormatWriter, {}},
    {formatBtoa, false, false, makeRefusingReader, false, nullptr, {}},
    {formatMime, false, false, makeRefusingReader, false, nullptr, {}},
    {formatMacBinary, false, false, makeRefusingReader, false, makeRefusingFormatWriter, {}},
    {formatTorvikSegment, false, false, makeRefusingReader, false, makeRefusingFormatWriter, {}},
    {formatKestrane, false, false, makeRefusingReader, false, makeRefusingFormatWriter, {}},
};

}  // namespace

const FormatRow* formatRow(int32_t format)
{
    for (const FormatRow& row : kFormats)
        if (row.format == format) return &row;
    return nullptr;
}

bool canClassifyFormat(int32_t format)
{
    const FormatRow* row = formatRow(format);
    return row && row->classifiable;
}

bool canReadFormat(int32_t format)
{
    const FormatRow* row = formatRow(format);
    return row && row->readable;
}

bool canWriteFormat(int32_t format)
{
    const FormatRow* row = formatRow(format);
    return row && row->writable;
}

}  // namespace torvik
