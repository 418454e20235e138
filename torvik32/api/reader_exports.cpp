// The exported reader functions: thin wrappers over ArchiveReader.
#include <new>

#include "api/archive_reader.h"
#include "torvik32.h"

using torvik::ArchiveReader;

namespace {

ArchiveReader* R(TvArchiveReader* r) { return ArchiveReader::from(r); }
TvBool B(bool b) { return b ? 1 : 0; }
bool inRange(TvFormat f) { return static_cast<uint32_t>(f) < formatCount; }

// Runs a stage; anything thrown stays on this side of the interface.
template <class F>
TvBool guarded(ArchiveReader* r, F&& f)
{
    try {
        return B(f());
    } catch (const std::bad_alloc&) {
        r->setError(engineErrorNoMemory);
    } catch (...) {
        r->setError(engineErrorAborted);
    }
    return 0;
}

}  // namespace

extern "C" {

// ---- life cycle and stages
TORVIK_API TvArchiveReader* TORVIK_CALL newArchiveReader(void)
{
    auto* r = new (std::nothrow) ArchiveReader;
    return r ? r->handle() : nullptr;
}
TORVIK_API void TORVIK_CALL deleteArchiveReader(TvArchiveReader* r) { delete R(r); }
TORVIK_API TvBool TORVIK_CALL openArchive(const char* path, TvArchiveReader* r)
{
    return guarded(R(r), [&] { return R(r)->open(path); });
}
TORVIK_API TvBool TORVIK_CALL closeArchive(TvArchiveReader* r) { return B(R(r)->close()); }
TORVIK_API TvBool TORVIK_CALL classifyArchive(TvArchiveReader* r)
{
    return guarded(R(r), [&] { return R(r)->classify(); });
}
TORVIK_API TvBool TORVIK_CALL scanArchive(TvArchiveReader* r)
{
    return guarded(R(r), [&] { return R(r)->scan(); });
}
TORVIK_API TvBool TORVIK_CALL decodeArchive(TvArchiveReader* r)
{
    return guarded(R(r), [&] { return R(r)->decode(); });
}

// ---- format selection
TORVIK_API TvBool TORVIK_CALL canClassify(TvFormat f, TvArchiveReader*) { return B(inRange(f) && torvik::canClassifyFormat(f)); }
TORVIK_API TvBool TORVIK_CALL canRead(TvFormat f, TvArchiveReader*) { return B(inRange(f) && torvik::canReadFormat(f)); }
TORVIK_API TvBool TORVIK_CALL willClassify(TvFormat f, TvArchiveReader* r) { return B(inRange(f) && R(r)->willClassify[f]); }
TORVIK_API TvBool TORVIK_CALL willRead(TvFormat f, TvArchiveReader* r) { return B(inRange(f) && R(r)->willRead[f]); }
TORVIK_API TvBool TORVIK_CALL doClassify(TvFormat f, TvArchiveReader* r)
{
    if (!inRange(f)) return 0;
    R(r)->willClassify[f] = torvik::canClassifyFormat(f);
    return R(r)->willClassify[f];
}
TORVIK_API TvBool TORVIK_CALL doRead(TvFormat f, TvArchiveReader* r)
{
    if (!inRange(f)) return 0;
    R(r)->willRead[f] = torvik::canReadFormat(f);
    return R(r)->willRead[f];
}
TORVIK_API TvFormat TORVIK_CALL doNotClassify(TvFormat f, TvArchiveReader* r)
{
    if (!inRange(f)) return 0;
    R(r)->willClassify[f] = 0;
    return f;
}
TORVIK_API TvFormat TORVIK_CALL doNotRead(TvFormat f, TvArchiveReader* r)
{
    if (!inRange(f)) return 0;
    R(r)->willRead[f] = 0;
    return f;
}
TORVIK_API TvBool TORVIK_CALL doClassifyAll(TvArchiveReader* r)
{
    bool all = true;
    for (TvFormat f = formatTorvik; f < formatCount; ++f) all = doClassify(f, r) && all;
    return B(all);
}
TORVIK_API TvBool TORVIK_CALL doReadAll(TvArchiveReader* r)
{
    bool all = true;
    for (TvFormat f = formatTorvik; f < formatCount; ++f) all = doRead(f, r) && all;
    return B(all);
}
TORVIK_API void TORVIK_CALL doNotClassifyAny(TvArchiveReader* r)
{
    for (TvFormat f = formatTorvik; f < formatCount; ++f) R(r)->willClassify[f] = 0;
}
TORVIK_API void TORVIK_CALL doNotReadAny(TvArchiveReader* r)
{
    for (TvFormat f = formatTorvik; f < formatCount; ++f) R(r)->willRead[f] = 0;
}

// ---- settings
TORVIK_API void TORVIK_CALL setRealPathChar(char c, TvArchiveReader* r) { R(r)->realPathChar = c; }
TORVIK_API char TORVIK_CALL getRealPathChar(TvArchiveReader* r) { return R(r)->realPathChar; }
TORVIK_API void TORVIK_CALL setErsatzPathChar(char c, TvArchiveReader* r) { R(r)->ersatzPathChar = c; }
TORVIK_API char TORVIK_CALL getErsatzPathChar(TvArchiveReader* r) { return R(r)->ersatzPathChar; }
TORVIK_API void TORVIK_CALL setReaderTextOut(int32_t v, TvArchiveReader* r) { R(r)->textOut = v; }
TORVIK_API int32_t TORVIK_CALL getReaderTextOut(TvArchiveReader* r) { return R(r)->textOut; }
TORVIK_API void TORVIK_CALL setReaderMacBinaryOut(int32_t v, TvArchiveReader* r) { R(r)->macBinaryOut = v; }
TORVIK_API int32_t TORVIK_CALL getReaderMacBinaryOut(TvArchiveReader* r) { return R(r)->macBinaryOut; }
TORVIK_API void TORVIK_CALL setReaderOnConflict(int32_t v, TvArchiveReader* r) { R(r)->onConflict = v; }
TORVIK_API int32_t TORVIK_CALL getReaderOnConflict(TvArchiveReader* r) { return R(r)->onConflict; }
TORVIK_API void TORVIK_CALL setReaderUserData(TvOpaque v, TvArchiveReader* r) { R(r)->userData = v; }
TORVIK_API TvOpaque TORVIK_CALL getReaderUserData(TvArchiveReader* r) { return R(r)->userData; }
TORVIK_API void TORVIK_CALL setReaderDestination(const char* t, TvArchiveReader* r) { R(r)->setDestination(t); }
TORVIK_API const char* TORVIK_CALL getReaderDestination(TvArchiveReader* r) { return R(r)->destination().c_str(); }
TORVIK_API void TORVIK_CALL setReaderFileName(const char* t, TvArchiveReader* r) { R(r)->setFileName(t); }
TORVIK_API const char* TORVIK_CALL getReaderFileName(TvArchiveReader* r) { return R(r)->fileName().c_str(); }
TORVIK_API void TORVIK_CALL setReaderArchivePosition(uint32_t v, TvArchiveReader* r) { R(r)->setArchivePosition(v); }
TORVIK_API uint32_t TORVIK_CALL getReaderArchivePosition(TvArchiveReader* r) { return R(r)->archivePosition(); }
TORVIK_API void TORVIK_CALL setClassifierSpan(uint32_t v, TvArchiveReader* r) { R(r)->classifierSpan = v; }
TORVIK_API uint32_t TORVIK_CALL getClassifierSpan(TvArchiveReader* r) { return R(r)->classifierSpan; }
TORVIK_API void TORVIK_CALL setReaderPositionList(const uint32_t* list, TvArchiveReader* r) { R(r)->positionList = list; }
TORVIK_API const char* TORVIK_CALL getReaderArchiveName(TvArchiveReader* r) { return R(r)->archiveName().c_str(); }
TORVIK_API TvFormat TORVIK_CALL getReaderArchiveFormat(TvArchiveReader* r) { return R(r)->archiveFormat(); }
TORVIK_API int32_t TORVIK_CALL getReaderItems(TvArchiveReader* r) { return R(r)->items; }
TORVIK_API TvBool TORVIK_CALL readerHasMultipleRoots(TvArchiveReader* r) { return B(R(r)->multipleRoots); }
TORVIK_API const char* TORVIK_CALL getReaderRootName(TvArchiveReader* r) { return R(r)->rootName.c_str(); }
TORVIK_API uint32_t TORVIK_CALL getReaderCompSize(TvArchiveReader* r) { return R(r)->compSize; }
TORVIK_API uint32_t TORVIK_CALL getReaderUncompSize(TvArchiveReader* r) { return R(r)->uncompSize; }
TORVIK_API const char* TORVIK_CALL getReaderItemPath(TvArchiveReader* r) { return R(r)->item.path.c_str(); }
TORVIK_API uint32_t TORVIK_CALL getReaderItemSize(TvArchiveReader* r) { return R(r)->item.size; }
TORVIK_API uint32_t TORVIK_CALL getReaderItemCompSize(TvArchiveReader* r) { return R(r)->item.packedSize; }
TORVIK_API const char* TORVIK_CALL getReaderItemMethod(TvArchiveReader* r) { return R(r)->item.method.c_str(); }
TORVIK_API int64_t TORVIK_CALL getReaderItemTime(TvArchiveReader* r) { return R(r)->item.modified; }
TORVIK_API TvBool TORVIK_CALL readerItemIsFolder(TvArchiveReader* r) { return B(R(r)->item.isFolder); }
TORVIK_API TvError TORVIK_CALL getReaderError(TvArchiveReader* r) { return R(r)->error(); }
TORVIK_API int32_t TORVIK_CALL getReaderExtError(TvArchiveReader* r) { return R(r)->extError; }
TORVIK_API void TORVIK_CALL setJavaReader(TvOpaque v, TvArchiveReader* r) { R(r)->javaSlot = v; }
TORVIK_API TvOpaque TORVIK_CALL getJavaReader(TvArchiveReader* r) { return R(r)->javaSlot; }
TORVIK_API void TORVIK_CALL setCppReader(TvOpaque v, TvArchiveReader* r) { R(r)->cppSlot = v; }
TORVIK_API TvOpaque TORVIK_CALL getCppReader(TvArchiveReader* r) { return R(r)->cppSlot; }

// ---- password and key
TORVIK_API TvBool TORVIK_CALL setReaderPassword(const char* t, TvArchiveReader* r) { return B(R(r)->setPassword(t)); }
TORVIK_API void TORVIK_CALL deleteReaderPassword(TvArchiveReader* r) { R(r)->deletePassword(); }
TORVIK_API TvBool TORVIK_CALL setReaderKey(const void* bytes, uint32_t count, TvArchiveReader* r)
{
    return B(R(r)->setKey(bytes, count));
}
TORVIK_API TvBool TORVIK_CALL setReaderKeySize(uint32_t count, TvArchiveReader* r) { return B(R(r)->setKeySize(count)); }
TORVIK_API void TORVIK_CALL deleteReaderKey(TvArchiveReader* r) { R(r)->deleteKey(); }

// ---- callbacks
TORVIK_API void TORVIK_CALL setReaderError(TvReaderError proc, TvArchiveReader* r) { R(r)->callbacks.error = proc; }
TORVIK_API void TORVIK_CALL resetReaderError(TvArchiveReader* r) { R(r)->callbacks.error = nullptr; }
TORVIK_API void TORVIK_CALL setReaderProgressScanBegin(TvReaderProgressScanBegin proc, TvArchiveReader* r) { R(r)->callbacks.progressScanBegin = proc; }
TORVIK_API void TORVIK_CALL resetReaderProgressScanBegin(TvArchiveReader* r) { R(r)->callbacks.progressScanBegin = nullptr; }
TORVIK_API void TORVIK_CALL setReaderProgressScanStep(TvReaderProgressScanStep proc, TvArchiveReader* r) { R(r)->callbacks.progressScanStep = proc; }
TORVIK_API void TORVIK_CALL resetReaderProgressScanStep(TvArchiveReader* r) { R(r)->callbacks.progressScanStep = nullptr; }
TORVIK_API void TORVIK_CALL setReaderProgressScanEnd(TvReaderProgressScanEnd proc, TvArchiveReader* r) { R(r)->callbacks.progressScanEnd = proc; }
TORVIK_API void TORVIK_CALL resetReaderProgressScanEnd(TvArchiveReader* r) { R(r)->callbacks.progressScanEnd = nullptr; }
TORVIK_API void TORVIK_CALL setReaderProgressSizeBegin(TvReaderProgressSizeBegin proc, TvArchiveReader* r) { R(r)->callbacks.progressSizeBegin = proc; }
TORVIK_API void TORVIK_CALL resetReaderProgressSizeBegin(TvArchiveReader* r) { R(r)->callbacks.progressSizeBegin = nullptr; }
TORVIK_API void TORVIK_CALL setReaderProgressSizeMove(TvReaderProgressSizeMove proc, TvArchiveReader* r) { R(r)->callbacks.progressSizeMove = proc; }
TORVIK_API void TORVIK_CALL resetReaderProgressSizeMove(TvArchiveReader* r) { R(r)->callbacks.progressSizeMove = nullptr; }
TORVIK_API void TORVIK_CALL setReaderProgressSizeEnd(TvReaderProgressSizeEnd proc, TvArchiveReader* r) { R(r)->callbacks.progressSizeEnd = proc; }
TORVIK_API void TORVIK_CALL resetReaderProgressSizeEnd(TvArchiveReader* r) { R(r)->callbacks.progressSizeEnd = nullptr; }
TORVIK_API void TORVIK_CALL setReaderProgressFilesBegin(TvReaderProgressFilesBegin proc, TvArchiveReader* r) { R(r)->callbacks.progressFilesBegin = proc; }
TORVIK_API void TORVIK_CALL resetReaderProgressFilesBegin(TvArchiveReader* r) { R(r)->callbacks.progressFilesBegin = nullptr; }
TORVIK_API void TORVIK_CALL setReaderProgressFilesDone(TvReaderProgressFilesDone proc, TvArchiveReader* r) { R(r)->callbacks.progressFilesDone = proc; }
TORVIK_API void TORVIK_CALL resetReaderProgressFilesDone(TvArchiveReader* r) { R(r)->callbacks.progressFilesDone = nullptr; }
TORVIK_API void TORVIK_CALL setReaderProgressFilesEnd(TvReaderProgressFilesEnd proc, TvArchiveReader* r) { R(r)->callbacks.progressFilesEnd = proc; }
TORVIK_API void TORVIK_CALL resetReaderProgressFilesEnd(TvArchiveReader* r) { R(r)->callbacks.progressFilesEnd = nullptr; }
TORVIK_API void TORVIK_CALL setReaderArchiveNext(TvReaderArchiveNext proc, TvArchiveReader* r) { R(r)->callbacks.archiveNext = proc; }
TORVIK_API void TORVIK_CALL resetReaderArchiveNext(TvArchiveReader* r) { R(r)->callbacks.archiveNext = nullptr; }
TORVIK_API void TORVIK_CALL setReaderArchiveInfo(TvReaderArchiveInfo proc, TvArchiveReader* r) { R(r)->callbacks.archiveInfo = proc; }
TORVIK_API void TORVIK_CALL resetReaderArchiveInfo(TvArchiveReader* r) { R(r)->callbacks.archiveInfo = nullptr; }
TORVIK_API void TORVIK_CALL setReaderArchiveDecodeBegin(TvReaderArchiveDecodeBegin proc, TvArchiveReader* r) { R(r)->callbacks.archiveDecodeBegin = proc; }
TORVIK_API void TORVIK_CALL resetReaderArchiveDecodeBegin(TvArchiveReader* r) { R(r)->callbacks.archiveDecodeBegin = nullptr; }
TORVIK_API void TORVIK_CALL setReaderArchiveDecodeEnd(TvReaderArchiveDecodeEnd proc, TvArchiveReader* r) { R(r)->callbacks.archiveDecodeEnd = proc; }
TORVIK_API void TORVIK_CALL resetReaderArchiveDecodeEnd(TvArchiveReader* r) { R(r)->callbacks.archiveDecodeEnd = nullptr; }
TORVIK_API void TORVIK_CALL setReaderFileInfo(TvReaderFileInfo proc, TvArchiveReader* r) { R(r)->callbacks.fileInfo = proc; }
TORVIK_API void TORVIK_CALL resetReaderFileInfo(TvArchiveReader* r) { R(r)->callbacks.fileInfo = nullptr; }
TORVIK_API void TORVIK_CALL setReaderFileDecodeBegin(TvReaderFileDecodeBegin proc, TvArchiveReader* r) { R(r)->callbacks.fileDecodeBegin = proc; }
TORVIK_API void TORVIK_CALL resetReaderFileDecodeBegin(TvArchiveReader* r) { R(r)->callbacks.fileDecodeBegin = nullptr; }
TORVIK_API void TORVIK_CALL setReaderFileDecodeEnd(TvReaderFileDecodeEnd proc, TvArchiveReader* r) { R(r)->callbacks.fileDecodeEnd = proc; }
TORVIK_API void TORVIK_CALL resetReaderFileDecodeEnd(TvArchiveReader* r) { R(r)->callbacks.fileDecodeEnd = nullptr; }
TORVIK_API void TORVIK_CALL setReaderFileNewName(TvReaderFileNewName proc, TvArchiveReader* r) { R(r)->callbacks.fileNewName = proc; }
TORVIK_API void TORVIK_CALL resetReaderFileNewName(TvArchiveReader* r) { R(r)->callbacks.fileNewName = nullptr; }
TORVIK_API void TORVIK_CALL setReaderFileChangedName(TvReaderFileChangedName proc, TvArchiveReader* r) { R(r)->callbacks.fileChangedName = proc; }
TORVIK_API void TORVIK_CALL resetReaderFileChangedName(TvArchiveReader* r) { R(r)->callbacks.fileChangedName = nullptr; }
TORVIK_API void TORVIK_CALL setReaderFileDelete(TvReaderFileDelete proc, TvArchiveReader* r) { R(r)->callbacks.fileDelete = proc; }
TORVIK_API void TORVIK_CALL resetReaderFileDelete(TvArchiveReader* r) { R(r)->callbacks.fileDelete = nullptr; }
TORVIK_API void TORVIK_CALL resetAllReaderCallbacks(TvArchiveReader* r) { R(r)->resetAllCallbacks(); }

}  // extern "C"
