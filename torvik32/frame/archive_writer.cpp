// ArchiveWriter: settings, secrets, callbacks and the run of createArchive.
#include "frame/archive_writer.h"

#include <cstring>
#include <limits>
#include <new>

#include "frame/format_writer.h"

namespace torvik {

// ---- Callback arguments ---------------------------------------------------

namespace {

// Caps a 64-bit count at 0xFFFFFFFF so that it fits the 32-bit callback argument; a total of
// 5,000,000,000 bytes reaches the callback as 4,294,967,295.
uint32_t clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }
// Caps a signed count to the range 0 to INT32_MAX: -3 becomes 0, and 3,000,000,000 becomes
// 2,147,483,647.
int32_t clampInt32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return v < 0 ? 0 : static_cast<int32_t>(v);
}

}  // namespace

}  // namespace torvik

using namespace torvik;

// ---- ArchiveWriter -------------------------------------------------------

ArchiveWriter::ArchiveWriter() = default;

// The writer's file layer is put in place for the whole teardown. The format writer goes first
// because it holds a reference to this object and is destroyed while the output file and the other
// fields are still alive. The secrets are then cleared and the archive file is closed last.
ArchiveWriter::~ArchiveWriter()
{
    plat::PlatformScope use(platform_);
    formatWriter_.reset();
    password.clear();
    key.clear();
    output_.close();
}

// Casting to unsigned turns a negative code into a huge value, so a single comparison rejects both
// negative and too-large codes; both answer false.
bool ArchiveWriter::willWrite(int32_t format) const
{
    return static_cast<uint32_t>(format) < formatCount && willWrite_[format] != 0;
}

// An out-of-range format code is ignored without any error.
void ArchiveWriter::setWillWrite(int32_t format, bool on)
{
    if (static_cast<uint32_t>(format) < formatCount) willWrite_[format] = on ? 1 : 0;
}

// A longer name is cut to kMaxText characters; the same rule applies to the file name below.
void ArchiveWriter::setArchiveName(std::string_view name) { archiveName_.assign(name.substr(0, std::min(name.size(), kMaxText))); }
void ArchiveWriter::setFileName(std::string_view name) { fileName_.assign(name.substr(0, std::min(name.size(), kMaxText))); }

// Replaces, and so destroys, any format writer left over from an earlier createArchive.
void ArchiveWriter::setFormatWriter(std::unique_ptr<FormatWriter> writer) { formatWriter_ = std::move(writer); }

// Through askSlot, an empty Error slot gives the default answer true, so a format writer goes on
// when no callback is set.
bool ArchiveWriter::callError(int32_t code) { return askSlot(callbacks.error, code, this); }
// The 64-bit total is capped by clamp32 before the callback sees it.
void ArchiveWriter::callProgressSizeBegin(uint64_t totalBytes) { notifySlot(callbacks.progressSizeBegin, clamp32(totalBytes), this); }
bool ArchiveWriter::callProgressSizeMove(uint64_t bytesDone) { return askSlot(callbacks.progressSizeMove, clamp32(bytesDone), this); }
void ArchiveWriter::callProgressSizeEnd() { notifySlot(callbacks.progressSizeEnd, this); }
// File counts pass through clampInt32, so negatives reach the callback as 0.
void ArchiveWriter::callProgressFilesBegin(int64_t fileCount) { notifySlot(callbacks.progressFilesBegin, clampInt32(fileCount), this); }
bool ArchiveWriter::callProgressFilesDone(int64_t filesDone) { return askSlot(callbacks.progressFilesDone, clampInt32(filesDone), this); }
void ArchiveWriter::callProgressFilesEnd() { notifySlot(callbacks.progressFilesEnd, this); }
bool ArchiveWriter::callArchiveCreateBegin() { return askSlot(callbacks.archiveCreateBegin, this); }
// The callback gets a pointer into name, which stays valid only for the duration of the call.
void ArchiveWriter::callArchiveChangedName(const std::string& name) { notifySlot(callbacks.archiveChangedName, name.c_str(), this); }
void ArchiveWriter::callArchiveCreateEnd() { notifySlot(callbacks.archiveCreateEnd, this); }
bool ArchiveWriter::callFileScan() { return askSlot(callbacks.fileScan, this); }
bool ArchiveWriter::callFileEncodeBegin() { return askSlot(callbacks.fileEncodeBegin, this); }
void ArchiveWriter::callFileEncodeEnd() { notifySlot(callbacks.fileEncodeEnd, this); }
