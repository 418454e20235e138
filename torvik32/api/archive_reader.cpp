// ArchiveReader: stages, secrets and callback plumbing.
#include "api/archive_reader.h"

#include <cstring>
#include <new>

#include "classify/classifier.h"
#include "decode/format_reader.h"

namespace torvik {

namespace {

constexpr bool isFormat(int32_t format) { return static_cast<uint32_t>(format) < formatCount; }

}  // namespace

bool canClassifyFormat(int32_t format)
{
    return format == formatTorvik || format == formatZip || format == formatArc;
}

bool canReadFormat(int32_t format)
{
    return format == formatTorvik || format == formatZip || format == formatArc;
}

// ---- WipedBytes ----------------------------------------------------------

bool WipedBytes::assign(const void* bytes, size_t count, bool textWithNul)
{
    clear();
    size_t total = count + (textWithNul ? 1 : 0);
    data_ = new (std::nothrow) uint8_t[total == 0 ? 1 : total];
    if (!data_) return false;
    if (bytes && count) std::memcpy(data_, bytes, count);
    else if (count) std::memset(data_, 0, count);
    if (textWithNul) data_[count] = 0;
    size_ = count;
    return true;
}

void WipedBytes::clear()
{
    if (!data_) return;
    // volatile so that the wipe is not dropped as a dead store
    volatile uint8_t* p = data_;
    for (size_t i = 0; i < size_; ++i) p[i] = 0;
    delete[] data_;
    data_ = nullptr;
    size_ = 0;
}

// ---- ArchiveReader -------------------------------------------------------

ArchiveReader::ArchiveReader()
{
    for (int32_t f = formatTorvik; f < formatCount; ++f) {
        willClassify[f] = canClassifyFormat(f);
        willRead[f] = canReadFormat(f);
    }
}

ArchiveReader::~ArchiveReader()
{
    formatReader_.reset();
    archiveFile_.close();
}

std::string ArchiveReader::capText(const char* text)
{
    if (!text) return {};
    size_t n = 0;
    while (n < kMaxPath && text[n]) ++n;
    return std::string(text, n);
}

bool ArchiveReader::open(const char* path)
{
    classified_ = false;
    scanned_ = false;
    archivePosition_ = startingPosition;
    classifierSpan = startingSpan;
    archiveFormat_ = formatUnknown;
    password_.clear();
    key_.clear();
    archiveName_ = capText(path);
    // openReadBuffered closes whatever this reader still had open
    int32_t r = archiveFile_.openReadBuffered(readBufferSize, archiveName_);
    if (r == kFileOk && archivePosition_ != 0) r = archiveFile_.setPosition(archivePosition_);
    error_ = engineErrorFromFile(r);
    open_ = r == kFileOk;
    return open_;
}

bool ArchiveReader::close()
{
    int32_t r = archiveFile_.close();
    error_ = engineErrorFromFile(r);
    open_ = false;
    return r == kFileOk;
}

void ArchiveReader::setArchivePosition(uint32_t position)
{
    archivePosition_ = position;
    if (archiveFile_.isOpen()) archiveFile_.setPosition(position);
}

bool ArchiveReader::classify()
{
    if (!open_) {
        error_ = engineErrorNoOpenArchive;
        return false;
    }
    ClassifyResult result = classifyFile(archiveFile_, archivePosition_, classifierSpan);
    classified_ = true;
    error_ = result.error;
    if (result.error != noEngineError) return false;
    archiveFormat_ = result.format;
    archivePosition_ = static_cast<uint32_t>(result.position);
    archiveFile_.setPosition(archivePosition_);
    if (result.torvikHeader) {
        const ClassifiedTorvikHeader& h = *result.torvikHeader;
        archiveInformation = ArchiveInformation{};
        archiveInformation.entries = h.entryCount;
        archiveInformation.length = h.archiveLength;
        archiveInformation.version = h.version;
        archiveInformation.firstEntry = h.firstEntry;
    } else if (result.segmentHeader) {
        archiveInformation = ArchiveInformation{};
        archiveInformation.raw = *result.segmentHeader;
        archiveInformation.rawSize = kSegmentHeaderSize;
    }
    // the answer is not consulted here
    if (result.fireArchiveInfo) callArchiveInfo();
    return true;
}

bool ArchiveReader::scan()
{
    if (!classified_ && !classify()) return false;
    if (!open_) {
        error_ = engineErrorNoOpenArchive;
        return false;
    }
    return runScan();
}

bool ArchiveReader::runScan()
{
    formatReader_.reset();
    error_ = noEngineError;
    FormatReaderFactory make = formatReaderFactory(archiveFormat_);
    if (!make) return true;  // nothing to scan; decoding will refuse
    try {
        formatReader_ = make(*this, archivePosition_);
    } catch (const std::bad_alloc&) {
        formatReader_.reset();
    }
    if (!formatReader_) {
        error_ = engineErrorNoMemory;
        return false;
    }
    positionList = formatReader_->emptyPositionList();
    nextPosition = archivePosition_ + 1;
    resetScanResults();
    bool ok = false;
    try {
        ok = formatReader_->scan();
    } catch (const std::bad_alloc&) {
        error_ = engineErrorNoMemory;
        ok = false;
    }
    if (ok) scanned_ = true;
    return error_ == noEngineError;
}

bool ArchiveReader::decode()
{
    if (!scanned_ && !scan()) return false;
    if (!open_) {
        error_ = engineErrorNoOpenArchive;
        return false;
    }
    if (!formatReader_) {
        error_ = engineErrorFormatNotSupported;
        return false;
    }
    error_ = noEngineError;
    bool ok = false;
    try {
        ok = formatReader_->decode();
    } catch (const std::bad_alloc&) {
        error_ = engineErrorNoMemory;
        ok = false;
    }
    archivePosition_ = ok ? nextPosition : archivePosition_ + 1;
    archiveFile_.setPosition(archivePosition_);
    return error_ == noEngineError;
}

void ArchiveReader::resetScanResults()
{
    items = 0;
    multipleRoots = false;
    rootName.clear();
    compSize = 0;
    uncompSize = 0;
    item = ItemFacts{};
}

bool ArchiveReader::positionSelected(uint32_t value) const
{
    if (!positionList || positionList[0] == kEndOfPositions) return true;
    for (const uint32_t* p = positionList; *p != kEndOfPositions; ++p)
        if (*p == value) return true;
    return false;
}

// ---- password and key ------------------------------------------------------

bool ArchiveReader::setPassword(const char* text)
{
    size_t n = text ? std::strlen(text) : 0;
    bool ok = password_.assign(text, n, true);
    error_ = ok ? noEngineError : engineErrorNoMemory;
    return ok;
}

bool ArchiveReader::setKey(const void* bytes, uint32_t count)
{
    bool ok = key_.assign(bytes, count, false);
    error_ = ok ? noEngineError : engineErrorNoMemory;
    return ok;
}

bool ArchiveReader::setKeySize(uint32_t count)
{
    bool ok = key_.assign(nullptr, count, false);
    error_ = ok ? noEngineError : engineErrorNoMemory;
    return ok;
}

// ---- callbacks ---------------------------------------------------------------

bool ArchiveReader::callError(int32_t code)
{
    return !callbacks.error || callbacks.error(code, handle());
}
void ArchiveReader::callProgressScanBegin()
{
    if (callbacks.progressScanBegin) callbacks.progressScanBegin(handle());
}
bool ArchiveReader::callProgressScanStep()
{
    return !callbacks.progressScanStep || callbacks.progressScanStep(handle());
}
void ArchiveReader::callProgressScanEnd()
{
    if (callbacks.progressScanEnd) callbacks.progressScanEnd(handle());
}
void ArchiveReader::callProgressSizeBegin(uint32_t total)
{
    if (callbacks.progressSizeBegin) callbacks.progressSizeBegin(total, handle());
}
bool ArchiveReader::callProgressSizeMove(uint32_t done)
{
    return !callbacks.progressSizeMove || callbacks.progressSizeMove(done, handle());
}
void ArchiveReader::callProgressSizeEnd()
{
    if (callbacks.progressSizeEnd) callbacks.progressSizeEnd(handle());
}
void ArchiveReader::callProgressFilesBegin(int32_t count)
{
    if (callbacks.progressFilesBegin) callbacks.progressFilesBegin(count, handle());
}
bool ArchiveReader::callProgressFilesDone(int32_t done)
{
    return !callbacks.progressFilesDone || callbacks.progressFilesDone(done, handle());
}
void ArchiveReader::callProgressFilesEnd()
{
    if (callbacks.progressFilesEnd) callbacks.progressFilesEnd(handle());
}
bool ArchiveReader::callArchiveInfo()
{
    return !callbacks.archiveInfo || callbacks.archiveInfo(handle());
}
bool ArchiveReader::callArchiveDecodeBegin()
{
    return !callbacks.archiveDecodeBegin || callbacks.archiveDecodeBegin(handle());
}
void ArchiveReader::callArchiveDecodeEnd()
{
    if (callbacks.archiveDecodeEnd) callbacks.archiveDecodeEnd(handle());
}
bool ArchiveReader::callFileInfo(uint32_t item)
{
    return !callbacks.fileInfo || callbacks.fileInfo(item, handle());
}
bool ArchiveReader::callFileDecodeBegin(uint32_t item)
{
    return !callbacks.fileDecodeBegin || callbacks.fileDecodeBegin(item, handle());
}
void ArchiveReader::callFileDecodeEnd()
{
    if (callbacks.fileDecodeEnd) callbacks.fileDecodeEnd(handle());
}
void ArchiveReader::callFileChangedName(const std::string& path)
{
    if (callbacks.fileChangedName) callbacks.fileChangedName(path.c_str(), handle());
}
bool ArchiveReader::callFileDelete()
{
    return !callbacks.fileDelete || callbacks.fileDelete(handle());
}

}  // namespace torvik
