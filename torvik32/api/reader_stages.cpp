// The stages of the archive reader: open, classify, scan and decode. They sit
// at the top of the engine because they join the classifier and the table of
// formats to the reader object.
#include <new>

#include "classify/classifier.h"
#include "frame/archive_reader.h"
#include "frame/format_reader.h"
#include "registry/formats.h"

namespace torvik {

bool ArchiveReader::open(const char* path)
{
    classified = false;
    scanned = false;
    moveTo(startingPosition);
    classifierSpan = startingSpan;
    setArchiveFormat(formatUnknown);
    password.clear();
    key.clear();
    setArchiveName(path);
    // openReadBuffered closes whatever this reader still had open
    int32_t r = archiveFile().openReadBuffered(readBufferSize, archiveName());
    if (r == kFileOk && archivePosition() != 0) r = archiveFile().setPosition(archivePosition());
    setError(engineErrorFromFile(r));
    setOpen(r == kFileOk);
    return isOpen();
}

bool ArchiveReader::close()
{
    int32_t r = archiveFile().close();
    setError(engineErrorFromFile(r));
    setOpen(false);
    return r == kFileOk;
}

bool ArchiveReader::classify()
{
    if (!isOpen()) {
        setError(engineErrorNoOpenArchive);
        return false;
    }
    ClassifyResult result = classifyFile(archiveFile(), archivePosition(), classifierSpan);
    classified = true;
    setError(result.error);
    if (result.error != noEngineError) return false;
    setArchiveFormat(result.format);
    moveTo(static_cast<uint32_t>(result.position));
    archiveFile().setPosition(archivePosition());
    if (result.torvikHeader) {
        const TorvikArchiveHeader& h = *result.torvikHeader;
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
    if (!classified && !classify()) return false;
    if (!isOpen()) {
        setError(engineErrorNoOpenArchive);
        return false;
    }
    setFormatReader(nullptr);
    setError(noEngineError);
    const FormatRow* row = formatRow(archiveFormat());
    if (!row || !row->makeReader) return true;  // nothing to scan; decoding will refuse
    try {
        setFormatReader(row->makeReader(*this, archivePosition()));
    } catch (const std::bad_alloc&) {
        setFormatReader(nullptr);
    }
    if (!formatReader()) {
        setError(engineErrorNoMemory);
        return false;
    }
    positionList = formatReader()->emptyPositionList();
    nextPosition = archivePosition() + 1;
    resetScanResults();
    bool ok = false;
    try {
        ok = formatReader()->scan();
    } catch (const std::bad_alloc&) {
        setError(engineErrorNoMemory);
        ok = false;
    }
    if (ok) scanned = true;
    return error() == noEngineError;
}

bool ArchiveReader::decode()
{
    if (!scanned && !scan()) return false;
    if (!isOpen()) {
        setError(engineErrorNoOpenArchive);
        return false;
    }
    if (!formatReader()) {
        setError(engineErrorFormatNotSupported);
        return false;
    }
    setError(noEngineError);
    bool ok = false;
    try {
        const FormatRow* row = formatRow(archiveFormat());
        ok = formatReader()->decode(row ? row->extraction : ExtractionRules{});
    } catch (const std::bad_alloc&) {
        setError(engineErrorNoMemory);
        ok = false;
    }
    moveTo(ok ? nextPosition : archivePosition() + 1);
    archiveFile().setPosition(archivePosition());
    return error() == noEngineError;
}

}  // namespace torvik
