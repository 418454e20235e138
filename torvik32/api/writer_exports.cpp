// The exported writer functions of the C interface. Each checks that its handle
// is a live writer (a null, freed or foreign handle gets the neutral answer)
// and lets no exception escape.
#include <cstring>
#include <new>

#include "core/handle_base.h"
#include "frame/archive_writer.h"
#include "registry/formats.h"
#include "torvik32.h"

namespace {

using torvik::WriterCallbacks;

// Every export passes its handle through this first; a result that tests false means the handle is
// not dereferenced and the neutral answer is returned instead.
ArchiveWriter* live(ArchiveWriter* w) { return torvik::liveObject<ArchiveWriter>(w); }

// The cast makes negative codes huge, so both ends are rejected: -1 becomes 4294967295, which is
// not below 29, and 29 itself also fails.
bool inRange(TvFormat format) { return static_cast<uint32_t>(format) < formatCount; }

// Copies the bytes into the writer's secret and sets the error field either way, so a successful
// call also clears an earlier error; only running out of memory fails, giving false with
// engineErrorNoMemory.
TvBool storeSecret(torvik::SecretBytes& secret, const void* data, size_t size, ArchiveWriter* w)
{
    try {
        secret.assign(data, size);
    } catch (const std::bad_alloc&) {
        // Clearing after a failed copy leaves neither a partial secret nor the previous one in
        // place.
        secret.clear();
        w->error = engineErrorNoMemory;
        return 0;
    }
    w->error = noEngineError;
    return 1;
}

}  // namespace

extern "C" {

// ---- Life cycle ----------------------------------------------------------

ArchiveWriter* newArchiveWriter(void)
{
    // The nothrow form returns null on allocation failure instead of throwing across the C
    // interface, so the caller receives null rather than a crash.
    auto* w = new (std::nothrow) ArchiveWriter();
    // codes 0..2 describe classifications, never formats to write
    if (w)
        for (TvFormat f = formatTorvik; f < formatCount; ++f) w->setWillWrite(f, torvik::canWriteFormat(f));
    return w;
}

void deleteArchiveWriter(ArchiveWriter* writer)
{
    // Only a handle that passes live is deleted; any other handle is ignored.
    if (live(writer)) delete writer;
}

// ---- Binding slots -------------------------------------------------------

void setJavaWriter(TvOpaque value, ArchiveWriter* writer)
{
    if (live(writer)) writer->javaSlot = value;
}
TvOpaque getJavaWriter(ArchiveWriter* writer) { return live(writer) ? writer->javaSlot : 0; }
void setCppWriter(TvOpaque value, ArchiveWriter* writer)
{
    if (live(writer)) writer->cppSlot = value;
}
TvOpaque getCppWriter(ArchiveWriter* writer) { return live(writer) ? writer->cppSlot : 0; }

// ---- Format selection ----------------------------------------------------

TvBool canWrite(TvFormat format, ArchiveWriter* writer)
{
    // Reports what the format registry can write, regardless of this writer's own flags.
    return live(writer) && inRange(format) && torvik::canWriteFormat(format);
}

TvBool willWrite(TvFormat format, ArchiveWriter* writer) { return live(writer) && writer->willWrite(format); }

// The flag is set to the registry's capability, not to true, so asking for a format the engine
// cannot write leaves it off and returns false.
TvBool doWrite(TvFormat format, ArchiveWriter* writer)
{
    if (!live(writer) || !inRange(format)) return 0;
    writer->setWillWrite(format, torvik::canWriteFormat(format));
    return writer->willWrite(format);
}

// Returns the code itself on success and 0 on failure, so for code 0 (formatUnknown) both outcomes
// look the same.
TvFormat doNotWrite(TvFormat format, ArchiveWriter* writer)
{
    if (!live(writer) || !inRange(format)) return 0;
    writer->setWillWrite(format, false);
    return format;
}

TvBool doWriteAll(ArchiveWriter* writer)
{
    if (!live(writer)) return 0;
    bool all = true;
    // doWrite comes before && so it still runs for every later format after one fails; the result
    // is true only if all of codes 3 to 28 are writable.
    for (TvFormat f = formatTorvik; f < formatCount; ++f) all = doWrite(f, writer) && all;
    return all;
}

TvBool doNotWriteAny(ArchiveWriter* writer)
{
    if (!live(writer)) return 0;
    // Unlike doWriteAll, this loop starts at 0, clearing the classification codes 0 to 2 as well.
    for (TvFormat f = 0; f < formatCount; ++f) writer->setWillWrite(f, false);
    return 1;
}

// ---- Settings ------------------------------------------------------------

void setWriterTextOut(int32_t mode, ArchiveWriter* writer)
{
    if (live(writer)) writer->textOut = mode;
}
int32_t getWriterTextOut(ArchiveWriter* writer) { return live(writer) ? writer->textOut : 0; }
void setWriterCompLevel(int32_t level, ArchiveWriter* writer)
{
    if (live(writer)) writer->compLevel = level;
}
// A dead handle answers -1 here, 0 for textOut and 1 for onConflict.
int32_t getWriterCompLevel(ArchiveWriter* writer) { return live(writer) ? writer->compLevel : -1; }
void setWriterOnConflict(int32_t mode, ArchiveWriter* writer)
{
    if (live(writer)) writer->onConflict = mode;
}
int32_t getWriterOnConflict(ArchiveWriter* writer) { return live(writer) ? writer->onConflict : 1; }
void setWriterUserData(TvOpaque value, ArchiveWriter* writer)
{
    if (live(writer)) writer->userData = value;
}
TvOpaque getWriterUserData(ArchiveWriter* writer) { return live(writer) ? writer->userData : 0; }
void setWriterArchiveFormat(TvFormat format, ArchiveWriter* writer)
{
    if (live(writer)) writer->archiveFormat = format;
}
void setWriterMacType(uint32_t type, ArchiveWriter* writer)
{
    if (live(writer)) writer->macType = type;
}
void setWriterMacCreator(uint32_t creator, ArchiveWriter* writer)
{
    if (live(writer)) writer->macCreator = creator;
}

void setWriterArchiveName(const char* name, ArchiveWriter* writer)
{
    if (!live(writer)) return;
    // guarded catches any exception from the setter and yields 0; strnlen stops at kMaxText, so an
    // unterminated input is never read further, and a null name is stored as empty.
    torvik::guarded(*writer, 0, [&] {
        writer->setArchiveName(name ? std::string_view(name, strnlen(name, ArchiveWriter::kMaxText)) : "");
        return 0;
    });
}
// A dead handle gets a static empty string, so the caller never receives null.
const char* getWriterArchiveName(ArchiveWriter* writer) { return live(writer) ? writer->archiveName().c_str() : ""; }

void setWriterFileName(const char* name, ArchiveWriter* writer)
{
    if (!live(writer)) return;
    torvik::guarded(*writer, 0, [&] {
        writer->setFileName(name ? std::string_view(name, strnlen(name, ArchiveWriter::kMaxText)) : "");
        return 0;
    });
}
const char* getWriterFileName(ArchiveWriter* writer) { return live(writer) ? writer->fileName().c_str() : ""; }

// ---- Password and key ----------------------------------------------------

TvBool setWriterPassword(const char* password, ArchiveWriter* writer)
{
    if (!live(writer)) return 0;
    // A null password is stored as an empty one, still succeeding.
    const char* text = password ? password : "";
    return storeSecret(writer->password, text, std::strlen(text), writer);
}

void deleteWriterPassword(ArchiveWriter* writer)
{
    if (live(writer)) writer->password.clear();
}

TvBool setWriterKey(const void* key, uint32_t size, ArchiveWriter* writer)
{
    if (!live(writer)) return 0;
    return storeSecret(writer->key, key, size, writer);
}

TvBool setWriterKeySize(uint32_t size, ArchiveWriter* writer)
{
    if (!live(writer)) return 0;
    // Reuses storeSecret with no source bytes, so only the size is supplied.
    return storeSecret(writer->key, nullptr, size, writer);
}

void deleteWriterKey(ArchiveWriter* writer)
{
    if (live(writer)) writer->key.clear();
}

// ---- Errors --------------------------------------------------------------

TvError getWriterError(ArchiveWriter* writer) { return live(writer) ? writer->error : noEngineError; }
TvError getWriterExtError(ArchiveWriter* writer) { return live(writer) ? writer->extError : noEngineError; }

// ---- Callbacks -----------------------------------------------------------

#define TV_WRITER_CALLBACK(Name, member)                                          \
    void setWriter##Name(Writer##Name##Proc proc, ArchiveWriter* writer)          \
    {                                                                             \
        if (live(writer)) writer->callbacks.member = proc;                        \
    }                                                                             \
    void resetWriter##Name(ArchiveWriter* writer)                                 \
    {                                                                             \
        if (live(writer)) writer->callbacks.member = nullptr;                     \
    }

// Each line expands to a setter and a reset pair; reset stores nullptr, which the interface treats
// as the default behaviour.
TV_WRITER_CALLBACK(Error, error)
TV_WRITER_CALLBACK(ProgressSizeBegin, progressSizeBegin)
TV_WRITER_CALLBACK(ProgressSizeMove, progressSizeMove)
TV_WRITER_CALLBACK(ProgressSizeEnd, progressSizeEnd)
TV_WRITER_CALLBACK(ProgressFilesBegin, progressFilesBegin)
TV_WRITER_CALLBACK(ProgressFilesDone, progressFilesDone)
TV_WRITER_CALLBACK(ProgressFilesEnd, progressFilesEnd)
TV_WRITER_CALLBACK(ArchiveCreateBegin, archiveCreateBegin)
TV_WRITER_CALLBACK(ArchiveChangedName, archiveChangedName)
TV_WRITER_CALLBACK(ArchiveCreateEnd, archiveCreateEnd)
TV_WRITER_CALLBACK(ArchiveSize, archiveSize)
TV_WRITER_CALLBACK(FileScan, fileScan)
TV_WRITER_CALLBACK(FileEncodeBegin, fileEncodeBegin)
TV_WRITER_CALLBACK(FileEncodeEnd, fileEncodeEnd)
TV_WRITER_CALLBACK(FileDelete, fileDelete)
#undef TV_WRITER_CALLBACK

void resetAllWriterCallbacks(ArchiveWriter* writer)
{
    // Assigning a value-initialised set clears every callback slot at once.
    if (live(writer)) writer->callbacks = WriterCallbacks{};
}

// ---- Creation ------------------------------------------------------------

TvBool createArchive(const char* const* paths, ArchiveWriter* writer)
{
    if (!live(writer)) return 0;
    // Keeps the writer's own platform object in use for the whole call; the scope ends when
    // createArchive returns.
    torvik::plat::PlatformScope use(&writer->platform());
    // Gives false when createArchive reports any error or when an exception escapes it; the reason
    // is left in the writer's error field.
    return torvik::guarded(*writer, TvBool{0}, [&] { return TvBool(writer->createArchive(paths) == noEngineError); });
}

}  // extern "C"
