// ZipFormatWriter: scan, name, gather, write entries, central directory, end record.
#include "zip/zip_writer.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "frame/writer_steps.h"
#include "file/engine_file.h"
#include "zip/zip_names.h"

namespace torvik {

namespace {

constexpr int kZipLevel = 6;  // whatever the writer's compression level says
constexpr uint32_t kCopyPiece = 16384;
constexpr uint32_t kAttributeMask = 0x37;  // read-only, hidden, system, folder, archive

class GatherVisitor final : public SourceVisitor {
public:
    explicit GatherVisitor(std::vector<ZipFormatWriter::FoundName>& names) : names_(names) {}
    int32_t file(const SourceItem& item) override
    {
        names_.push_back({item.path, item.name});
        return noEngineError;
    }
    int32_t enterFolder(const SourceItem& item) override
    {
        if (!item.name.empty()) names_.push_back({item.path, item.name});
        return noEngineError;
    }
    int32_t listingFailed(const SourceItem&) override { return noEngineError; }  // passed over

private:
    std::vector<ZipFormatWriter::FoundName>& names_;
};

}  // namespace

int32_t engineErrorFromZipFault(ZipFault fault)
{
    switch (fault) {
    case ZipFault::None: return noEngineError;
    case ZipFault::NoMemory: return engineErrorNoMemory;
    case ZipFault::CreateFailed: return engineErrorOutputOpen;
    case ZipFault::WriteFailed: return engineErrorWriteError;
    case ZipFault::SeekFailed: return engineErrorSeekError;
    case ZipFault::Internal: return engineErrorInvalidData;
    case ZipFault::NothingToDo: return engineErrorNumberOfFiles;
    case ZipFault::TooBig: return engineErrorWriteError;
    case ZipFault::TooManyEntries: return engineErrorNumberOfFiles;
    case ZipFault::SourceRefused: return engineErrorInputOpen;
    case ZipFault::ReadFailed: return engineErrorReadError;
    }
    return engineErrorInvalidData;
}

std::unique_ptr<FormatWriter> makeZipFormatWriter(ArchiveWriter& owner)
{
    return std::make_unique<ZipFormatWriter>(owner);
}

// Feeds the compressor from the source: CRC-32, the entry's size, the running
// byte count and ProgressSizeMove (whose answer the Zip writer does not consult).
class ZipFormatWriter::EntryInput final : public DeflateInput {
public:
    EntryInput(ZipFormatWriter& zip, EngineFile& source) : zip_(zip), source_(source) {}

    uint32_t read(uint8_t* dst, uint32_t max) override
    {
        if (ended_ || max == 0) return 0;
        uint32_t got = 0;
        int32_t r = source_.read(dst, max, &got);
        if (r != kFileOk) ended_ = true;  // end of file, or a read error (which fails the entry)
        if (r != kFileOk && r != kFileEof) {
            failed_ = true;
            return 0;
        }
        if (size_ + got > kZipMaxSize) {
            tooBig_ = true;
            ended_ = true;
            return 0;
        }
        if (got == 0) return 0;
        zip_.crc_.update(dst, got);
        size_ += got;
        zip_.bytesRead_ += got;
        zip_.owner().callProgressSizeMove(zip_.bytesRead_);
        return got;
    }

    uint64_t size() const { return size_; }
    bool tooBig() const { return tooBig_; }
    bool failed() const { return failed_; }

private:
    ZipFormatWriter& zip_;
    EngineFile& source_;
    uint64_t size_ = 0;
    bool ended_ = false;
    bool tooBig_ = false;
    bool failed_ = false;
};

ZipFormatWriter::ZipFormatWriter(ArchiveWriter& owner) : FormatWriter(owner), stream_(owner.outputFile()) {}

ZipFormatWriter::~ZipFormatWriter() = default;

int32_t ZipFormatWriter::create(const char* const* paths)
{
    // a run that stores nothing is no success
    if (!paths[0]) return engineErrorNumberOfFiles;

    ScanRules rules;
    rules.askOnOpenFailure = true;
    rules.maxFileSize = kZipMaxSize;
    rules.tooBigError = engineErrorInputScan;
    ScanTotals& totals = scan_;
    if (int32_t r = scanSources(owner(), paths, rules, &totals)) return r;
    leftOutError_ = totals.leftOutError;
    if (totals.files == 0 && leftOutError_) return leftOutError_;  // nothing readable: no archive
    if (int32_t r = settleArchiveName(owner(), paths[0], ".zip")) return r;
    if (int32_t r = announceCreate(owner(), totals)) return r;
    filesWritten_ = 0;
    bytesRead_ = 0;

    ZipFault fault;
    try {
        fault = writeArchive(paths);
    } catch (const std::bad_alloc&) {
        fault = ZipFault::NoMemory;  // still: no partial archive, and the closing notifications
    }
    if (fault != ZipFault::None) stream_.discard();
    entries_.clear();
    announceEnd(owner());
    // sources left out make the run fail even when the others were stored
    if (fault == ZipFault::None || (fault == ZipFault::NothingToDo && leftOutError_)) return leftOutError_;
    return engineErrorFromZipFault(fault);
}

ZipFault ZipFormatWriter::writeArchive(const char* const* paths)
{
    std::vector<FoundName> names;
    GatherVisitor gather(names);
    for (const char* const* p = paths; *p; ++p) walkSource(*p, gather);
    if (names.empty()) return ZipFault::NothingToDo;

    archivePath_ = owner().archiveName();
    // The archive is written beside its name and renamed into place when
    // complete (an existing file is replaced only then); a device or a pipe is
    // written to directly.
    FileFacts existing;
    bool exists = fileFacts(archivePath_, &existing);
    if (exists && existing.isFolder) return ZipFault::CreateFailed;  // a folder is never replaced
    bool direct = exists && !existing.isRegular;
    std::string target = direct ? archivePath_ : partialArchiveName(archivePath_);
    if (target.empty()) return ZipFault::CreateFailed;
    if (stream_.create(target, archivePath_) != kFileOk) {
        owner().extError = plat::lastSystemError();
        return ZipFault::CreateFailed;
    }
    FileFacts archive;
    stream_.setRemovable(fileFacts(target, &archive) && archive.isRegular);

    entries_.clear();
    for (const FoundName& found : names)
        if (ZipFault f = writeEntry(found); f != ZipFault::None) return f;
    if (entries_.empty()) return ZipFault::NothingToDo;  // every source was left out
    if (ZipFault f = writeCentralDirectory(); f != ZipFault::None) return f;
    return stream_.finish() ? ZipFault::None : ZipFault::WriteFailed;
}

bool ZipFormatWriter::isArchiveItself(const std::string& path) const
{
    // the file being written, or the one it is about to replace
    return sameFile(path, archivePath_) || (!stream_.path().empty() && sameFile(path, stream_.path()));
}

// A source that could not be read while writing: reported once (the scan may
// have done so already); the run goes on without it when the callback agrees.
ZipFault ZipFormatWriter::leaveOut(const std::string& path, int systemError)
{
    if (scan_.wasLeftOut(path)) return ZipFault::None;
    if (!reportLeftOut(owner(), path, engineErrorInputOpen, systemError)) return ZipFault::SourceRefused;
    if (!leftOutError_) leftOutError_ = engineErrorInputOpen;
    return ZipFault::None;
}

ZipFault ZipFormatWriter::writeEntry(const FoundName& found)
{
    // sources that cannot be examined or opened, or whose kind disagrees with the name, are left out
    bool folder = !found.name.empty() && found.name.back() == '/';
    FileFacts facts;
    if (!fileFacts(found.path, &facts)) return leaveOut(found.path, plat::lastSystemError());
    if (facts.isFolder != folder) return leaveOut(found.path, 0);  // changed since it was listed
    if (isArchiveItself(found.path)) return ZipFault::None;  // never pack the archive into itself
    EngineFile source;
    if (!folder && source.openRead(found.path) != kFileOk) return leaveOut(found.path, plat::lastSystemError());

    std::string shown;
    owner().setFileName(fullPath(found.path, &shown) ? shown : found.path);
    if (!owner().callFileEncodeBegin()) return ZipFault::None;

    if (!zipHasRoomForEntry(entries_.size())) return ZipFault::TooManyEntries;
    if (facts.size > kZipMaxSize) return ZipFault::TooBig;
    if (found.name.size() > 0xFFFF) return ZipFault::None;

    ZipEntry entry;
    entry.name = found.name;
    entry.dosTime = dosTimeOf(facts.modified);
    uint32_t attributes = fileAttributes(found.path);
    if (attributes == plat::kNoAttributes) attributes = kAttrArchive;
    entry.externalAttributes = (attributes & kAttributeMask) | facts.mode << 16;
    uint16_t method = folder || (facts.isRegular && facts.size == 0) ? kZipMethodStored : kZipMethodDeflated;
    entry.method = method;
    entry.versionNeeded = method == kZipMethodDeflated ? 20 : 10;
    entry.flags = kZipFlagSizesFollow;  // until the header is written again with the sizes
    if (zipNameWantsUtf8Flag(entry.name)) entry.flags |= kZipFlagUtf8;
    entry.compressedSize = method == kZipMethodStored && facts.isRegular ? static_cast<uint32_t>(facts.size) : 0;
    entry.uncompressedSize = static_cast<uint32_t>(facts.size);

    if (stream_.position() > kZipMaxSize) return ZipFault::TooBig;
    entry.localHeaderOffset = static_cast<uint32_t>(stream_.position());
    ZipBytes header;
    appendLocalHeader(entry, &header);
    if (!stream_.write(header)) return ZipFault::WriteFailed;
    uint64_t headerEnd = stream_.position();

    crc_.reset();
    uint64_t compressed = 0;
    if (!folder) {
        ZipFault f = writeEntryData(source, entry, &method);
        source.close();
        if (f != ZipFault::None) return f;
        compressed = stream_.position() - headerEnd;
    }
    entry.crc = crc_.value();
    if (ZipFault f = finishEntry(entry, method, headerEnd, compressed); f != ZipFault::None) return f;

    owner().callFileEncodeEnd();
    if (!folder) owner().callProgressFilesDone(++filesWritten_);
    entries_.push_back(std::move(entry));
    return ZipFault::None;
}

// Deflates the source (the compressor may store it whole instead) or copies it.
ZipFault ZipFormatWriter::writeEntryData(EngineFile& source, ZipEntry& entry, uint16_t* method)
{
    EntryInput input(*this, source);
    if (*method == kZipMethodDeflated) {
        DeflateOutcome outcome;
        switch (deflater_.compress(kZipLevel, &entry.flags, input, stream_, &outcome)) {
        case DeflateStatus::Ok: break;
        case DeflateStatus::WriteError: return ZipFault::WriteFailed;
        case DeflateStatus::BadLevel:
        case DeflateStatus::BlockVanished: return ZipFault::Internal;
        }
        if (outcome.stored) *method = kZipMethodStored;
    } else {
        std::vector<uint8_t> piece(kCopyPiece);
        while (uint32_t got = input.read(piece.data(), kCopyPiece))
            if (!stream_.write(piece.data(), got)) return ZipFault::WriteFailed;
    }
    if (input.tooBig()) return ZipFault::TooBig;
    if (input.failed()) return ZipFault::ReadFailed;
    if (stream_.failed()) return ZipFault::WriteFailed;
    entry.uncompressedSize = static_cast<uint32_t>(input.size());
    return ZipFault::None;
}

// Puts the final method, CRC and sizes into the local header (written again in
// place), or, when the archive cannot be moved back, into a data descriptor.
ZipFault ZipFormatWriter::finishEntry(ZipEntry& entry, uint16_t method, uint64_t headerEnd, uint64_t compressed)
{
    if (compressed > kZipMaxSize || stream_.position() > kZipMaxSize) return ZipFault::TooBig;
    if (stream_.position() != headerEnd + compressed) return ZipFault::Internal;  // incorrect compressed size
    entry.compressedSize = static_cast<uint32_t>(compressed);

    if (stream_.canReposition()) {
        entry.method = method;
        entry.versionNeeded = method == kZipMethodDeflated ? 20 : 10;
        entry.flags &= ~kZipFlagSizesFollow;
        ZipBytes header;
        appendLocalHeader(entry, &header);
        if (stream_.rewrite(entry.localHeaderOffset, header)) return ZipFault::None;
        return stream_.failed() ? ZipFault::WriteFailed : ZipFault::SeekFailed;
    }
    // not repositionable: the compressor cannot have switched to stored
    if (method != entry.method) return ZipFault::Internal;  // can't rewrite method
    ZipBytes descriptor;
    appendDataDescriptor(entry, &descriptor);
    return stream_.write(descriptor) ? ZipFault::None : ZipFault::WriteFailed;
}

ZipFault ZipFormatWriter::writeCentralDirectory()
{
    uint64_t centralOffset = stream_.position();
    ZipBytes record;
    for (const ZipEntry& entry : entries_) {
        record.clear();
        appendCentralHeader(entry, &record);
        if (!stream_.write(record)) return ZipFault::WriteFailed;
    }
    uint64_t centralSize = stream_.position() - centralOffset;
    if (centralOffset > kZipMaxSize || centralSize > kZipMaxSize) return ZipFault::TooBig;
    record.clear();
    appendEndRecord(static_cast<uint32_t>(entries_.size()), static_cast<uint32_t>(centralSize),
                    static_cast<uint32_t>(centralOffset), &record);
    return stream_.write(record) ? ZipFault::None : ZipFault::WriteFailed;
}

}  // namespace torvik
