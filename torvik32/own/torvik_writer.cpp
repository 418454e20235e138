#include "own/torvik_writer.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string>
#include <vector>

#include "core/crc.h"
#include "frame/archive_writer.h"
#include "frame/writer_steps.h"
#include "file/engine_file.h"
#include "own/method13_encoder.h"
#include "own/torvik_format.h"

namespace torvik {

namespace {

constexpr size_t kCopyChunk = 65536;

uint32_t macTime(int64_t unixTime)
{
    int64_t t = unixTime + kSeconds1904To1970;
    return static_cast<uint32_t>(std::clamp<int64_t>(t, 0, UINT32_MAX));
}

// Times, attribute flags and finder flags of a file or folder; false when its
// times cannot be read.
bool describe(const std::string& path, TorvikRecord* rec)
{
    int64_t created = 0, modified = 0;
    bool ok = getCreationTime(path, &created) == kFileOk && getModificationTime(path, &modified) == kFileOk;
    rec->created = ok ? macTime(created) : 0;
    rec->modified = ok ? macTime(modified) : 0;
    rec->attributes = static_cast<uint16_t>((isReadOnly(path) ? kTorvikReadOnly : 0) |
                                            (isSystem(path) ? kTorvikSystem : 0) |
                                            (isArchive(path) ? kTorvikArchive : 0));
    rec->finderFlags = isHidden(path) ? kTorvikHidden : 0;
    return ok;
}

// The last part of a path, trailing separators ignored.
std::string lastName(const std::string& path) { return lastComponent(withoutTrailingSeparators(path)); }

std::string folderName(const std::string& path, int depth)
{
    std::string name = depth == 0 ? sourceRootName(path) : lastName(path);
    if (name.empty()) {
        std::string full;
        if (fullPath(path.empty() ? std::string(".") : path, &full)) name = lastName(full);
        if (name == "." || name == ".." || (!name.empty() && isPathSeparator(name.back()))) name.clear();
    }
    if (name.empty()) name = "Folder";
    return name.substr(0, kTorvikMaxName);
}

}  // namespace

class TorvikFormatWriter final : public FormatWriter {
public:
    using FormatWriter::FormatWriter;
    int32_t create(const char* const* paths) override;

private:
    struct Slot {  // the last item written into a folder (or the top level)
        bool has = false;
        uint32_t offset = 0;
        TorvikRecord rec;
    };
    struct Frame {  // a folder being written
        uint32_t offset = 0;
        TorvikRecord rec;
        Slot last;
    };
    struct Packed {
        uint8_t method = kMethodStored;
        uint64_t length = 0, compressed = 0;
        uint16_t crc = 0;
    };
    class FolderVisitor;
    class Source;
    class Sink;
    class Spill;

    int32_t run(const char* const* paths);
    int32_t leaveOut(const std::string& path, int systemError);
    bool isTheArchive(const std::string& path);
    int32_t writeTopFolder(const std::string& path);
    int32_t writeFile(const std::string& path, bool insideFolder);
    int32_t packData(EngineFile& src, uint64_t dataPos, Packed* out);
    int32_t copyStored(EngineFile& src, uint64_t dataPos, bool countProgress, Packed* out);
    int32_t enterFolder(const std::string& path, int depth);
    int32_t leaveFolder();
    bool link(uint32_t pos, TorvikRecord& rec);
    bool writeRecord(uint32_t pos, TorvikRecord& rec);
    bool writeHeader();
    bool cutBack(uint64_t length);

    EngineFile file_;  // the archive, read and written at given positions
    TorvikArchiveHeader header_;
    uint64_t length_ = kTorvikHeaderSize;
    std::vector<std::pair<uint32_t, uint32_t>> top_;  // recorded top-level entries: offset, size
    Slot topLast_;
    std::vector<Frame> stack_;
    bool abort_ = false;
    uint64_t progress_ = 0;  // source bytes read, for ProgressSizeMove
    int64_t filesWritten_ = 0;
    std::unique_ptr<Method13Encoder> encoder_;
    ScanTotals scan_;
    int32_t leftOutError_ = noEngineError;  // first source left out, scan or writing
    std::string partial_;                   // the archive until it is complete
};

// ---- Data paths for the compressor --------------------------------------------

// Reads the source file, keeps its CRC and reports progress; a declined
// progress callback sets the abort flag and ends the input.
class TorvikFormatWriter::Source final : public ByteSource {
public:
    Source(TorvikFormatWriter& w, EngineFile& f) : w_(w), f_(f) {}
    size_t read(uint8_t* dst, size_t max) override
    {
        if (stop_) return 0;
        uint32_t got = 0;
        int32_t r = f_.read(dst, static_cast<uint32_t>(std::min(max, kCopyChunk)), &got);
        if (r != kFileOk && r != kFileEof) {
            failed_ = true;
            return 0;
        }
        crc = crc16Of({dst, got}, crc);
        total += got;
        if (got) {
            w_.progress_ += got;
            if (!w_.owner().callProgressSizeMove(w_.progress_)) {
                w_.abort_ = true;
                stop_ = true;
            }
        }
        return got;
    }
    bool failed() const override { return failed_; }

    uint16_t crc = 0;
    uint64_t total = 0;

private:
    TorvikFormatWriter& w_;
    EngineFile& f_;
    bool stop_ = false, failed_ = false;
};

// Writes the stream into the archive at the entry's data position; refuses as
// soon as the stream would be as long as the file itself.
class TorvikFormatWriter::Sink final : public ByteSink {
public:
    Sink(EngineFile& f, uint64_t pos, uint64_t limit) : f_(f), pos_(pos), limit_(limit) {}
    bool write(const uint8_t* src, size_t n) override
    {
        if (written + n >= limit_) {
            tooLong = true;
            return false;
        }
        if (f_.writeAt(pos_ + written, src, n) != kFileOk) {
            ioFailed = true;
            return false;
        }
        written += n;
        return true;
    }
    uint64_t written = 0;
    bool tooLong = false, ioFailed = false;

private:
    EngineFile& f_;
    uint64_t pos_, limit_;
};

// Token overflow kept in the archive file beyond the farthest byte a kept
// stream can reach (data position plus file size), so the two never overlap.
class TorvikFormatWriter::Spill final : public TokenStore {
public:
    Spill(EngineFile& f, uint64_t base) : f_(f), base_(base) {}
    bool append(const uint8_t* data, size_t n) override
    {
        if (f_.writeAt(base_ + size_, data, n) != kFileOk) return false;
        size_ += n;
        return true;
    }
    bool rewind() override
    {
        read_ = 0;
        return true;
    }
    size_t read(uint8_t* dst, size_t max) override
    {
        size_t n = static_cast<size_t>(std::min<uint64_t>(max, size_ - read_));
        if (n == 0 || f_.readAt(base_ + read_, dst, n) != kFileOk) return 0;
        read_ += n;
        return n;
    }

private:
    EngineFile& f_;
    uint64_t base_, size_ = 0, read_ = 0;
};

// ---- Folder trees ----------------------------------------------------------------

class TorvikFormatWriter::FolderVisitor final : public SourceVisitor {
public:
    explicit FolderVisitor(TorvikFormatWriter& w) : w_(w) {}
    int32_t file(const SourceItem& item) override
    {
        if (w_.abort_) return engineErrorAborted;
        return w_.writeFile(item.path, true);
    }
    int32_t enterFolder(const SourceItem& item) override
    {
        if (w_.abort_) return engineErrorAborted;
        return w_.enterFolder(item.path, item.depth);
    }
    int32_t leaveFolder(const SourceItem&) override
    {
        if (w_.abort_) return engineErrorAborted;
        return w_.leaveFolder();
    }
    int32_t listingFailed(const SourceItem& item) override
    {
        // a folder whose contents cannot be listed is reported, never silently left empty
        return w_.leaveOut(item.path, plat::lastSystemError());
    }

private:
    TorvikFormatWriter& w_;
};

// ---- Records -------------------------------------------------------------------

bool TorvikFormatWriter::writeRecord(uint32_t pos, TorvikRecord& rec)
{
    TorvikRecordBytes b = rec.toBytes();
    return file_.writeAt(pos, b.data(), b.size()) == kFileOk;
}

bool TorvikFormatWriter::writeHeader()
{
    header_.archiveLength = static_cast<uint32_t>(length_);
    TorvikHeaderBytes b = header_.toBytes();
    return file_.writeAt(0, b.data(), b.size()) == kFileOk;
}

bool TorvikFormatWriter::cutBack(uint64_t length)
{
    length_ = length;
    bool ok = file_.truncate(length) == kFileOk;
    return writeHeader() && ok;
}

// Links a record in after the last item of the current folder (or top level)
// and writes it; the previous item's next link (or the folder's first-item
// offset, or the archive's first-entry offset) is pointed at it.
bool TorvikFormatWriter::link(uint32_t pos, TorvikRecord& rec)
{
    Slot& last = stack_.empty() ? topLast_ : stack_.back().last;
    const uint32_t parent = stack_.empty() ? 0 : stack_.back().offset;
    rec.prev = last.has ? last.offset : parent;
    rec.next = 0;
    rec.parent = parent;
    if (!writeRecord(pos, rec)) return false;
    if (last.has) {
        last.rec.next = pos;
        if (!writeRecord(last.offset, last.rec)) return false;
    } else if (!stack_.empty()) {
        stack_.back().rec.firstItem = pos;
    } else {
        header_.firstEntry = pos;
    }
    last = {true, pos, rec};
    if (!stack_.empty()) {
        TorvikRecord& folder = stack_.back().rec;
        if (folder.itemCount < UINT16_MAX) ++folder.itemCount;
        if (!writeRecord(stack_.back().offset, folder)) return false;
    }
    return true;
}

// ---- Files --------------------------------------------------------------------

int32_t TorvikFormatWriter::copyStored(EngineFile& src, uint64_t dataPos, bool countProgress, Packed* out)
{
    std::vector<uint8_t> buf(kCopyChunk);
    out->method = kMethodStored;
    out->length = out->compressed = 0;
    out->crc = 0;
    if (src.setPosition(0) != kFileOk) return engineErrorSeekError;
    for (;;) {
        uint32_t got = 0;
        int32_t r = src.read(buf.data(), static_cast<uint32_t>(buf.size()), &got);
        if (r != kFileOk && r != kFileEof) return engineErrorReadError;
        if (got == 0) break;
        if (out->length + got > UINT32_MAX - kTorvikRecordSize) return engineErrorWriteError;  // too long for the format
        if (file_.writeAt(dataPos + out->length, buf.data(), got) != kFileOk) return engineErrorWriteError;
        out->crc = crc16Of({buf.data(), got}, out->crc);
        out->length += got;
        if (countProgress) {
            progress_ += got;
            if (!owner().callProgressSizeMove(progress_)) {
                abort_ = true;
                break;
            }
        }
    }
    out->compressed = out->length;
    return noEngineError;
}

int32_t TorvikFormatWriter::packData(EngineFile& src, uint64_t dataPos, Packed* out)
{
    uint64_t size = 0;
    if (src.size(&size) != kFileOk) return engineErrorReadError;
    if (size <= 2) return copyStored(src, dataPos, true, out);  // too short to gain anything

    Source source(*this, src);
    Sink sink(file_, dataPos, size);
    Spill spill(file_, dataPos + size);
    CodecResult r = encoder_->compress(source, sink, &spill);
    if (abort_) return noEngineError;
    if (source.failed()) return engineErrorReadError;
    if (r == CodecResult::Ok && encoder_->outputLength() < source.total) {
        out->method = kMethod13;
        out->length = source.total;
        out->compressed = encoder_->outputLength();
        out->crc = source.crc;
        if (encoder_->spilled() && file_.truncate(dataPos + out->compressed) != kFileOk) return engineErrorWriteError;
        return noEngineError;
    }
    if (r == CodecResult::Ok || sink.tooLong) {
        // compression does not pay off: the data go in as they are
        int32_t err = copyStored(src, dataPos, false, out);
        if (err) return err;
        return file_.truncate(dataPos + out->compressed) == kFileOk ? noEngineError : engineErrorWriteError;
    }
    return engineErrorWriteError;
}

int32_t TorvikFormatWriter::writeFile(const std::string& path, bool insideFolder)
{
    ArchiveWriter& w = owner();
    // the archive never packs itself (it grows while it would be read)
    if (isTheArchive(path)) return noEngineError;
    w.setFileName(path);
    EngineFile src;
    if (src.openRead(path) != kFileOk) return leaveOut(path, plat::lastSystemError());
    uint64_t size = 0;
    if (src.size(&size) != kFileOk) return engineErrorReadError;
    if (!w.callFileEncodeBegin()) {
        progress_ += size;
        if (!w.callProgressSizeMove(progress_)) {
            abort_ = true;
            return engineErrorAborted;
        }
        return noEngineError;
    }

    TorvikRecord rec;
    rec.resourceMethod = 0;
    rec.name = shortName31(baseAndExtension(w.fileName()));
    if (!describe(path, &rec) && insideFolder) return engineErrorGetInfo;
    rec.firstItem = 0xFFFFFFFF;
    rec.fileType = rec.creator = kUnknownFourCC;

    const uint64_t pos = length_;
    if (pos + kTorvikRecordSize + size > UINT32_MAX) return engineErrorWriteError;  // the format counts in 32 bits
    TorvikRecordBytes blank{};
    if (file_.writeAt(pos, blank.data(), blank.size()) != kFileOk) return engineErrorSeekError;
    length_ += kTorvikRecordSize;

    Packed packed;
    int32_t err = size == 0 ? noEngineError : packData(src, pos + kTorvikRecordSize, &packed);
    if (err || abort_) {
        // the entry is dropped: the archive ends where it began
        cutBack(pos);
        return err ? err : engineErrorAborted;
    }
    rec.dataMethod = packed.method;
    rec.dataLength = static_cast<uint32_t>(packed.length);
    rec.dataCompressed = static_cast<uint32_t>(packed.compressed);
    rec.dataCrc = packed.crc;
    length_ += packed.compressed;

    const uint32_t at = static_cast<uint32_t>(pos);
    if (!link(at, rec)) return engineErrorWriteError;
    if (stack_.empty()) {
        top_.emplace_back(at, rec.dataLength);
        header_.entryCount = static_cast<uint16_t>(top_.size());
    } else {
        // enclosing folders show the new totals, marked as in progress
        for (Frame& f : stack_) {
            f.rec.dataLength += rec.dataLength;
            f.rec.dataCompressed += kTorvikRecordSize + rec.dataCompressed;
            f.rec.dataMethod |= 0x80;
            if (!writeRecord(f.offset, f.rec)) return engineErrorWriteError;
        }
    }
    w.callFileEncodeEnd();
    w.callProgressFilesDone(++filesWritten_);
    return noEngineError;
}

// ---- Folders ------------------------------------------------------------------

int32_t TorvikFormatWriter::enterFolder(const std::string& path, int depth)
{
    Frame f;
    f.offset = static_cast<uint32_t>(length_);
    if (length_ + 2 * kTorvikRecordSize > UINT32_MAX) return engineErrorWriteError;
    f.rec.resourceMethod = f.rec.dataMethod = kMethodFolderStart;
    f.rec.name = folderName(path, depth);
    describe(path, &f.rec);
    f.rec.creator = 0xFFFFFFFF;
    const Slot& last = stack_.empty() ? topLast_ : stack_.back().last;
    f.rec.parent = stack_.empty() ? 0 : stack_.back().offset;
    f.rec.prev = last.has ? last.offset : f.rec.parent;
    if (!writeRecord(f.offset, f.rec)) return engineErrorWriteError;
    length_ += kTorvikRecordSize;
    stack_.push_back(std::move(f));
    return noEngineError;
}

int32_t TorvikFormatWriter::leaveFolder()
{
    Frame& f = stack_.back();
    const uint32_t endPos = static_cast<uint32_t>(length_);
    TorvikRecord end;
    end.resourceMethod = end.dataMethod = kMethodFolderEnd;
    end.prev = f.last.has ? f.last.offset : f.offset;
    end.parent = f.offset;
    if (!writeRecord(endPos, end)) return engineErrorWriteError;
    length_ += kTorvikRecordSize;
    if (f.last.has) {
        f.last.rec.next = endPos;
        if (!writeRecord(f.last.offset, f.last.rec)) return engineErrorWriteError;
    } else {
        f.rec.firstItem = endPos;
    }
    f.rec.dataCompressed = static_cast<uint32_t>(length_ - (f.offset + kTorvikRecordSize));
    f.rec.dataMethod = kMethodFolderStart;
    Frame done = std::move(f);
    stack_.pop_back();
    if (!link(done.offset, done.rec)) return engineErrorWriteError;
    if (stack_.empty()) {
        top_.emplace_back(done.offset, done.rec.dataLength);
        header_.entryCount = static_cast<uint16_t>(top_.size());
        if (!writeHeader()) return engineErrorWriteError;
    }
    return noEngineError;
}

int32_t TorvikFormatWriter::writeTopFolder(const std::string& path)
{
    const uint64_t before = length_;
    const TorvikArchiveHeader headerBefore = header_;
    FolderVisitor visitor(*this);
    int32_t r = walkSource(path, visitor);
    if (r == noEngineError && !abort_) return noEngineError;
    // the whole folder goes: nothing of it stays in the archive
    stack_.clear();
    header_ = headerBefore;
    cutBack(before);
    abort_ = true;
    // a failed write or seek keeps its code: the archive is then not kept
    return r == noEngineError ? engineErrorAborted : r;
}

// ---- Create -------------------------------------------------------------------

bool TorvikFormatWriter::isTheArchive(const std::string& path)
{
    return sameFile(path, owner().archiveName()) || (!partial_.empty() && sameFile(path, partial_));
}

// A source that could not be read while writing: reported once (the scan may
// have done so already); the run goes on without it when the callback agrees.
int32_t TorvikFormatWriter::leaveOut(const std::string& path, int systemError)
{
    if (scan_.wasLeftOut(path)) return noEngineError;
    if (!reportLeftOut(owner(), path, engineErrorInputOpen, systemError)) return engineErrorInputOpen;
    if (!leftOutError_) leftOutError_ = engineErrorInputOpen;
    return noEngineError;
}

int32_t TorvikFormatWriter::run(const char* const* paths)
{
    encoder_.reset(new (std::nothrow) Method13Encoder);
    if (!encoder_ || !encoder_->ready()) return engineErrorNoMemory;
    // written beside its name, renamed into place once complete
    if (isFolder(owner().archiveName())) return engineErrorOutputOpen;  // a folder is never replaced
    partial_ = partialArchiveName(owner().archiveName());
    if (partial_.empty() || file_.openReadWrite(partial_) != kFileOk) {
        owner().extError = plat::lastSystemError();
        return engineErrorOutputOpen;
    }
    header_ = TorvikArchiveHeader{};
    length_ = kTorvikHeaderSize;
    if (!writeHeader()) {
        owner().extError = plat::lastSystemError();
        file_.close();
        deleteFile(partial_);
        return engineErrorWriteError;
    }
    int32_t first = noEngineError;
    for (const char* const* p = paths; *p && !abort_; ++p) {
        if (top_.size() >= kTorvikMaxTopEntries) {
            abort_ = true;
            break;
        }
        const std::string path = *p;
        int32_t r = isFolder(path) ? writeTopFolder(path) : writeFile(path, false);
        if (r) {
            first = r;
            break;
        }
    }
    bool ok = writeHeader();
    ok = file_.truncate(length_) == kFileOk && ok;
    ok = file_.close() == kFileOk && ok;
    encoder_.reset();
    int32_t result = first ? first : abort_ ? engineErrorAborted : ok ? noEngineError : engineErrorWriteError;
    // An archive that stores nothing is not made. One that a progress callback
    // ended holds what was complete by then (a dropped entry is cut back) and
    // is kept; after a failed write, seek or read, or a source the Error
    // callback would not go on without, it is not (as with Zip).
    bool consistent = ok && (result == noEngineError || result == engineErrorAborted);
    if (top_.empty()) {
        consistent = false;
        if (result == noEngineError) result = leftOutError_ ? leftOutError_ : engineErrorNumberOfFiles;
    }
    if (consistent && replaceFile(partial_, owner().archiveName()) != kFileOk) {
        owner().extError = plat::lastSystemError();
        consistent = false;
        if (result == noEngineError) result = engineErrorWriteError;
    }
    if (!consistent) deleteFile(partial_);
    // sources left out fail the run even when the others were stored
    return result ? result : leftOutError_;
}

int32_t TorvikFormatWriter::create(const char* const* paths)
{
    // a run that stores nothing is no success
    if (!paths[0]) return engineErrorNumberOfFiles;
    ScanRules rules;
    rules.nameTopLevel = true;
    rules.askOnOpenFailure = true;
    rules.reportSizeFailure = false;
    rules.maxFileSize = UINT32_MAX - kTorvikHeaderSize - kTorvikRecordSize;
    rules.tooBigError = engineErrorInputScan;
    ScanTotals& totals = scan_;
    if (int32_t r = scanSources(owner(), paths, rules, &totals)) return r;
    leftOutError_ = totals.leftOutError;
    if (totals.files == 0 && leftOutError_) return leftOutError_;  // nothing readable: no archive
    if (int32_t r = settleArchiveName(owner(), paths[0], ".trv")) return r;
    if (int32_t r = announceCreate(owner(), totals)) return r;
    int32_t r = run(paths);
    announceEnd(owner());
    return r;
}

std::unique_ptr<FormatWriter> makeTorvikFormatWriter(ArchiveWriter& owner)
{
    return std::make_unique<TorvikFormatWriter>(owner);
}

}  // namespace torvik
