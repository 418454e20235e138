// The rules every extracted file follows (see extract.h).
#include "decode/extract.h"

#include <algorithm>
#include <cctype>

namespace torvik {

namespace {

// One stored level made safe for use as a single file-name component.
std::string safeLevel(const std::string& level, char realSep, char ersatz)
{
    std::string s = substituteChar(level, kMaxPath, realSep, ersatz);
    if (plat::kPathSep != '/' || realSep != '/') {
        // the system's own separators never add a level either
        s = substituteChar(s, kMaxPath, plat::kPathSep, ersatz);
    }
    cleanName(&s);
    if (plat::kHasDrives) {
        // no drive letters or alternate streams; Windows drops trailing dots and spaces
        s.erase(std::remove(s.begin(), s.end(), ':'), s.end());
        while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    }
    if (s == "." || s == "..") s.clear();
    return s;
}

// Device names that Windows opens whatever folder they are put in.
bool isDeviceName(const std::string& level)
{
    std::string base = level.substr(0, level.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CLOCK$") return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

bool samePrefix(const std::string& path, const std::string& prefix)
{
    if (path.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = path[i], b = prefix[i];
        if (plat::kHasDrives) {
            a = static_cast<char>(std::tolower(static_cast<unsigned char>(a)));
            b = static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
            if (isPathSeparator(a) && isPathSeparator(b)) continue;
        }
        if (a != b) return false;
    }
    return true;
}

}  // namespace

void applyStamp(const std::string& path, const FileStamp& stamp)
{
    // time first: a read-only file cannot take a new time on every system
    if (stamp.hasTime) setFileTime(path, stamp.modified);
    if (stamp.clearBits & kAttrArchive) clearArchive(path);
    if (stamp.setBits & kAttrArchive) setArchive(path);
    if (stamp.setBits & kAttrHidden) setHidden(path);
    if (stamp.setBits & kAttrSystem) setSystem(path);
    if (stamp.setBits & kAttrReadOnly) setReadOnly(path);
    if (stamp.hasUnixMode) plat::applyUnixMode(path, stamp.unixMode);
}

std::vector<std::string> splitStoredName(std::string_view name, char sep)
{
    std::vector<std::string> levels;
    size_t i = 0;
    while (true) {
        size_t j = name.find(sep, i);
        levels.emplace_back(name.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
        if (j == std::string_view::npos) break;
        i = j + 1;
    }
    return levels;
}

// ---- Extraction --------------------------------------------------------------

Extraction::Extraction(ArchiveReader& reader, uint64_t totalBytes) : reader_(reader)
{
    (void)totalBytes;
}

bool Extraction::destinationReady()
{
    if (destChecked_) return !destFull_.empty();
    destChecked_ = true;
    if (reader_.destination().empty()) {
        // the folder that holds the archive
        std::string archiveFull;
        if (!fullPath(reader_.archiveName(), &archiveFull)) return false;
        reader_.setDestination(folderPart(archiveFull));
    }
    std::string full;
    if (!fullPath(reader_.destination(), &full)) return false;
    if (!full.empty() && !isPathSeparator(full.back())) full += kPathSep;
    destFull_ = full;
    return true;
}

int32_t Extraction::outputPath(const std::vector<std::string>& levels, std::string* path)
{
    if (!destinationReady()) return engineErrorInvalidFilename;
    const char sep = reader_.realPathChar;
    std::string stored;
    std::string last;
    for (size_t i = 0; i < levels.size(); ++i) {
        std::string level = safeLevel(levels[i], sep, reader_.ersatzPathChar);
        if (plat::kHasDrives && isDeviceName(level)) return engineErrorDosReserved;
        if (i + 1 == levels.size()) last = level;
        if (level.empty()) continue;
        if (!stored.empty()) stored += sep;
        stored += level;
    }
    // an item's own name that is empty, "." or ".." is never an output name
    if (last.empty()) return engineErrorInvalidFilename;
    std::string joined = reader_.destination();
    if (!joined.empty() && joined.back() != sep) joined += sep;
    joined += stored;
    if (joined.size() > kMaxPath) return engineErrorPathnameTooLong;
    std::string full;
    if (!fullPath(joined, &full)) return engineErrorPathnameTooLong;
    // whatever the name said, the result stays below the destination
    if (full.size() <= destFull_.size() || !samePrefix(full, destFull_)) return engineErrorInvalidFilename;
    *path = std::move(full);
    return noEngineError;
}

bool Extraction::passOver(int32_t code)
{
    if (reader_.callError(code)) return true;
    reader_.setError(code);
    return false;
}

bool Extraction::advance(uint64_t bytes)
{
    bytesDone += bytes;
    return reader_.callProgressSizeMove(static_cast<uint32_t>(bytesDone));
}

ItemStart Extraction::beginFile(const std::vector<std::string>& levels, uint32_t itemValue, uint64_t size,
                                OutputFile* out)
{
    auto skip = [&](int32_t code) {
        if (code && !passOver(code)) return ItemStart::Failed;
        if (!advance(size)) {
            reader_.setError(engineErrorAborted);
            return ItemStart::Failed;
        }
        return ItemStart::Skipped;
    };

    // 1. output path
    std::string path;
    if (int32_t err = outputPath(levels, &path)) {
        // the Error callback learns which item: its stored name
        std::string stored;
        for (const std::string& level : levels) stored += (stored.empty() ? "" : "/") + level;
        reader_.setFileName(stored);
        return skip(err);
    }
    reader_.setFileName(path);

    // 2. the caller may decline or redirect the item
    if (!reader_.callFileDecodeBegin(itemValue)) return skip(noEngineError);
    path = reader_.fileName();
    if (path.empty()) return skip(engineErrorInvalidFilename);

    // 3. an existing output gets a numbered name
    if (reader_.onConflict == 1) {
        switch (uniqueNumberedName(&path)) {
        case NumberedName::Unchanged: break;
        case NumberedName::Changed:
            reader_.setFileName(path);
            reader_.callFileChangedName(path);
            break;
        case NumberedName::Exhausted: return skip(engineErrorCollision);
        }
    }

    // 4. folders with their parents
    if (!createFolderOf(path)) return skip(engineErrorFolderCreate);
    if (isFolder(path)) return skip(engineErrorIsAFolder);

    // 5. the output file
    out->path = path;
    out->partialPath.clear();
    std::string target = path;
    if (pathExists(path)) {
        std::string partial = path + ".partial";
        if (uniqueNumberedName(&partial) == NumberedName::Exhausted) return skip(engineErrorCollision);
        out->partialPath = target = partial;
    }
    if (int32_t r = out->file.openWriteBuffered(kOutputBuffer, target)) {
        reader_.extError = plat::lastSystemError();
        return skip(engineErrorFromFile(r));
    }
    return ItemStart::Ready;
}

int32_t Extraction::finishFile(OutputFile& out, int32_t decodeError, const FileStamp& stamp)
{
    reader_.callFileDecodeEnd();
    int32_t finish = engineErrorFromFile(out.file.finishWrite());
    int32_t err = decodeError ? decodeError : finish;
    const std::string& written = out.partialPath.empty() ? out.path : out.partialPath;
    bool keep = err == noEngineError || !reader_.callFileDelete();
    if (!keep) {
        deleteFile(written);
        return err;
    }
    if (!out.partialPath.empty()) {
        // the caller keeps this output (complete, or partial by its own choice)
        if (int32_t r = replaceFile(out.partialPath, out.path)) {
            deleteFile(out.partialPath);
            return err ? err : engineErrorFromFile(r);
        }
    }
    if (err == noEngineError) applyStamp(out.path, stamp);
    return err;
}

bool Extraction::fileDone()
{
    ++filesDone;
    reader_.callProgressFilesDone(filesDone);
    return reader_.callProgressSizeMove(static_cast<uint32_t>(bytesDone));
}

ItemStart Extraction::beginFolder(const std::vector<std::string>& levels, uint32_t itemValue, std::string* path)
{
    path->clear();
    std::string p;
    if (int32_t err = outputPath(levels, &p)) {
        // nothing is made for it; its items still follow, one level up
        return passOver(err) ? ItemStart::Ready : ItemStart::Failed;
    }
    reader_.setFileName(p);
    if (!reader_.callFileDecodeBegin(itemValue)) return ItemStart::Skipped;
    p = reader_.fileName();
    bool made = !p.empty() && createFolderPath(p);
    reader_.callFileDecodeEnd();
    if (!made) return passOver(engineErrorFolderCreate) ? ItemStart::Ready : ItemStart::Failed;
    *path = std::move(p);
    return ItemStart::Ready;
}

// ---- OutputSink ----------------------------------------------------------------

OutputSink::OutputSink(Extraction& run, EngineFile& out, int32_t textMode)
    : run_(run), out_(out), textMode_(textMode)
{
}

bool OutputSink::put(const uint8_t* src, size_t n)
{
    while (n) {
        uint32_t piece = static_cast<uint32_t>(std::min<size_t>(n, kOutputBuffer));
        if (int32_t r = out_.writeBytes(src, piece)) {
            error_ = engineErrorFromFile(r);
            return false;
        }
        src += piece;
        n -= piece;
    }
    return true;
}

bool OutputSink::writeRaw(const uint8_t* src, size_t n) { return put(src, n); }

bool OutputSink::write(const uint8_t* src, size_t n)
{
    if (error_) return false;
    // progress at every multiple of the step that this piece passes
    uint64_t before = run_.bytesDone;
    run_.bytesDone += n;
    produced_ += n;
    if (before / kProgressStep != run_.bytesDone / kProgressStep &&
        !run_.reader().callProgressSizeMove(static_cast<uint32_t>(run_.bytesDone))) {
        error_ = engineErrorAborted;
        return false;
    }
    if (observer) observer->observe(src, n);
    if (textMode_ == 0) return put(src, n);

    uint8_t lineEnd[2];
    size_t lineEndSize = 0;
    if (textMode_ & 4) lineEnd[lineEndSize++] = 13;
    if (textMode_ & 2) lineEnd[lineEndSize++] = 10;
    uint8_t buf[4096];
    size_t fill = 0;
    for (size_t i = 0; i < n; ++i) {
        if (fill + 2 > sizeof buf) {
            if (!put(buf, fill)) return false;
            fill = 0;
        }
        uint8_t b = src[i];
        if (b == 13) {
            for (size_t k = 0; k < lineEndSize; ++k) buf[fill++] = lineEnd[k];
            lastWasCr_ = true;
        } else if (b == 10) {
            if (!lastWasCr_)
                for (size_t k = 0; k < lineEndSize; ++k) buf[fill++] = lineEnd[k];
            lastWasCr_ = false;
        } else {
            buf[fill++] = b;
            lastWasCr_ = false;
        }
    }
    return put(buf, fill);
}

// ---- ArchiveSource ---------------------------------------------------------------

size_t ArchiveSource::read(uint8_t* dst, size_t max)
{
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>({max, left_, 1u << 20}));
    if (want == 0) return 0;
    uint32_t got = 0;
    int32_t r = file_.readBytes(dst, want, &got);
    if (r != kFileOk && r != kFileEof) failed_ = true;
    left_ -= got;
    return got;
}

int32_t engineErrorFromCodec(CodecResult result, const OutputSink& sink, int32_t corrupt)
{
    switch (result) {
    case CodecResult::Ok: return noEngineError;
    case CodecResult::InvalidData: return corrupt;
    case CodecResult::ReadError: return engineErrorReadError;
    case CodecResult::WriteError: return sink.error() ? sink.error() : engineErrorWriteError;
    case CodecResult::Aborted: return engineErrorAborted;
    }
    return corrupt;
}

}  // namespace torvik
