// The texts of the engine error codes and of the format codes.
#include "core/errors.h"

namespace torvik {

namespace {

// A row of kErrors; the array is indexed directly by the engine error code.
struct ErrorText {
    const char* shortName;
    const char* longText;  // null: same as the short name
};

// The rows must follow the error codes in order from noEngineError to engineErrorMax, because
// errorShortText and errorLongText index the array by the code itself. Only two rows carry a
// longer text; the others fall back to the short name.
constexpr ErrorText kErrors[] = {
    {"noEngineError", nullptr},
    {"engineErrorAborted", nullptr},
    {"engineErrorNoMemory", nullptr},
    {"engineErrorFormatNotSupported", "file format is not supported"},
    {"engineErrorMethodNotSupported", "compression method or a file format variation is not supported"},
    {"engineErrorInputScan", nullptr},
    {"engineErrorInputOpen", nullptr},
    {"engineErrorSeekError", nullptr},
    {"engineErrorReadError", nullptr},
    {"engineErrorEOF", nullptr},
    {"engineErrorOutputOpen", nullptr},
    {"engineErrorWriteError", nullptr},
    {"engineErrorCloseError", nullptr},
    {"engineErrorDelete", nullptr},
    {"engineErrorGetDirError", nullptr},
    {"engineErrorSetDirError", nullptr},
    {"engineErrorSetInfo", nullptr},
    {"engineErrorGetInfo", nullptr},
    {"engineErrorFolderCreate", nullptr},
    {"engineErrorDestFolderCreate", nullptr},
    {"engineErrorDosReserved", nullptr},
    {"engineErrorInvalidFormat", nullptr},
    {"engineErrorInvalidFilename", nullptr},
    {"engineErrorInvalidData", nullptr},
    {"engineErrorSegmented", nullptr},
    {"engineErrorEncrypted", nullptr},
    {"engineErrorCollision", nullptr},
    {"engineErrorNumberOfFiles", nullptr},
    {"engineErrorIsAFolder", nullptr},
    {"engineErrorPathnameTooLong", nullptr},
    {"engineErrorSegmentOutOfSequence", nullptr},
    {"engineErrorInvalidSegmentSize", nullptr},
    {"engineErrorIncorrectPassword", nullptr},
    {"engineErrorNoOpenArchive", "operation attempted on an archive that is not open"},
    {"engineErrorMax", nullptr},
};
// Catches a row gained or lost against the code list: the codes run up to and include
// engineErrorMax, so the array needs engineErrorMax + 1 rows.
static_assert(sizeof(kErrors) / sizeof(kErrors[0]) == engineErrorMax + 1);

// A format code's short name and description; kFormats is indexed by format code, and row 0 also
// serves as the answer for any code out of range.
struct FormatText {
    const char* shortName;
    const char* longName;
};

constexpr FormatText kFormats[] = {
    {"Unknown", "unknown file type"},
    {"Empty", "empty file"},
    {"EOF", "end of file"},
    {"Torvik", "Torvik archive"},
    {"CompactPro", "CompactPro archive"},
    {"Zip", "Zip archive"},
    {"Arc", "Arc archive"},
    {"Arj", "Arj archive"},
    {"Lha", "Lzh/Lha archive"},
    {"Ha", "Ha archive"},
    {"Rar", "Rar archive"},
    {"Gzip", "gzip compressed file"},
    {"UnixCompress", "Unix compress file"},
    {"ScoCompress", "SCO Unix compress file"},
    {"UnixPack", "Unix pack file"},
    {"UnixCompact", "Unix compact file"},
    {"Freeze", "Freeze archive"},
    {"Uuencode", "uuencoded file"},
    {"BinHex", "BinHex encoded file"},
    {"Btoa", "btoa encoded file"},
    {"Mime", "MIME encoded file"},
    {"UnixTar", "Unix tar archive"},
    {"MacBinary", "MacBinary file"},
    {"MacBinaryInfo", "MacBinary header file"},
    {"MacBinaryData", "Macintosh data fork file"},
    {"MacBinaryRsrc", "Macintosh resource fork file"},
    {"TorvikSegment", "first Torvik archive segment"},
    {"TorvikSegmentN", "second or subsequent Torvik archive segment"},
    {"Kestrane", "Kestrane archive"},
};
// formatCount must equal the row count, so a new format code without a row, or a row without a
// code, fails to compile.
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == formatCount);

// Range tests treat codes as unsigned so that negative codes fall outside.
bool knownError(int32_t code) { return static_cast<uint32_t>(code) <= engineErrorMax; }
// Out-of-range codes fall back to row 0, so the format texts are never null; after the unsigned
// cast this includes negative codes, e.g. formatText(-1) gives "Unknown" and "unknown file type".
const FormatText& formatText(int32_t code) { return kFormats[static_cast<uint32_t>(code) < formatCount ? code : 0]; }

}  // namespace

// A code outside 0..engineErrorMax gives the literal "Unknown" and never indexes the table.
const char* errorShortText(int32_t code) { return knownError(code) ? kErrors[code].shortName : "Unknown"; }

const char* errorLongText(int32_t code)
{
    if (!knownError(code)) return "Unknown";
    // A row without a long text answers with its short name, so the row for engineErrorEOF gives
    // "engineErrorEOF" for both texts.
    const ErrorText& e = kErrors[code];
    return e.longText ? e.longText : e.shortName;
}

const char* formatShortText(int32_t code) { return formatText(code).shortName; }
const char* formatLongText(int32_t code) { return formatText(code).longName; }

}  // namespace torvik
