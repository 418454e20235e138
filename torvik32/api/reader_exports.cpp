// The exported reader functions. Each checks that its handle is a live reader
// (a null, freed or foreign handle gets the neutral answer and nothing is
// touched) and lets no exception escape.
#include <cstring>
#include <new>

#include "core/handle_base.h"
#include "frame/archive_reader.h"
#include "registry/formats.h"
#include "torvik32.h"

using torvik::ArchiveReader;
using torvik::ReaderCallbacks;

namespace {

ArchiveReader* live(TvArchiveReader* r) { return torvik::liveObject<ArchiveReader>(r); }
TvBool B(bool b) { return b ? 1 : 0; }
bool inRange(TvFormat f) { return static_cast<uint32_t>(f) < formatCount; }

// Runs an operation on a live reader, on the file layer it was made on;
// anything thrown becomes the reader's error and the answer false.
template <class Op>
TvBool run(TvArchiveReader* handle, Op&& op)
{
    ArchiveReader* r = live(handle);
    if (!r) return 0;
    torvik::plat::PlatformScope use(&r->platform());
    return torvik::guarded(*r, TvBool{0}, [&] { return B(op(*r)); });
}

// Runs a setter or action without an answer.
template <class Op>
void apply(TvArchiveReader* handle, Op&& op)
{
    ArchiveReader* r = live(handle);
    if (!r) return;
    torvik::plat::PlatformScope use(&r->platform());
    torvik::guarded(*r, 0, [&] {
        op(*r);
        return 0;
    });
}

// Reads a field of a live reader, or gives the fallback.
template <class T, class Get>
T read(TvArchiveReader* handle, T fallback, Get&& get)
{
    ArchiveReader* r = live(handle);
    return r ? get(*r) : fallback;
}

void resetFlags(ArchiveReader& r)
{
    for (int32_t f = formatTorvik; f < formatCount; ++f) {
        r.willClassify[f] = torvik::canClassifyFormat(f);
        r.willRead[f] = torvik::canReadFormat(f);
    }
}

}  // namespace

extern "C" {

// ---- life cycle and stages
TORVIK_API TvArchiveReader* TORVIK_CALL newArchiveReader(void)
{
    auto* r = new (std::nothrow) ArchiveReader;
    if (!r) return nullptr;
    resetFlags(*r);
    return r->handle();
}
TORVIK_API void TORVIK_CALL deleteArchiveReader(TvArchiveReader* r) { delete live(r); }
TORVIK_API TvBool TORVIK_CALL openArchive(const char* path, TvArchiveReader* r)
{
    return run(r, [&](ArchiveReader& a) { return a.open(path); });
}
TORVIK_API TvBool TORVIK_CALL closeArchive(TvArchiveReader* r)
{
    return run(r, [](ArchiveReader& a) { return a.close(); });
}
TORVIK_API TvBool TORVIK_CALL classifyArchive(TvArchiveReader* r)
{
    return run(r, [](ArchiveReader& a) { return a.classify(); });
}
TORVIK_API TvBool TORVIK_CALL scanArchive(TvArchiveReader* r)
{
    return run(r, [](ArchiveReader& a) { return a.scan(); });
}
TORVIK_API TvBool TORVIK_CALL decodeArchive(TvArchiveReader* r)
{
    return run(r, [](ArchiveReader& a) { return a.decode(); });
}

// ---- format selection
TORVIK_API TvBool TORVIK_CALL canClassify(TvFormat f, TvArchiveReader*) { return B(inRange(f) && torvik::canClassifyFormat(f)); }
TORVIK_API TvBool TORVIK_CALL canRead(TvFormat f, TvArchiveReader*) { return B(inRange(f) && torvik::canReadFormat(f)); }
TORVIK_API TvBool TORVIK_CALL willClassify(TvFormat f, TvArchiveReader* r)
{
    return read(r, TvBool{0}, [&](ArchiveReader& a) { return B(inRange(f) && a.willClassify[f]); });
}
TORVIK_API TvBool TORVIK_CALL willRead(TvFormat f, TvArchiveReader* r)
{
    return read(r, TvBool{0}, [&](ArchiveReader& a) { return B(inRange(f) && a.willRead[f]); });
}
TORVIK_API TvBool TORVIK_CALL doClassify(TvFormat f, TvArchiveReader* r)
{
    return read(r, TvBool{0}, [&](ArchiveReader& a) {
        if (!inRange(f)) return TvBool{0};
        a.willClassify[f] = torvik::canClassifyFormat(f);
        return TvBool(a.willClassify[f]);
    });
}
TORVIK_API TvBool TORVIK_CALL doRead(TvFormat f, TvArchiveReader* r)
{
    return read(r, TvBool{0}, [&](ArchiveReader& a) {
        if (!inRange(f)) return TvBool{0};
        a.willRead[f] = torvik::canReadFormat(f);
        return TvBool(a.willRead[f]);
    });
}
TORVIK_API TvFormat TORVIK_CALL doNotClassify(TvFormat f, TvArchiveReader* r)
{
    return read(r, TvFormat{0}, [&](ArchiveReader& a) {
        if (!inRange(f)) return TvFormat{0};
        a.willClassify[f] = 0;
        return f;
    });
}
TORVIK_API TvFormat TORVIK_CALL doNotRead(TvFormat f, TvArchiveReader* r)
{
    return read(r, TvFormat{0}, [&](ArchiveReader& a) {
        if (!inRange(f)) return TvFormat{0};
        a.willRead[f] = 0;
        return f;
    });
}
TORVIK_API TvBool TORVIK_CALL doClassifyAll(TvArchiveReader* r)
{
    if (!live(r)) return 0;
    bool all = true;
    for (TvFormat f = formatTorvik; f < formatCount; ++f) all = doClassify(f, r) && all;
    return B(all);
}
TORVIK_API TvBool TORVIK_CALL doReadAll(TvArchiveReader* r)
{
    if (!live(r)) return 0;
    bool all = true;
    for (TvFormat f = formatTorvik; f < formatCount; ++f) all = doRead(f, r) && all;
    return B(all);
}
TORVIK_API void TORVIK_CALL doNotClassifyAny(TvArchiveReader* r)
{
    apply(r, [](ArchiveReader& a) {
        for (TvFormat f = formatTorvik; f < formatCount; ++f) a.willClassify[f] = 0;
    });
}
TORVIK_API void TORVIK_CALL doNotReadAny(TvArchiveReader* r)
{
    apply(r, [](ArchiveReader& a) {
        for (TvFormat f = formatTorvik; f < formatCount; ++f) a.willRead[f] = 0;
    });
}

// ---- settings: a plain field each
#define TV_READER_FIELD(SetName, GetName, Type, field, fallback)                                        \
    TORVIK_API void TORVIK_CALL SetName(Type v, TvArchiveReader* r)                                      \
    {                                                                                                    \
        apply(r, [&](ArchiveReader& a) { a.field = v; });                                               \
    }                                                                                                    \
    TORVIK_API Type TORVIK_CALL GetName(TvArchiveReader* r)                                              \
    {                                                                                                    \
        return read(r, Type(fallback), [](ArchiveReader& a) { return Type(a.field); });                  \
    }

TV_READER_FIELD(setRealPathChar, getRealPathChar, char, realPathChar, 0)
TV_READER_FIELD(setErsatzPathChar, getErsatzPathChar, char, ersatzPathChar, 0)
TV_READER_FIELD(setReaderTextOut, getReaderTextOut, int32_t, textOut, 0)
TV_READER_FIELD(setReaderMacBinaryOut, getReaderMacBinaryOut, int32_t, macBinaryOut, 0)
TV_READER_FIELD(setReaderOnConflict, getReaderOnConflict, int32_t, onConflict, 0)
TV_READER_FIELD(setReaderUserData, getReaderUserData, TvOpaque, userData, 0)
TV_READER_FIELD(setClassifierSpan, getClassifierSpan, uint32_t, classifierSpan, 0)
TV_READER_FIELD(setJavaReader, getJavaReader, TvOpaque, javaSlot, 0)
TV_READER_FIELD(setCppReader, getCppReader, TvOpaque, cppSlot, 0)
#undef TV_READER_FIELD

TORVIK_API void TORVIK_CALL setReaderDestination(const char* t, TvArchiveReader* r)
{
    apply(r, [&](ArchiveReader& a) { a.setDestination(t); });
}
TORVIK_API const char* TORVIK_CALL getReaderDestination(TvArchiveReader* r)
{
    return read(r, "", [](ArchiveReader& a) { return a.destination().c_str(); });
}
TORVIK_API void TORVIK_CALL setReaderFileName(const char* t, TvArchiveReader* r)
{
    apply(r, [&](ArchiveReader& a) { a.setFileName(t); });
}
TORVIK_API const char* TORVIK_CALL getReaderFileName(TvArchiveReader* r)
{
    return read(r, "", [](ArchiveReader& a) { return a.fileName().c_str(); });
}
TORVIK_API void TORVIK_CALL setReaderArchivePosition(uint32_t v, TvArchiveReader* r)
{
    apply(r, [&](ArchiveReader& a) { a.setArchivePosition(v); });
}
TORVIK_API uint32_t TORVIK_CALL getReaderArchivePosition(TvArchiveReader* r)
{
    return read(r, uint32_t{0}, [](ArchiveReader& a) { return a.archivePosition(); });
}
TORVIK_API void TORVIK_CALL setReaderPositionList(const uint32_t* list, TvArchiveReader* r)
{
    apply(r, [&](ArchiveReader& a) { a.positionList = list; });
}
TORVIK_API const char* TORVIK_CALL getReaderArchiveName(TvArchiveReader* r)
{
    return read(r, "", [](ArchiveReader& a) { return a.archiveName().c_str(); });
}
TORVIK_API TvFormat TORVIK_CALL getReaderArchiveFormat(TvArchiveReader* r)
{
    return read(r, TvFormat{formatUnknown}, [](ArchiveReader& a) { return TvFormat(a.archiveFormat()); });
}
TORVIK_API int32_t TORVIK_CALL getReaderItems(TvArchiveReader* r)
{
    return read(r, int32_t{0}, [](ArchiveReader& a) { return a.items; });
}
TORVIK_API TvBool TORVIK_CALL readerHasMultipleRoots(TvArchiveReader* r)
{
    return read(r, TvBool{0}, [](ArchiveReader& a) { return B(a.multipleRoots); });
}
TORVIK_API const char* TORVIK_CALL getReaderRootName(TvArchiveReader* r)
{
    return read(r, "", [](ArchiveReader& a) { return a.rootName.c_str(); });
}
TORVIK_API uint32_t TORVIK_CALL getReaderCompSize(TvArchiveReader* r)
{
    return read(r, uint32_t{0}, [](ArchiveReader& a) { return a.compSize; });
}
TORVIK_API uint32_t TORVIK_CALL getReaderUncompSize(TvArchiveReader* r)
{
    return read(r, uint32_t{0}, [](ArchiveReader& a) { return a.uncompSize; });
}
// the item being listed: valid inside FileInfo
TORVIK_API const char* TORVIK_CALL getReaderItemPath(TvArchiveReader* r)
{
    return read(r, "", [](ArchiveReader& a) { return a.item.path.c_str(); });
}
TORVIK_API uint32_t TORVIK_CALL getReaderItemSize(TvArchiveReader* r)
{
    return read(r, uint32_t{0}, [](ArchiveReader& a) { return a.item.size; });
}
TORVIK_API uint32_t TORVIK_CALL getReaderItemCompSize(TvArchiveReader* r)
{
    return read(r, uint32_t{0}, [](ArchiveReader& a) { return a.item.packedSize; });
}
TORVIK_API const char* TORVIK_CALL getReaderItemMethod(TvArchiveReader* r)
{
    return read(r, "", [](ArchiveReader& a) { return a.item.method.c_str(); });
}
TORVIK_API int64_t TORVIK_CALL getReaderItemTime(TvArchiveReader* r)
{
    return read(r, int64_t{-1}, [](ArchiveReader& a) { return a.item.modified; });
}
TORVIK_API TvBool TORVIK_CALL readerItemIsFolder(TvArchiveReader* r)
{
    return read(r, TvBool{0}, [](ArchiveReader& a) { return B(a.item.isFolder); });
}
TORVIK_API TvError TORVIK_CALL getReaderError(TvArchiveReader* r)
{
    return read(r, TvError{noEngineError}, [](ArchiveReader& a) { return TvError(a.error()); });
}
TORVIK_API int32_t TORVIK_CALL getReaderExtError(TvArchiveReader* r)
{
    return read(r, int32_t{0}, [](ArchiveReader& a) { return a.extError; });
}

// ---- password and key
namespace {

TvBool storeSecret(TvArchiveReader* r, torvik::SecretBytes ArchiveReader::*slot, const void* data, size_t size)
{
    ArchiveReader* a = live(r);
    if (!a) return 0;
    try {
        (a->*slot).assign(data, size);
    } catch (const std::bad_alloc&) {
        a->setError(engineErrorNoMemory);
        return 0;
    }
    a->setError(noEngineError);
    return 1;
}

}  // namespace

TORVIK_API TvBool TORVIK_CALL setReaderPassword(const char* t, TvArchiveReader* r)
{
    const char* text = t ? t : "";
    return storeSecret(r, &ArchiveReader::password, text, std::strlen(text));
}
TORVIK_API void TORVIK_CALL deleteReaderPassword(TvArchiveReader* r)
{
    apply(r, [](ArchiveReader& a) { a.password.clear(); });
}
TORVIK_API TvBool TORVIK_CALL setReaderKey(const void* bytes, uint32_t count, TvArchiveReader* r)
{
    return storeSecret(r, &ArchiveReader::key, bytes, count);
}
TORVIK_API TvBool TORVIK_CALL setReaderKeySize(uint32_t count, TvArchiveReader* r)
{
    return storeSecret(r, &ArchiveReader::key, nullptr, count);
}
TORVIK_API void TORVIK_CALL deleteReaderKey(TvArchiveReader* r)
{
    apply(r, [](ArchiveReader& a) { a.key.clear(); });
}

// ---- callbacks: set and reset, in slot order
#define TV_READER_CALLBACK(Name, member)                                                                  \
    TORVIK_API void TORVIK_CALL setReader##Name(TvReader##Name proc, TvArchiveReader* r)                  \
    {                                                                                                     \
        apply(r, [&](ArchiveReader& a) { a.callbacks.member = proc; });                                  \
    }                                                                                                     \
    TORVIK_API void TORVIK_CALL resetReader##Name(TvArchiveReader* r)                                     \
    {                                                                                                     \
        apply(r, [](ArchiveReader& a) { a.callbacks.member = nullptr; });                                \
    }

TV_READER_CALLBACK(Error, error)
TV_READER_CALLBACK(ProgressScanBegin, progressScanBegin)
TV_READER_CALLBACK(ProgressScanStep, progressScanStep)
TV_READER_CALLBACK(ProgressScanEnd, progressScanEnd)
TV_READER_CALLBACK(ProgressSizeBegin, progressSizeBegin)
TV_READER_CALLBACK(ProgressSizeMove, progressSizeMove)
TV_READER_CALLBACK(ProgressSizeEnd, progressSizeEnd)
TV_READER_CALLBACK(ProgressFilesBegin, progressFilesBegin)
TV_READER_CALLBACK(ProgressFilesDone, progressFilesDone)
TV_READER_CALLBACK(ProgressFilesEnd, progressFilesEnd)
TV_READER_CALLBACK(ArchiveNext, archiveNext)
TV_READER_CALLBACK(ArchiveInfo, archiveInfo)
TV_READER_CALLBACK(ArchiveDecodeBegin, archiveDecodeBegin)
TV_READER_CALLBACK(ArchiveDecodeEnd, archiveDecodeEnd)
TV_READER_CALLBACK(FileInfo, fileInfo)
TV_READER_CALLBACK(FileDecodeBegin, fileDecodeBegin)
TV_READER_CALLBACK(FileDecodeEnd, fileDecodeEnd)
TV_READER_CALLBACK(FileNewName, fileNewName)
TV_READER_CALLBACK(FileChangedName, fileChangedName)
TV_READER_CALLBACK(FileDelete, fileDelete)
#undef TV_READER_CALLBACK

TORVIK_API void TORVIK_CALL resetAllReaderCallbacks(TvArchiveReader* r)
{
    apply(r, [](ArchiveReader& a) { a.callbacks = ReaderCallbacks{}; });
}

}  // extern "C"
