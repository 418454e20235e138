/*
 * Torvik32 archive engine: the exported C interface.
 *
 * Every function uses the C calling convention. An object handle is always the
 * last argument and the value, when there is one, the first. Booleans are one
 * byte (0 false, 1 true); texts are NUL-terminated ANSI strings of at most 260
 * characters. Nothing throws across this interface: failures are reported by
 * result and by the object's error field.
 */
#ifndef TORVIK32_H
#define TORVIK32_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  define TORVIK_CALL __cdecl
#  if defined(TORVIK32_BUILDING)
#    define TORVIK_API __declspec(dllexport)
#  else
#    define TORVIK_API __declspec(dllimport)
#  endif
#else
#  define TORVIK_CALL
#  if defined(TORVIK32_BUILDING)
#    define TORVIK_API __attribute__((visibility("default")))
#  else
#    define TORVIK_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char TvBool;   /* one byte: 0 false, 1 true */
typedef int32_t TvError;        /* engine error code */
typedef int32_t TvFormat;       /* format code */
/* Opaque caller values (user data, binding slots): 32 bits on the 32-bit target,
 * pointer-sized elsewhere so that a pointer always fits. */
typedef uintptr_t TvOpaque;

/* ---- Engine error codes ------------------------------------------------ */
enum {
    noEngineError = 0,
    engineErrorAborted = 1,
    engineErrorNoMemory = 2,
    engineErrorFormatNotSupported = 3,
    engineErrorMethodNotSupported = 4,
    engineErrorInputScan = 5,
    engineErrorInputOpen = 6,
    engineErrorSeekError = 7,
    engineErrorReadError = 8,
    engineErrorEOF = 9,
    engineErrorOutputOpen = 10,
    engineErrorWriteError = 11,
    engineErrorCloseError = 12,
    engineErrorDelete = 13,
    engineErrorGetDirError = 14,
    engineErrorSetDirError = 15,
    engineErrorSetInfo = 16,
    engineErrorGetInfo = 17,
    engineErrorFolderCreate = 18,
    engineErrorDestFolderCreate = 19,
    engineErrorDosReserved = 20,
    engineErrorInvalidFormat = 21,
    engineErrorInvalidFilename = 22,
    engineErrorInvalidData = 23,
    engineErrorSegmented = 24,
    engineErrorEncrypted = 25,
    engineErrorCollision = 26,
    engineErrorNumberOfFiles = 27,
    engineErrorIsAFolder = 28,
    engineErrorPathnameTooLong = 29,
    engineErrorSegmentOutOfSequence = 30,
    engineErrorInvalidSegmentSize = 31,
    engineErrorIncorrectPassword = 32,
    engineErrorNoOpenArchive = 33,
    engineErrorMax = 34
};

/* ---- Format codes ------------------------------------------------------ */
enum {
    formatUnknown = 0,
    formatEmpty = 1,
    formatEOF = 2,
    formatTorvik = 3,
    formatCompactPro = 4,
    formatZip = 5,
    formatArc = 6,
    formatArj = 7,
    formatLha = 8,
    formatHa = 9,
    formatRar = 10,
    formatGzip = 11,
    formatUnixCompress = 12,
    formatScoCompress = 13,
    formatUnixPack = 14,
    formatUnixCompact = 15,
    formatFreeze = 16,
    formatUuencode = 17,
    formatBinHex = 18,
    formatBtoa = 19,
    formatMime = 20,
    formatUnixTar = 21,
    formatMacBinary = 22,
    formatMacBinaryInfo = 23,
    formatMacBinaryData = 24,
    formatMacBinaryRsrc = 25,
    formatTorvikSegment = 26,
    formatTorvikSegmentN = 27,
    formatKestrane = 28,
    formatCount = 29
};

/* ---- Errors, format names and version ---------------------------------- */
TORVIK_API const char* TORVIK_CALL getEngineErrorString(TvError code);
TORVIK_API const char* TORVIK_CALL getEngineErrorStringLong(TvError code);
TORVIK_API const char* TORVIK_CALL getEngineFormatString(TvFormat code);
TORVIK_API const char* TORVIK_CALL getEngineFormatStringLong(TvFormat code);
TORVIK_API int32_t TORVIK_CALL getEngineMajorVersion(void);
TORVIK_API int32_t TORVIK_CALL getEngineMinorVersion(void);
TORVIK_API int32_t TORVIK_CALL getEngineBuildNumber(void);
TORVIK_API int32_t TORVIK_CALL getEngineBuildType(void);
TORVIK_API int32_t TORVIK_CALL getEngineDebugLevel(void);
TORVIK_API int32_t TORVIK_CALL getEngineReleaseYear(void);
TORVIK_API int32_t TORVIK_CALL getEngineReleaseMonth(void);
TORVIK_API int32_t TORVIK_CALL getEngineReleaseDay(void);
TORVIK_API int32_t TORVIK_CALL getEngineReleaseHour(void);
TORVIK_API int32_t TORVIK_CALL getEngineReleaseMinute(void);
TORVIK_API const char* TORVIK_CALL getEngineVersionString(void);

/* ---- Archive writer ---------------------------------------------------- */
/* A writer packs files and folders into one new archive. Create it with
 * newArchiveWriter, configure it, call createArchive, read getWriterError and
 * getWriterArchiveName, and free it with deleteArchiveWriter. Texts returned
 * by getters stay valid until that field changes or the writer is freed. */
typedef struct ArchiveWriter ArchiveWriter;

/* Callbacks: the writer's handle comes last. Boolean answers default to true;
 * callbacks without a result default to doing nothing. */
typedef TvBool (TORVIK_CALL *WriterErrorProc)(TvError code, ArchiveWriter* writer);
typedef void (TORVIK_CALL *WriterProgressSizeBeginProc)(uint32_t totalBytes, ArchiveWriter* writer);
typedef TvBool (TORVIK_CALL *WriterProgressSizeMoveProc)(uint32_t bytesDone, ArchiveWriter* writer);
typedef void (TORVIK_CALL *WriterProgressSizeEndProc)(ArchiveWriter* writer);
typedef void (TORVIK_CALL *WriterProgressFilesBeginProc)(int32_t fileCount, ArchiveWriter* writer);
typedef TvBool (TORVIK_CALL *WriterProgressFilesDoneProc)(int32_t filesDone, ArchiveWriter* writer);
typedef void (TORVIK_CALL *WriterProgressFilesEndProc)(ArchiveWriter* writer);
typedef TvBool (TORVIK_CALL *WriterArchiveCreateBeginProc)(ArchiveWriter* writer);
typedef void (TORVIK_CALL *WriterArchiveChangedNameProc)(const char* newName, ArchiveWriter* writer);
typedef void (TORVIK_CALL *WriterArchiveCreateEndProc)(ArchiveWriter* writer);
/* Never fired by this engine's format writers. */
typedef void (TORVIK_CALL *WriterArchiveSizeProc)(uint32_t archiveBytes, ArchiveWriter* writer);
typedef TvBool (TORVIK_CALL *WriterFileScanProc)(ArchiveWriter* writer);
typedef TvBool (TORVIK_CALL *WriterFileEncodeBeginProc)(ArchiveWriter* writer);
typedef void (TORVIK_CALL *WriterFileEncodeEndProc)(ArchiveWriter* writer);
/* Never fired by this engine's format writers. */
typedef TvBool (TORVIK_CALL *WriterFileDeleteProc)(const char* path, ArchiveWriter* writer);

/* Life cycle */
TORVIK_API ArchiveWriter* TORVIK_CALL newArchiveWriter(void);
TORVIK_API void TORVIK_CALL deleteArchiveWriter(ArchiveWriter* writer);

/* Binding slots: stored for a language binding layer, never read by the engine. */
TORVIK_API void TORVIK_CALL setJavaWriter(TvOpaque value, ArchiveWriter* writer);
TORVIK_API TvOpaque TORVIK_CALL getJavaWriter(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setCppWriter(TvOpaque value, ArchiveWriter* writer);
TORVIK_API TvOpaque TORVIK_CALL getCppWriter(ArchiveWriter* writer);

/* Format selection (codes outside 0..28 answer false and change nothing) */
TORVIK_API TvBool TORVIK_CALL canWrite(TvFormat format, ArchiveWriter* writer);
TORVIK_API TvBool TORVIK_CALL willWrite(TvFormat format, ArchiveWriter* writer);
TORVIK_API TvBool TORVIK_CALL doWrite(TvFormat format, ArchiveWriter* writer);
TORVIK_API TvFormat TORVIK_CALL doNotWrite(TvFormat format, ArchiveWriter* writer);
TORVIK_API TvBool TORVIK_CALL doWriteAll(ArchiveWriter* writer);
TORVIK_API TvBool TORVIK_CALL doNotWriteAny(ArchiveWriter* writer);

/* Settings */
TORVIK_API void TORVIK_CALL setWriterTextOut(int32_t mode, ArchiveWriter* writer);
TORVIK_API int32_t TORVIK_CALL getWriterTextOut(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterCompLevel(int32_t level, ArchiveWriter* writer);
TORVIK_API int32_t TORVIK_CALL getWriterCompLevel(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterOnConflict(int32_t mode, ArchiveWriter* writer);
TORVIK_API int32_t TORVIK_CALL getWriterOnConflict(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterUserData(TvOpaque value, ArchiveWriter* writer);
TORVIK_API TvOpaque TORVIK_CALL getWriterUserData(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterArchiveFormat(TvFormat format, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterMacType(uint32_t type, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterMacCreator(uint32_t creator, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterArchiveName(const char* name, ArchiveWriter* writer);
TORVIK_API const char* TORVIK_CALL getWriterArchiveName(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterFileName(const char* name, ArchiveWriter* writer);
TORVIK_API const char* TORVIK_CALL getWriterFileName(ArchiveWriter* writer);

/* Password and key: private copies, overwritten with zeros before they are freed. */
TORVIK_API TvBool TORVIK_CALL setWriterPassword(const char* password, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL deleteWriterPassword(ArchiveWriter* writer);
TORVIK_API TvBool TORVIK_CALL setWriterKey(const void* key, uint32_t size, ArchiveWriter* writer);
TORVIK_API TvBool TORVIK_CALL setWriterKeySize(uint32_t size, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL deleteWriterKey(ArchiveWriter* writer);

/* Errors */
TORVIK_API TvError TORVIK_CALL getWriterError(ArchiveWriter* writer);
/* The system's error number (errno; GetLastError on Windows) behind the last
 * failure that came from the system: a source that could not be read (set
 * before the Error callback), an archive that could not be created. */
TORVIK_API TvError TORVIK_CALL getWriterExtError(ArchiveWriter* writer);

/* Callbacks (setWriterError installs the Error callback; it does not touch the error field) */
TORVIK_API void TORVIK_CALL setWriterError(WriterErrorProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterError(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterProgressSizeBegin(WriterProgressSizeBeginProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterProgressSizeBegin(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterProgressSizeMove(WriterProgressSizeMoveProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterProgressSizeMove(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterProgressSizeEnd(WriterProgressSizeEndProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterProgressSizeEnd(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterProgressFilesBegin(WriterProgressFilesBeginProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterProgressFilesBegin(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterProgressFilesDone(WriterProgressFilesDoneProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterProgressFilesDone(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterProgressFilesEnd(WriterProgressFilesEndProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterProgressFilesEnd(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterArchiveCreateBegin(WriterArchiveCreateBeginProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterArchiveCreateBegin(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterArchiveChangedName(WriterArchiveChangedNameProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterArchiveChangedName(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterArchiveCreateEnd(WriterArchiveCreateEndProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterArchiveCreateEnd(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterArchiveSize(WriterArchiveSizeProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterArchiveSize(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterFileScan(WriterFileScanProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterFileScan(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterFileEncodeBegin(WriterFileEncodeBeginProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterFileEncodeBegin(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterFileEncodeEnd(WriterFileEncodeEndProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterFileEncodeEnd(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL setWriterFileDelete(WriterFileDeleteProc proc, ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetWriterFileDelete(ArchiveWriter* writer);
TORVIK_API void TORVIK_CALL resetAllWriterCallbacks(ArchiveWriter* writer);

/* Creation: paths is a null-terminated array of file and folder paths. True on
 * success; on failure false, and getWriterError tells why. */
TORVIK_API TvBool TORVIK_CALL createArchive(const char* const* paths, ArchiveWriter* writer);

/* ---- Archive reader and classifier ------------------------------------- */
/* A reader examines and unpacks one archive file:
 *   r = newArchiveReader(); openArchive(path, r); setReaderDestination(dir, r);
 *   decodeArchive(r);  (runs classifyArchive and scanArchive first when needed)
 *   deleteArchiveReader(r);
 * Every callback gets the reader last; Boolean callbacks default to true. */
typedef struct TvArchiveReader TvArchiveReader;

typedef TvBool (TORVIK_CALL *TvReaderErrorProc)(TvError code, TvArchiveReader* reader);
typedef void (TORVIK_CALL *TvReaderNotifyProc)(TvArchiveReader* reader);
typedef TvBool (TORVIK_CALL *TvReaderAskProc)(TvArchiveReader* reader);
typedef void (TORVIK_CALL *TvReaderSizeProc)(uint32_t bytes, TvArchiveReader* reader);
typedef TvBool (TORVIK_CALL *TvReaderSizeAskProc)(uint32_t bytes, TvArchiveReader* reader);
typedef void (TORVIK_CALL *TvReaderCountProc)(int32_t count, TvArchiveReader* reader);
typedef TvBool (TORVIK_CALL *TvReaderCountAskProc)(int32_t count, TvArchiveReader* reader);
typedef TvBool (TORVIK_CALL *TvReaderItemAskProc)(uint32_t item, TvArchiveReader* reader);
typedef void (TORVIK_CALL *TvReaderNameProc)(const char* name, TvArchiveReader* reader);

/* Callback types by slot */
typedef TvReaderErrorProc TvReaderError;                /* engine error; true goes on */
typedef TvReaderNotifyProc TvReaderProgressScanBegin;
typedef TvReaderAskProc TvReaderProgressScanStep;       /* false ends the scan */
typedef TvReaderNotifyProc TvReaderProgressScanEnd;
typedef TvReaderSizeProc TvReaderProgressSizeBegin;     /* total bytes */
typedef TvReaderSizeAskProc TvReaderProgressSizeMove;   /* bytes done; false ends decoding */
typedef TvReaderNotifyProc TvReaderProgressSizeEnd;
typedef TvReaderCountProc TvReaderProgressFilesBegin;   /* number of items */
typedef TvReaderCountAskProc TvReaderProgressFilesDone; /* items done */
typedef TvReaderNotifyProc TvReaderProgressFilesEnd;
typedef TvReaderAskProc TvReaderArchiveNext;            /* never fired */
typedef TvReaderAskProc TvReaderArchiveInfo;
typedef TvReaderAskProc TvReaderArchiveDecodeBegin;     /* false skips the archive */
typedef TvReaderNotifyProc TvReaderArchiveDecodeEnd;
typedef TvReaderItemAskProc TvReaderFileInfo;           /* item value; false ends the scan */
typedef TvReaderItemAskProc TvReaderFileDecodeBegin;    /* item value; false skips the item */
typedef TvReaderNotifyProc TvReaderFileDecodeEnd;
typedef TvReaderNameProc TvReaderFileNewName;           /* never fired */
typedef TvReaderNameProc TvReaderFileChangedName;       /* the new output path */
typedef TvReaderAskProc TvReaderFileDelete;             /* true deletes a failed output */

/* Life cycle and stages */
TORVIK_API TvArchiveReader* TORVIK_CALL newArchiveReader(void);
TORVIK_API void TORVIK_CALL deleteArchiveReader(TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL openArchive(const char* path, TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL closeArchive(TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL classifyArchive(TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL scanArchive(TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL decodeArchive(TvArchiveReader* reader);

/* Format selection (the caller's own flags; the engine does not consult them) */
TORVIK_API TvBool TORVIK_CALL canClassify(TvFormat format, TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL canRead(TvFormat format, TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL willClassify(TvFormat format, TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL willRead(TvFormat format, TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL doClassify(TvFormat format, TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL doRead(TvFormat format, TvArchiveReader* reader);
TORVIK_API TvFormat TORVIK_CALL doNotClassify(TvFormat format, TvArchiveReader* reader);
TORVIK_API TvFormat TORVIK_CALL doNotRead(TvFormat format, TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL doClassifyAll(TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL doReadAll(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL doNotClassifyAny(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL doNotReadAny(TvArchiveReader* reader);

/* Settings */
TORVIK_API void TORVIK_CALL setRealPathChar(char c, TvArchiveReader* reader);
TORVIK_API char TORVIK_CALL getRealPathChar(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setErsatzPathChar(char c, TvArchiveReader* reader);
TORVIK_API char TORVIK_CALL getErsatzPathChar(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderTextOut(int32_t mode, TvArchiveReader* reader);
TORVIK_API int32_t TORVIK_CALL getReaderTextOut(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderMacBinaryOut(int32_t mode, TvArchiveReader* reader);
TORVIK_API int32_t TORVIK_CALL getReaderMacBinaryOut(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderOnConflict(int32_t mode, TvArchiveReader* reader);
TORVIK_API int32_t TORVIK_CALL getReaderOnConflict(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderUserData(TvOpaque data, TvArchiveReader* reader);
TORVIK_API TvOpaque TORVIK_CALL getReaderUserData(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderDestination(const char* folder, TvArchiveReader* reader);
TORVIK_API const char* TORVIK_CALL getReaderDestination(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderFileName(const char* name, TvArchiveReader* reader);
TORVIK_API const char* TORVIK_CALL getReaderFileName(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderArchivePosition(uint32_t position, TvArchiveReader* reader);
TORVIK_API uint32_t TORVIK_CALL getReaderArchivePosition(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setClassifierSpan(uint32_t span, TvArchiveReader* reader);
TORVIK_API uint32_t TORVIK_CALL getClassifierSpan(TvArchiveReader* reader);
/* Item positions ended by 0xFFFFFFFF; the reader keeps the pointer, not a copy. */
TORVIK_API void TORVIK_CALL setReaderPositionList(const uint32_t* positions, TvArchiveReader* reader);
TORVIK_API const char* TORVIK_CALL getReaderArchiveName(TvArchiveReader* reader);
TORVIK_API TvFormat TORVIK_CALL getReaderArchiveFormat(TvArchiveReader* reader);
TORVIK_API int32_t TORVIK_CALL getReaderItems(TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL readerHasMultipleRoots(TvArchiveReader* reader);
TORVIK_API const char* TORVIK_CALL getReaderRootName(TvArchiveReader* reader);
TORVIK_API uint32_t TORVIK_CALL getReaderCompSize(TvArchiveReader* reader);
TORVIK_API uint32_t TORVIK_CALL getReaderUncompSize(TvArchiveReader* reader);
/* The item a scan is listing, valid inside the FileInfo callback: its stored
 * path ('/' between levels, UTF-8), sizes, method name ("stored", "deflated",
 * "folder", ...), modification time (seconds since 1970, -1 when not known). */
TORVIK_API const char* TORVIK_CALL getReaderItemPath(TvArchiveReader* reader);
TORVIK_API uint32_t TORVIK_CALL getReaderItemSize(TvArchiveReader* reader);
TORVIK_API uint32_t TORVIK_CALL getReaderItemCompSize(TvArchiveReader* reader);
TORVIK_API const char* TORVIK_CALL getReaderItemMethod(TvArchiveReader* reader);
TORVIK_API int64_t TORVIK_CALL getReaderItemTime(TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL readerItemIsFolder(TvArchiveReader* reader);
TORVIK_API TvError TORVIK_CALL getReaderError(TvArchiveReader* reader);
/* The system's error number (errno; GetLastError on Windows) behind the last
 * failure that came from the system, such as an output file that could not be
 * created; 0 when there was none. */
TORVIK_API int32_t TORVIK_CALL getReaderExtError(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setJavaReader(TvOpaque value, TvArchiveReader* reader);
TORVIK_API TvOpaque TORVIK_CALL getJavaReader(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setCppReader(TvOpaque value, TvArchiveReader* reader);
TORVIK_API TvOpaque TORVIK_CALL getCppReader(TvArchiveReader* reader);

/* Password and key (kept as wiped private copies; no decoder uses them) */
TORVIK_API TvBool TORVIK_CALL setReaderPassword(const char* password, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL deleteReaderPassword(TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL setReaderKey(const void* bytes, uint32_t count, TvArchiveReader* reader);
TORVIK_API TvBool TORVIK_CALL setReaderKeySize(uint32_t count, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL deleteReaderKey(TvArchiveReader* reader);

/* Callbacks: set and reset, in slot order */
TORVIK_API void TORVIK_CALL setReaderError(TvReaderError proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderError(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderProgressScanBegin(TvReaderProgressScanBegin proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderProgressScanBegin(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderProgressScanStep(TvReaderProgressScanStep proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderProgressScanStep(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderProgressScanEnd(TvReaderProgressScanEnd proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderProgressScanEnd(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderProgressSizeBegin(TvReaderProgressSizeBegin proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderProgressSizeBegin(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderProgressSizeMove(TvReaderProgressSizeMove proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderProgressSizeMove(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderProgressSizeEnd(TvReaderProgressSizeEnd proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderProgressSizeEnd(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderProgressFilesBegin(TvReaderProgressFilesBegin proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderProgressFilesBegin(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderProgressFilesDone(TvReaderProgressFilesDone proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderProgressFilesDone(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderProgressFilesEnd(TvReaderProgressFilesEnd proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderProgressFilesEnd(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderArchiveNext(TvReaderArchiveNext proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderArchiveNext(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderArchiveInfo(TvReaderArchiveInfo proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderArchiveInfo(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderArchiveDecodeBegin(TvReaderArchiveDecodeBegin proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderArchiveDecodeBegin(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderArchiveDecodeEnd(TvReaderArchiveDecodeEnd proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderArchiveDecodeEnd(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderFileInfo(TvReaderFileInfo proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderFileInfo(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderFileDecodeBegin(TvReaderFileDecodeBegin proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderFileDecodeBegin(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderFileDecodeEnd(TvReaderFileDecodeEnd proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderFileDecodeEnd(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderFileNewName(TvReaderFileNewName proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderFileNewName(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderFileChangedName(TvReaderFileChangedName proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderFileChangedName(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL setReaderFileDelete(TvReaderFileDelete proc, TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetReaderFileDelete(TvArchiveReader* reader);
TORVIK_API void TORVIK_CALL resetAllReaderCallbacks(TvArchiveReader* reader);

#ifdef __cplusplus
}
#endif

#endif /* TORVIK32_H */
