#include "decode/arc_reader.h"

#include <ctime>
#include <string>
#include <vector>

#include "api/crc_engine.h"
#include "decode/arc_codecs.h"
#include "decode/arc_header.h"
#include "decode/extract.h"

namespace torvik {

namespace {

std::string arcMethodName(int method)
{
    switch (method) {
    case 1: case 2: return "stored";
    case 3: return "packed";
    case 4: return "squeezed";
    case 5: case 6: case 7: case 8: return "crunched";
    case 9: return "squashed";
    default: return "method" + std::to_string(method);
    }
}

struct ArcItem {
    ArcEntryHeader header;  // method 1 already read as 2
    uint32_t position = 0;  // of the entry's header, counted from the archive's start
    uint64_t dataOffset = 0;
};

// The entry's compressed data; progress is counted in compressed bytes, the
// unit of the decode's progress total.
class ArcDataSource final : public ByteSource {
public:
    ArcDataSource(EngineFile& file, uint64_t length, Extraction& run)
        : inner_(file, length), run_(run), base_(run.bytesDone)
    {
    }
    size_t read(uint8_t* dst, size_t max) override
    {
        if (aborted_) return 0;
        size_t n = inner_.read(dst, max);
        consumed_ += n;
        uint64_t before = run_.bytesDone;
        run_.bytesDone = base_ + consumed_;
        if (before / kProgressStep != run_.bytesDone / kProgressStep &&
            !run_.reader().callProgressSizeMove(static_cast<uint32_t>(run_.bytesDone))) {
            aborted_ = true;
            return 0;
        }
        return n;
    }
    bool failed() const override { return aborted_ || inner_.failed(); }
    bool aborted() const { return aborted_; }

private:
    ArchiveSource inner_;
    Extraction& run_;
    uint64_t base_;
    uint64_t consumed_ = 0;
    bool aborted_ = false;
};

// The decoded bytes: their CRC-16 and count, then the output file as they are.
class ArcEntrySink final : public ByteSink {
public:
    explicit ArcEntrySink(OutputSink& out) : out_(out) {}
    bool write(const uint8_t* src, size_t n) override
    {
        crc.update(src, n);
        produced += n;
        return out_.writeRaw(src, n);
    }
    CrcEngine crc = CrcEngine::crc16();
    uint64_t produced = 0;

private:
    OutputSink& out_;
};

class ArcReader final : public FormatReader {
public:
    using FormatReader::FormatReader;
    bool scan() override;
    bool decode() override;

private:
    int32_t readEntry(uint64_t at, ArcItem* item, bool* end);
    int32_t extractData(Extraction& run, const ArcItem& item, OutputFile& out);

    std::vector<ArcItem> items_;
    uint64_t end_ = 0;
};

// One header at `at` (the file is positioned there). *end: the end mark, or
// the end of the file where the next header would be.
int32_t ArcReader::readEntry(uint64_t at, ArcItem* item, bool* end)
{
    EngineFile& f = archiveFile();
    uint8_t mark[2];
    uint32_t got = 0;
    int32_t r = f.readBytes(mark, 2, &got);
    if (r != kFileOk && r != kFileEof) return engineErrorFromFile(r);
    *end = false;
    if (got == 0) {
        // no end mark: ARC and its peers accept an archive that simply stops
        *end = true;
        end_ = at;
        return noEngineError;
    }
    if (mark[0] != kArcMarker || got < 2) return engineErrorInvalidFormat;
    const int method = mark[1];
    if (method == 0) {
        *end = true;
        end_ = at + 2;
        return noEngineError;
    }
    if (method > 9) return engineErrorMethodNotSupported;

    uint8_t fields[kArcFieldsLength];
    const size_t length = arcFieldsLength(method);
    r = f.readBytes(fields, static_cast<uint32_t>(length), &got);
    if (r != kFileOk && r != kFileEof) return engineErrorFromFile(r);
    if (got < length) return engineErrorInvalidFormat;
    parseArcFields(method, fields, &item->header);
    if (method == 1) item->header.method = 2;  // the old stored method
    item->position = static_cast<uint32_t>(at - start());
    item->dataOffset = at + 2 + length;
    return noEngineError;
}

bool ArcReader::scan()
{
    ArchiveReader& r = reader();
    EngineFile& f = archiveFile();
    items_.clear();
    r.resetScanResults();

    uint64_t fileSize = 0;
    if (int32_t e = f.size(&fileSize)) return fail(engineErrorFromFile(e));
    if (int32_t e = f.setPosition(start())) return fail(engineErrorFromFile(e));
    r.callProgressScanBegin();
    if (!r.callProgressScanStep()) return fail(engineErrorAborted);

    uint64_t at = start();
    for (;;) {
        ArcItem item;
        bool end = false;
        if (int32_t e = readEntry(at, &item, &end)) return fail(e);
        if (end) break;
        const ArcEntryHeader& h = item.header;
        // an entry whose data run past the end of the file is a cut archive
        if (item.dataOffset + h.compressedSize > fileSize) return fail(engineErrorInvalidFormat);
        items_.push_back(item);

        ++r.items;
        r.compSize += h.compressedSize;
        r.uncompSize += h.uncompressedSize;
        r.setFileName(h.name);
        r.rootName = r.fileName();
        r.item.path = h.name;
        r.item.size = h.uncompressedSize;
        r.item.packedSize = h.compressedSize;
        r.item.method = arcMethodName(h.method);
        if (!dosDateTimeToUnix(h.date, h.time, &r.item.modified)) r.item.modified = -1;
        r.item.isFolder = false;
        if (!r.callFileInfo(item.position)) return fail(engineErrorAborted);

        at = item.dataOffset + h.compressedSize;
        if (int32_t e = f.setPosition(at)) return fail(engineErrorFromFile(e));
        if (!r.callProgressScanStep()) return fail(engineErrorAborted);
    }
    r.callProgressScanEnd();
    if (r.items > 1) {
        r.multipleRoots = true;
        r.rootName.clear();
    }
    r.nextPosition = static_cast<uint32_t>(end_);
    return true;
}

int32_t ArcReader::extractData(Extraction& run, const ArcItem& item, OutputFile& out)
{
    const ArcEntryHeader& h = item.header;
    if (int32_t e = archiveFile().setPosition(item.dataOffset)) return engineErrorFromFile(e);
    std::unique_ptr<ArcDecompressor> decoder = makeArcDecompressor(h.method);
    if (!decoder) return engineErrorMethodNotSupported;
    decoder->setOutputLimit(h.uncompressedSize);

    ArcDataSource source(archiveFile(), h.compressedSize, run);
    OutputSink output(run, out.file, 0);
    ArcEntrySink sink(output);
    CodecResult result = decoder->decode(source, sink);
    if (source.aborted()) return engineErrorAborted;
    if (int32_t e = engineErrorFromCodec(result, output, engineErrorInvalidData)) return e;
    if (sink.produced != h.uncompressedSize || sink.crc.value() != h.crc) return engineErrorInvalidData;
    return noEngineError;
}

bool ArcReader::decode()
{
    ArchiveReader& r = reader();
    if (!r.callArchiveDecodeBegin()) return true;
    r.callProgressSizeBegin(r.compSize);

    Extraction run(r, r.compSize);
    bool ok = true;
    for (const ArcItem& item : items_) {
        const ArcEntryHeader& h = item.header;
        const uint64_t base = run.bytesDone;
        OutputFile out;
        ItemStart started = run.beginFile({h.name}, item.position, h.compressedSize, &out);
        if (started == ItemStart::Failed) {
            ok = false;
            break;
        }
        if (started == ItemStart::Skipped) continue;

        int32_t err = extractData(run, item, out);
        FileStamp stamp;
        stamp.hasTime = dosDateTimeToUnix(h.date, h.time, &stamp.modified);
        err = run.finishFile(out, err, stamp);
        run.bytesDone = base + h.compressedSize;
        if (err == engineErrorInvalidData || err == engineErrorMethodNotSupported) {
            // damaged entry: the caller decides whether the others follow
            if (!run.passOver(err)) {
                ok = false;
                break;
            }
        } else if (err) {
            r.setError(err);
            ok = false;
            break;
        }
        if (!run.fileDone()) {
            r.setError(engineErrorAborted);
            ok = false;
            break;
        }
    }
    r.callArchiveDecodeEnd();
    r.callProgressSizeEnd();
    if (ok) r.nextPosition = static_cast<uint32_t>(end_);
    return ok;
}

}  // namespace

std::unique_ptr<FormatReader> makeArcReader(ArchiveReader& reader, uint32_t start)
{
    return std::make_unique<ArcReader>(reader, start);
}

bool dosDateTimeToUnix(uint16_t date, uint16_t time, int64_t* out)
{
    const int day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
    const int second = (time & 31) * 2, minute = (time >> 5) & 63, hour = time >> 11;
    if (day < 1 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;  // MS-DOS times are local
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    *out = static_cast<int64_t>(t);
    return true;
}

}  // namespace torvik
