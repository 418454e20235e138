// ArchiveReader: settings, results and callback plumbing.
#include "frame/archive_reader.h"

#include "frame/format_reader.h"

namespace torvik {

// The member initializer sets platform_ to the table in use on the constructing thread, which
// fixes the reader's layer for its whole life.
ArchiveReader::ArchiveReader() = default;

ArchiveReader::~ArchiveReader()
{
    // The reader's own table is put in place so the format reader and the archive file are torn
    // down on the layer they were made on. The format reader goes first, while the archive file is
    // still open.
    plat::PlatformScope use(platform_);
    formatReader_.reset();
    archiveFile_.close();
}

std::string ArchiveReader::capText(const char* text)
{
    // Stops at the terminator or after kMaxPath characters, whichever comes first, so an
    // unterminated buffer is not read past that limit; null gives an empty string.
    if (!text) return {};
    size_t n = 0;
    while (n < kMaxPath && text[n]) ++n;
    return std::string(text, n);
}

void ArchiveReader::setFormatReader(std::unique_ptr<FormatReader> reader) { formatReader_ = std::move(reader); }

void ArchiveReader::setArchivePosition(uint32_t position)
{
    // Unlike moveTo, which only records a position, this also moves an open archive file; with the
    // file closed, only the number is kept.
    archivePosition_ = position;
    if (archiveFile_.isOpen()) archiveFile_.setPosition(position);
}

void ArchiveReader::resetScanResults()
{
    // Clears what one scan reports; nextPosition is left as it is.
    items = 0;
    multipleRoots = false;
    rootName.clear();
    compSize = 0;
    uncompSize = 0;
    item = ItemFacts{};
}

bool ArchiveReader::positionSelected(uint32_t value) const
{
    // A null list, or one whose first entry is kEndOfPositions, selects every position. With the
    // list {5, 9, kEndOfPositions}, 9 is selected and 7 is not.
    if (!positionList || positionList[0] == kEndOfPositions) return true;
    for (const uint32_t* p = positionList; *p != kEndOfPositions; ++p)
        if (*p == value) return true;
    return false;
}

// ---- callbacks ---------------------------------------------------------------

bool ArchiveReader::callError(int32_t code) { return askSlot(callbacks.error, code, handle()); }
// Each call passes handle() last so the callback can tell which reader is calling. Calls that
// return bool hand back the callback's answer; the others only notify.
void ArchiveReader::callProgressScanBegin() { notifySlot(callbacks.progressScanBegin, handle()); }
bool ArchiveReader::callProgressScanStep() { return askSlot(callbacks.progressScanStep, handle()); }
void ArchiveReader::callProgressScanEnd() { notifySlot(callbacks.progressScanEnd, handle()); }
void ArchiveReader::callProgressSizeBegin(uint32_t total) { notifySlot(callbacks.progressSizeBegin, total, handle()); }
bool ArchiveReader::callProgressSizeMove(uint32_t done) { return askSlot(callbacks.progressSizeMove, done, handle()); }
void ArchiveReader::callProgressSizeEnd() { notifySlot(callbacks.progressSizeEnd, handle()); }
void ArchiveReader::callProgressFilesBegin(int32_t count) { notifySlot(callbacks.progressFilesBegin, count, handle()); }
bool ArchiveReader::callProgressFilesDone(int32_t done) { return askSlot(callbacks.progressFilesDone, done, handle()); }
void ArchiveReader::callProgressFilesEnd() { notifySlot(callbacks.progressFilesEnd, handle()); }
bool ArchiveReader::callArchiveInfo() { return askSlot(callbacks.archiveInfo, handle()); }
bool ArchiveReader::callArchiveDecodeBegin() { return askSlot(callbacks.archiveDecodeBegin, handle()); }
void ArchiveReader::callArchiveDecodeEnd() { notifySlot(callbacks.archiveDecodeEnd, handle()); }
bool ArchiveReader::callFileInfo(uint32_t item) { return askSlot(callbacks.fileInfo, item, handle()); }
bool ArchiveReader::callFileDecodeBegin(uint32_t item) { return askSlot(callbacks.fileDecodeBegin, item, handle()); }
void ArchiveReader::callFileDecodeEnd() { notifySlot(callbacks.fileDecodeEnd, handle()); }
void ArchiveReader::callFileChangedName(const std::string& path)
{
    // The text pointer is valid only while path lives, so a callback that keeps the name must copy
    // it.
    notifySlot(callbacks.fileChangedName, path.c_str(), handle());
}
bool ArchiveReader::callFileDelete() { return askSlot(callbacks.fileDelete, handle()); }

}  // namespace torvik
