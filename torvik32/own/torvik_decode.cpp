// The Torvik FormatReader: scan lists the entries, decode extracts them with
// the rules every extracted file follows (decode/extract.h).
#include "own/torvik_decode.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "api/crc_engine.h"
#include "decode/extract.h"
#include "own/torvik_decode_methods.h"
#include "own/torvik_format.h"
#include "own/torvik_walk.h"

namespace torvik {

namespace {

// The CRC-16 of a fork's data as decoded (0xA001, started at 0, not inverted).
class Crc16 final : public DataObserver {
public:
    void observe(const uint8_t* data, size_t n) override { engine_.update(data, n); }
    uint16_t value() const { return static_cast<uint16_t>(engine_.value()); }
    void reset() { engine_.reset(); }

private:
    CrcEngine engine_ = CrcEngine::crc16();
};

constexpr size_t kMacBinaryHeader = 128;
constexpr uint32_t kMacTypeText = 0x54455854u;  // "TEXT"

std::array<uint8_t, kMacBinaryHeader> macBinaryHeader(const TorvikRecord& e)
{
    std::array<uint8_t, kMacBinaryHeader> h{};
    size_t n = std::min<size_t>(e.name.size(), 31);
    h[1] = static_cast<uint8_t>(n);
    std::memcpy(&h[2], e.name.data(), n);
    putBE32(&h[65], e.fileType);
    putBE32(&h[69], e.creator);
    h[73] = uint8_t(e.finderFlags >> 8);
    putBE32(&h[83], e.dataLength);
    putBE32(&h[87], e.resourceLength);
    putBE32(&h[91], e.created);
    putBE32(&h[95], e.modified);
    h[101] = uint8_t(e.finderFlags);
    // table-driven and reflected like the others, fed in order
    CrcEngine crc(0x1021);
    putBE16(&h[124], static_cast<uint16_t>(crc.of(h.data(), 124)));
    return h;
}

class TorvikReader final : public FormatReader {
public:
    using FormatReader::FormatReader;
    bool scan() override;
    bool decode() override;

private:
    // Extracts one file entry; 0 or the item's engine error. Sets *stop when
    // the run must end whatever the error handling says.
    int32_t extractFile(Extraction& run, const TorvikItem& item, bool* stop);
    int32_t decodeFork(OutputSink& sink, Crc16& crc, uint64_t at, uint8_t method, uint32_t comp,
                       uint32_t length, uint16_t storedCrc);
};

static std::string torvikMethodName(uint8_t method)
{
    switch (method) {
    case 0: return "stored";
    case 1: return "rle";
    case 2: return "lzw";
    case 3: return "huffman";
    case 5: return "lzss";
    case 8: return "lzw8";
    case 13: return "m13";
    default: return method > 127 ? "encrypted" : "method" + std::to_string(method);
    }
}

bool TorvikReader::scan()
{
    ArchiveReader& r = reader();
    TorvikWalk walk(archiveFile(), start());
    if (int32_t err = walk.open()) return fail(err);
    r.multipleRoots = walk.hasMultipleRoots();
    if (!r.callArchiveInfo()) return true;  // declined: done, nothing listed

    TorvikItem item;
    for (;;) {
        if (int32_t err = walk.next(&item)) return fail(err);
        if (item.atEnd) break;
        const TorvikRecord& e = item.record;
        if (e.isFolderEnd()) continue;
        if (e.isFile()) {
            ++r.items;
            r.uncompSize += e.resourceLength + e.dataLength;
            r.compSize += e.resourceCompressed + e.dataCompressed;
        }
        r.setFileName(e.name);
        r.rootName = e.name;
        r.item.path.clear();
        for (const std::string& folder : item.folders) r.item.path += folder + "/";
        r.item.path += e.name;
        r.item.isFolder = !e.isFile();
        r.item.size = r.item.isFolder ? e.dataLength : e.resourceLength + e.dataLength;
        r.item.packedSize = r.item.isFolder ? e.dataCompressed : e.resourceCompressed + e.dataCompressed;
        r.item.method = r.item.isFolder ? "folder" : torvikMethodName(e.dataMethod);
        r.item.modified = int64_t(e.modified) - kMacEpochOffset;
        if (!r.callFileInfo(item.offset)) break;  // ended early: done
    }
    if (r.multipleRoots) r.rootName.clear();
    return true;
}

int32_t TorvikReader::decodeFork(OutputSink& sink, Crc16& crc, uint64_t at, uint8_t method, uint32_t comp,
                                 uint32_t length, uint16_t storedCrc)
{
    if (int32_t r = archiveFile().setPosition(at)) return engineErrorFromFile(r);
    ArchiveSource source(archiveFile(), comp);
    crc.reset();
    uint64_t before = sink.produced();
    int32_t err = decodeTorvikFork(method, source, sink, length);
    if (err == engineErrorWriteError || err == engineErrorAborted) return sink.error() ? sink.error() : err;
    if (err) return err;
    if (sink.produced() - before != length) return engineErrorInvalidFormat;
    if (crc.value() != storedCrc) return engineErrorInvalidData;
    return noEngineError;
}

int32_t TorvikReader::extractFile(Extraction& run, const TorvikItem& item, bool* stop)
{
    ArchiveReader& r = reader();
    const TorvikRecord& e = item.record;
    const int32_t mb = r.macBinaryOut;
    const bool macBinary = mb == 1 || (mb != 0 && e.resourceLength != 0);
    int32_t textMode = r.textOut == 1 ? (e.fileType == kMacTypeText ? 6 : 0) : r.textOut;
    if (macBinary) textMode = 0;

    // methods are checked before anything is written
    if (e.dataMethod > 127) return engineErrorEncrypted;
    if (!torvikMethodKnown(e.dataMethod) || (macBinary && !torvikMethodKnown(e.resourceMethod)))
        return engineErrorMethodNotSupported;

    std::vector<std::string> levels = item.folders;
    levels.push_back(e.name);
    OutputFile out;
    const uint64_t size = uint64_t(e.dataLength) + (macBinary ? e.resourceLength : 0);
    switch (run.beginFile(levels, item.offset, size, &out)) {
    case ItemStart::Failed: *stop = true; return r.error();
    case ItemStart::Skipped: return noEngineError;
    case ItemStart::Ready: break;
    }

    OutputSink sink(run, out.file, textMode);
    Crc16 crc;
    sink.observer = &crc;
    static const uint8_t kZeros[kMacBinaryHeader] = {};
    auto pad = [&](uint32_t length) {
        size_t rest = (kMacBinaryHeader - length % kMacBinaryHeader) % kMacBinaryHeader;
        return sink.writeRaw(kZeros, rest);
    };

    int32_t err = noEngineError;
    if (macBinary) {
        auto h = macBinaryHeader(e);
        if (!sink.writeRaw(h.data(), h.size())) err = sink.error();
        if (!err) err = decodeFork(sink, crc, item.dataPosition, e.dataMethod, e.dataCompressed, e.dataLength, e.dataCrc);
        if (!err && !pad(e.dataLength)) err = sink.error();
        if (!err)
            err = decodeFork(sink, crc, item.resourcePosition, e.resourceMethod, e.resourceCompressed,
                             e.resourceLength, e.resourceCrc);
        if (!err && !pad(e.resourceLength)) err = sink.error();
    } else {
        err = decodeFork(sink, crc, item.dataPosition, e.dataMethod, e.dataCompressed, e.dataLength, e.dataCrc);
    }

    FileStamp stamp;
    stamp.hasTime = true;
    stamp.modified = int64_t(e.modified) - kMacEpochOffset;
    if (e.attributes & kTorvikReadOnly) stamp.setBits |= kAttrReadOnly;
    if (e.attributes & kTorvikSystem) stamp.setBits |= kAttrSystem;
    if (e.attributes & kTorvikArchive) stamp.setBits |= kAttrArchive;
    else stamp.clearBits |= kAttrArchive;
    if (e.finderFlags & kTorvikHidden) stamp.setBits |= kAttrHidden;
    err = run.finishFile(out, err, stamp);
    if (err == engineErrorAborted) *stop = true;
    if (!run.fileDone()) {
        *stop = true;
        return engineErrorAborted;
    }
    return err;
}

bool TorvikReader::decode()
{
    ArchiveReader& r = reader();
    TorvikWalk walk(archiveFile(), start());
    if (int32_t err = walk.open()) return fail(err);
    // a following archive in the same file starts after this one, even when
    // this one is passed over
    r.nextPosition = static_cast<uint32_t>(walk.endPosition());
    if (!r.callArchiveDecodeBegin()) return true;  // declined: done, nothing written
    r.callProgressSizeBegin(r.uncompSize);
    r.callProgressFilesBegin(r.items);

    struct OpenFolder {
        std::string path;  // empty when nothing was made for it
        FileStamp stamp;
    };
    std::vector<OpenFolder> folders;
    Extraction run(r, r.uncompSize);
    int32_t error = noEngineError;
    bool done = !r.callProgressFilesDone(0);  // declined: done, nothing written

    TorvikItem item;
    while (!done) {
        if (int32_t err = walk.next(&item)) {
            error = err;
            break;
        }
        if (item.atEnd) break;
        const TorvikRecord& e = item.record;
        if (e.isFolderStart()) {
            std::vector<std::string> levels = item.folders;
            levels.push_back(e.name);
            OpenFolder folder;
            switch (run.beginFolder(levels, item.offset, &folder.path)) {
            case ItemStart::Failed: error = r.error(); done = true; break;
            case ItemStart::Skipped: done = true; break;  // declined: the decode ends
            case ItemStart::Ready: break;
            }
            folder.stamp.hasTime = true;
            folder.stamp.modified = int64_t(e.modified) - kMacEpochOffset;
            if (e.finderFlags & kTorvikHidden) folder.stamp.setBits |= kAttrHidden;
            if (e.attributes & kTorvikSystem) folder.stamp.setBits |= kAttrSystem;
            // read-only is left off folders: their contents still have to be written
            folders.push_back(std::move(folder));
        } else if (e.isFolderEnd()) {
            if (!folders.empty()) {
                // times last, so that writing the contents does not move them again
                if (!folders.back().path.empty()) applyStamp(folders.back().path, folders.back().stamp);
                folders.pop_back();
            }
        } else if (r.positionSelected(item.offset)) {
            bool stop = false;
            int32_t err = extractFile(run, item, &stop);
            if (err == noEngineError) continue;
            if (!stop && (err == engineErrorMethodNotSupported || err == engineErrorInvalidData) && r.callError(err))
                continue;
            error = err;
            done = true;
        }
    }
    // folders whose end record never came still get their times
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        if (!it->path.empty()) applyStamp(it->path, it->stamp);
    r.callArchiveDecodeEnd();
    r.callProgressFilesEnd();
    r.callProgressSizeEnd();
    if (error) return fail(error);
    return true;
}

}  // namespace

std::unique_ptr<FormatReader> makeTorvikReader(ArchiveReader& reader, uint32_t start)
{
    return std::make_unique<TorvikReader>(reader, start);
}

}  // namespace torvik
