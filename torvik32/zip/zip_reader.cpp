/*
 * Lists and extracts Zip archives through the engine's ArchiveReader. scan() reads the end record
 * from the last 22 bytes, reports each central directory entry, and works out whether all names
 * share one first folder. decode() searches the tail of the file for the end record and reads
 * every central record first. It then seeks to each local header and runs the method's cached
 * decompressor into a sink bounded by the recorded size, checking the byte count and CRC-32. Both
 * place the directory just before the end record, and treat any gap to its recorded offset as
 * bytes in front of the archive.
 */
#include "zip/zip_reader.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <new>

#include "api/crc_engine.h"
#include "decode/extract.h"
#include "zip/explode.h"
#include "zip/zip_names.h"

namespace torvik {

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;    // "PK" 3 4
constexpr uint32_t kCentralSignature = 0x02014B50;  // "PK" 1 2
constexpr uint32_t kEndSignature = 0x06054B50;      // "PK" 5 6
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kCentralSize = 46;
constexpr uint32_t kLocalSize = 30;
constexpr uint32_t kSearchBlock = 8192;
constexpr uint32_t kSearchReach = 66000;
// Encrypted entries carry this many header bytes in their packed data, and scan leaves them out of
// the compressed total.
constexpr uint32_t kEncryptionHeader = 12;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The CRC-32 of the data as they are produced.
class Crc32Observer final : public DataObserver {
public:
    void observe(const uint8_t* p, size_t n) override { crc.update(p, n); }
    CrcEngine crc = CrcEngine::crc32();
};

// Passes output on, but refuses anything beyond the entry's recorded size, so
// that a lying size cannot make an entry grow without end.
class BoundedSink final : public ByteSink {
public:
    // limit is the entry's uncompressed size. A write that would pass it is refused whole, even
    // when part of it would fit.
    BoundedSink(ByteSink& next, uint64_t limit) : next_(next), left_(limit) {}
    bool write(const uint8_t* src, size_t n) override
    {
        if (n > left_) {
            overflow = true;
            return false;
        }
        left_ -= n;
        return next_.write(src, n);
    }
    // After an overflow, the codec sees a write error rather than an abort, and extractEntry turns
    // the overflow flag into invalid data.
    bool aborted() const override { return !overflow && next_.aborted(); }
    bool overflow = false;

private:
    ByteSink& next_;
    uint64_t left_;
};

// The first level of a stored name and whether the name has a folder at all.
std::string_view firstLevel(std::string_view name, bool* hasFolder)
{
    // Example: "docs/a.txt" gives "docs" with hasFolder true; "a.txt" gives the whole name with
    // hasFolder false.
    size_t slash = name.find('/');
    *hasFolder = slash != std::string_view::npos;
    return name.substr(0, slash);
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
           });
}

std::string zipMethodName(uint16_t method)
{
    switch (method) {
    case 0: return "stored";
    case 1: return "shrunk";
    // Method 2 is reported as "reduced1", matching the factor its decoder is built with.
    case 2: case 3: case 4: case 5: return "reduced" + std::to_string(method - 1);
    case 6: return "imploded";
    case 8: return "deflated";
    case 9: return "deflate64";
    case 12: return "bzip2";
    case 14: return "lzma";
    case 93: return "zstd";
    case 99: return "aes";
    default: return "method" + std::to_string(method);
    }
}

int32_t readError(int32_t fileResult)
{
    // A record cut short by the end of the file is a damaged archive.
    return fileResult == kFileEof ? engineErrorInvalidFormat : engineErrorFromFile(fileResult);
}

}  // namespace

bool ZipCentralEntry::extractable() const
{
    // Only the low byte of version needed is compared, so the host byte in its upper half never
    // refuses an entry.
    return (versionNeeded & 0xFF) <= 20 && zipMethodDecodable(method) && !encrypted();
}

int64_t dosTimeToUnix(uint16_t date, uint16_t time)
{
    std::tm t{};
    // DOS dates count years from 1980 in bits 9 to 15, months from 1 in bits 5 to 8 and days in
    // bits 0 to 4. Times hold hours in bits 11 to 15, minutes in bits 5 to 10 and halved seconds
    // in bits 0 to 4.
    t.tm_year = (date >> 9) + 80;
    t.tm_mon = ((date >> 5) & 15) - 1;
    t.tm_mday = date & 31;
    t.tm_hour = time >> 11;
    t.tm_min = (time >> 5) & 63;
    // Example: a seconds field of 29 gives 58 seconds, while 30 or 31 give 60 or 62 and are
    // refused below.
    t.tm_sec = (time & 31) * 2;
    // mktime reads the fields as local time and, with tm_isdst set to -1, settles daylight saving
    // itself. A day such as 31 in a 30-day month is normalised into the next month rather than
    // refused.
    t.tm_isdst = -1;
    if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday == 0 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 59)
        return -1;
    std::time_t v = std::mktime(&t);
    return v == std::time_t(-1) ? -1 : int64_t(v);
}

std::unique_ptr<FormatReader> makeZipReader(ArchiveReader& reader, uint32_t start)
{
    return std::make_unique<ZipReader>(reader, start);
}

// ---- Directory reading ------------------------------------------------------

int32_t ZipReader::readEndRecord(uint64_t at, ZipEndRecord* end)
{
    uint8_t b[kEndRecordSize];
    if (int32_t r = archiveFile().setPosition(at)) return engineErrorFromFile(r);
    if (int32_t r = archiveFile().readBytes(b, kEndRecordSize)) return readError(r);
    if (le32(b) != kEndSignature) return engineErrorInvalidFormat;
    end->disk = le16(b + 4);
    end->directoryDisk = le16(b + 6);
    // The total entry count is used, not the count on this disk. Any disk number other than 0 is
    // refused as a segmented archive.
    end->entries = le16(b + 10);
    end->directorySize = le32(b + 12);
    end->directoryOffset = le32(b + 16);
    if (end->disk != 0 || end->directoryDisk != 0) return engineErrorSegmented;
    return noEngineError;
}

int32_t ZipReader::findEndRecord(uint64_t fileSize, uint64_t* at)
{
    if (fileSize < kEndRecordSize) return engineErrorInvalidFormat;
    // Blocks of 8 KB from the end towards the front, each overlapping the
    // next by three bytes so that no signature falls between two blocks.
    const uint64_t lowest = fileSize > kSearchReach ? fileSize - kSearchReach : 0;
    std::vector<uint8_t> block(kSearchBlock + 3);
    uint64_t blockEnd = fileSize;
    while (blockEnd > lowest) {
        // Example: in a 20000-byte file, the first block reads 11808 to 20000. The next starts at
        // 3616 and reads 8195 bytes, three past its own end.
        uint64_t blockStart = blockEnd > lowest + kSearchBlock ? blockEnd - kSearchBlock : lowest;
        uint32_t length = uint32_t(std::min<uint64_t>(blockEnd + 3, fileSize) - blockStart);
        if (int32_t r = archiveFile().setPosition(blockStart)) return engineErrorFromFile(r);
        if (int32_t r = archiveFile().readBytes(block.data(), length)) return readError(r);
        // Positions are tried from the back, so the signature nearest the end of the file wins. A
        // match counts only with 22 bytes before the end of the file.
        for (uint32_t i = length >= 4 ? length - 4 + 1 : 0; i-- > 0;) {
            uint64_t pos = blockStart + i;
            if (pos + kEndRecordSize <= fileSize && le32(&block[i]) == kEndSignature) {
                *at = pos;
                return noEngineError;
            }
        }
        blockEnd = blockStart;
    }
    return engineErrorInvalidFormat;
}

int32_t ZipReader::readCentral(ZipCentralEntry* e)
{
    uint8_t b[kCentralSize];
    if (int32_t r = archiveFile().readBytes(b, kCentralSize)) return readError(r);
    if (le32(b) != kCentralSignature) return engineErrorInvalidFormat;
    e->versionMadeBy = le16(b + 4);
    e->versionNeeded = le16(b + 6);
    e->flags = le16(b + 8);
    e->method = le16(b + 10);
    e->dosTime = le16(b + 12);
    e->dosDate = le16(b + 14);
    e->crc = le32(b + 16);
    e->packedSize = le32(b + 20);
    e->size = le32(b + 24);
    uint16_t nameLength = le16(b + 28);
    uint16_t extraLength = le16(b + 30);
    // The comment is skipped so that the file is left at the next central record, which
    // readDirectory relies on.
    uint32_t skip = le16(b + 32);  // the comment
    e->externalAttributes = le32(b + 38);
    e->localOffset = le32(b + 42);
    std::string stored(nameLength, '\0'), extra(extraLength, '\0');
    if (nameLength)
        if (int32_t r = archiveFile().readBytes(stored.data(), nameLength)) return readError(r);
    if (extraLength)
        if (int32_t r = archiveFile().readBytes(extra.data(), extraLength)) return readError(r);
    if (skip)
        if (int32_t r = archiveFile().move(skip)) return engineErrorFromFile(r);
    e->name = zipNameFromArchive(stored, e->flags, uint8_t(e->versionMadeBy >> 8), extra);
    return noEngineError;
}

template <class Each>
int32_t ZipReader::readDirectory(unsigned count, Each each)
{
    ZipCentralEntry e;
    for (unsigned i = 0; i < count; ++i) {
        if (int32_t err = readCentral(&e)) return err;
        // A callback that returns false ends the walk early with success, and the end signature is
        // then not checked.
        if (!each(e)) return noEngineError;
    }
    uint8_t b[4];
    // After count records, the next four bytes must be the end record's signature, so the entry
    // count and directory size have to agree.
    if (int32_t r = archiveFile().readBytes(b, 4)) return readError(r);
    return le32(b) == kEndSignature ? noEngineError : engineErrorInvalidFormat;
}

// ---- Scan -------------------------------------------------------------------

bool ZipReader::scan()
{
    ArchiveReader& r = reader();
    uint64_t fileSize = 0;
    if (int32_t e = archiveFile().size(&fileSize)) return fail(engineErrorFromFile(e));
    if (fileSize < kEndRecordSize) return fail(engineErrorInvalidFormat);
    const uint64_t endAt = fileSize - kEndRecordSize;
    ZipEndRecord end;
    if (int32_t e = readEndRecord(endAt, &end)) return fail(e);
    // Where the directory really is: right before the end record. The
    // difference to the recorded offset is the length of anything put in
    // front of the archive.
    if (end.directorySize > endAt) return fail(engineErrorInvalidFormat);
    // The directory is placed right before an end record that must fill the last 22 bytes; the
    // recorded offset is not used here.
    if (int32_t e = archiveFile().setPosition(endAt - end.directorySize)) return fail(engineErrorFromFile(e));
    r.nextPosition = uint32_t(fileSize);

    bool multiple = false, first = true, firstHasFolder = false;
    std::string firstRoot;
    int32_t err = readDirectory(end.entries, [&](const ZipCentralEntry& e) {
        bool hasFolder;
        std::string_view root = firstLevel(e.name, &hasFolder);
        // Example: "a/x" then "A/y" keep one root. "a/x" then "b/y", or any later name without a
        // folder, make multiple roots.
        if (first) {
            firstRoot.assign(root);
            firstHasFolder = hasFolder;
            first = false;
        } else if (!hasFolder || !firstHasFolder || !sameIgnoringCase(root, firstRoot)) {
            multiple = true;
        }
        ++r.items;
        r.uncompSize += e.size;
        r.compSize += e.packedSize - (e.encrypted() ? kEncryptionHeader : 0);
        r.setFileName(e.name);
        r.rootName = r.fileName();
        r.item.path = e.name;
        r.item.size = e.size;
        r.item.packedSize = e.packedSize;
        r.item.method = e.isFolder() ? "folder" : zipMethodName(e.method);
        r.item.modified = dosTimeToUnix(e.dosDate, e.dosTime);
        r.item.isFolder = e.isFolder();
        return r.callFileInfo(e.size);
    });
    if (err) return fail(err);
    // One name without a folder is a root of its own; two or more need a
    // shared first folder.
    if (r.items > 1 && !firstHasFolder) multiple = true;
    r.multipleRoots = multiple;
    if (multiple) r.rootName.clear();
    return true;
}

// ---- Decode -------------------------------------------------------------------

ZipDecompressor* ZipReader::decompressorFor(const ZipCentralEntry& e)
{
    if (e.method >= decompressors_.size()) return nullptr;
    auto& slot = decompressors_[e.method];
    // One decoder per method is kept across entries. An imploding decoder is rebuilt when flag
    // bits 1 and 2 differ from those it was made with, since flags are passed only when it is
    // made.
    if (e.method == kZipImploded && slot && implodeFlags_ != (e.flags & 6)) slot.reset();
    if (!slot) {
        slot = makeZipDecompressor(e.method, e.flags);
        if (e.method == kZipImploded) implodeFlags_ = e.flags & 6;
    }
    return slot.get();
}

int32_t ZipReader::extractEntry(Extraction& run, const ZipCentralEntry& e, int64_t shift, bool* stop)
{
    EngineFile& file = archiveFile();
    int64_t at = int64_t(e.localOffset) + shift;
    uint8_t local[kLocalSize];
    if (at < 0) return engineErrorInvalidFormat;
    if (int32_t r = file.setPosition(uint64_t(at))) return engineErrorFromFile(r);
    if (int32_t r = file.readBytes(local, kLocalSize)) return readError(r);
    if (le32(local) != kLocalSignature) return engineErrorInvalidFormat;
    // The data start after the local header's own name and extra lengths, which may differ from
    // the central ones.
    const uint64_t dataAt = uint64_t(at) + kLocalSize + le16(local + 26) + le16(local + 28);

    ZipDecompressor* codec = decompressorFor(e);
    // A method beyond the slot table, or one without a decoder, yields no codec and is reported as
    // out of memory.
    if (!codec) return engineErrorNoMemory;

    OutputFile out;
    switch (run.beginFile(splitStoredName(e.name, '/'), e.size, e.size, &out)) {
    case ItemStart::Failed: *stop = true; return reader().error();
    case ItemStart::Skipped: return noEngineError;
    case ItemStart::Ready: break;
    }

    int32_t err = noEngineError;
    OutputSink sink(run, out.file, 0);
    Crc32Observer crc;
    sink.observer = &crc;
    if (int32_t r = file.setPosition(dataAt)) {
        err = engineErrorFromFile(r);
    } else {
        ArchiveSource source(file, e.packedSize);
        BoundedSink bounded(sink, e.size);
        CodecResult result = codec->decode(source, bounded, e.size);
        // An overflow of the recorded size counts as invalid data before the codec result is
        // looked at. After that, a byte count or CRC-32 that differs from the central record also
        // marks the data invalid.
        err = bounded.overflow ? engineErrorInvalidData : engineErrorFromCodec(result, sink, engineErrorInvalidData);
        if (!err && (sink.produced() != e.size || crc.crc.value() != e.crc)) err = engineErrorInvalidData;
    }
    FileStamp stamp;
    int64_t modified = dosTimeToUnix(e.dosDate, e.dosTime);
    if (modified >= 0) {
        stamp.hasTime = true;
        stamp.modified = modified;
    }
    if (e.hasUnixMode()) {
        stamp.hasUnixMode = true;
        // Only the permission bits are kept from the Unix mode held in the high half of the
        // external attributes.
        stamp.unixMode = (e.externalAttributes >> 16) & 0777;
    }
    // finishFile runs even after a failed seek or decode, so the output is always handed back with
    // the error and the stamp.
    err = run.finishFile(out, err, stamp);
    if (!run.fileDone()) {
        *stop = true;
        return engineErrorAborted;
    }
    return err;
}

bool ZipReader::decode()
{
    ArchiveReader& r = reader();
    // When the begin callback declines, nothing is extracted and the call still returns true.
    if (!r.callArchiveDecodeBegin()) return true;
    r.callProgressSizeBegin(r.uncompSize);

    // Every exit after the begin callback goes through finish, so the end callbacks run once on
    // each path.
    auto finish = [&](int32_t err) {
        r.callArchiveDecodeEnd();
        r.callProgressSizeEnd();
        if (err) return fail(err);
        return true;
    };

    uint64_t fileSize = 0, endAt = 0;
    if (int32_t e = archiveFile().size(&fileSize)) return finish(engineErrorFromFile(e));
    if (int32_t e = findEndRecord(fileSize, &endAt)) return finish(e);
    ZipEndRecord end;
    if (int32_t e = readEndRecord(endAt, &end)) return finish(e);
    if (end.directorySize > endAt) return finish(engineErrorInvalidFormat);
    const uint64_t directoryAt = endAt - end.directorySize;
    // Example: a directory found at 1100 but recorded at 1000 gives a shift of 100, which is added
    // to every local header offset.
    const int64_t shift = int64_t(directoryAt) - int64_t(end.directoryOffset);

    // Every record first: entries this reader cannot extract go to Error.
    std::vector<ZipCentralEntry> entries;
    entries.reserve(end.entries);
    if (int32_t e = archiveFile().setPosition(directoryAt)) return finish(engineErrorFromFile(e));
    bool refused = false;
    int32_t err = readDirectory(end.entries, [&](const ZipCentralEntry& e) {
        if (!e.extractable()) r.setFileName(e.name);  // the Error callback learns which entry
        if (!e.extractable() && !r.callError(engineErrorMethodNotSupported)) {
            refused = true;
            return false;
        }
        // Unextractable entries are kept too when the Error callback lets the walk go on, so the
        // run can move progress past them.
        entries.push_back(e);
        return true;
    });
    if (refused) return finish(engineErrorMethodNotSupported);
    if (err) return finish(err);

    Extraction run(r, r.uncompSize);
    int32_t damaged = noEngineError;  // damaged entries do not end the run
    for (const ZipCentralEntry& e : entries) {
        if (!e.extractable()) {
            // Skipped entries still advance progress by their size, keeping it in step with
            // uncompSize.
            if (!run.advance(e.size)) return finish(engineErrorAborted);
            continue;
        }
        if (e.isFolder()) continue;  // folders only come as parents of files
        bool stop = false;
        int32_t result = extractEntry(run, e, shift, &stop);
        // stop is set when beginFile fails or fileDone() reports the run over; with no error code,
        // it counts as an abort.
        if (stop) return finish(result ? result : engineErrorAborted);
        if (result == engineErrorInvalidData) {
            // the file name field still names the entry's output
            damaged = result;
            if (!r.callError(result)) return finish(result);
        } else if (result) {
            return finish(result);
        }
    }
    // nextPosition is 32 bits wide, so larger files clamp to UINT32_MAX.
    r.nextPosition = uint32_t(std::min<uint64_t>(fileSize, UINT32_MAX));
    // A damaged entry that the callback let pass still makes the whole decode fail at the end.
    return finish(damaged);
}

}  // namespace torvik
