// The rules every extracted file follows, whatever the archive format.
//
// A format reader's decode() makes one Extraction for the run and, per file:
//
//   Extraction run(reader(), totalBytes);            // reader: the ArchiveReader
//   OutputFile out;
//   switch (run.beginFile(levels, itemValue, size, &out)) {
//   case ItemStart::Failed: return false;            // error already in the reader
//   case ItemStart::Skipped: continue;               // progress already moved
//   case ItemStart::Ready: break;
//   }
//   OutputSink sink(run, out.file, textMode);        // decoder pushes bytes here
//   sink.observer = &myCrc;                          // sees the data as produced
//   int32_t err = decodeData(source, sink);          // engine error, 0 on success
//   err = run.finishFile(out, err, stamp);           // FileDecodeEnd, close, times,
//                                                    // attributes or FileDelete
//   if (err) ... ask reader().callError(err) as the format's rules say
//   if (!run.fileDone()) return fail(engineErrorAborted);
//
// Output paths never leave the destination folder: stored levels that are
// empty, "." or ".." are dropped, separators inside a level are replaced by the
// ersatz character, and the final full path is checked against the destination.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/archive_reader.h"
#include "decode/codec_io.h"
#include "file/engine_file.h"

namespace torvik {

inline constexpr uint32_t kOutputBuffer = 32768;
inline constexpr uint32_t kProgressStep = 32768;

// Seconds between 1904-01-01 (Macintosh, Torvik) and 1970-01-01.
inline constexpr int64_t kMacEpochOffset = 2082844800;

enum class ItemStart { Ready, Skipped, Failed };

struct OutputFile {
    std::string path;
    // Set when an existing file is being replaced: the output is written here
    // and put in place only once it is complete, so a failed decode never
    // costs the file that was there.
    std::string partialPath;
    EngineFile file;
};

// Times and attributes given to a file (or folder) after it was written.
struct FileStamp {
    bool hasTime = false;
    int64_t modified = 0;    // seconds since 1970, UTC
    uint32_t setBits = 0;    // kAttrReadOnly, kAttrHidden, kAttrSystem, kAttrArchive
    uint32_t clearBits = 0;  // kAttrArchive only
    bool hasUnixMode = false;
    uint32_t unixMode = 0;   // permission bits an archive made on Unix carries
};
void applyStamp(const std::string& path, const FileStamp& stamp);

// Splits a stored name at sep ("/" for Zip) into levels.
std::vector<std::string> splitStoredName(std::string_view name, char sep);

class Extraction {
public:
    Extraction(ArchiveReader& reader, uint64_t totalBytes);

    ArchiveReader& reader() { return reader_; }
    uint64_t bytesDone = 0;  // running byte count for progress
    int32_t filesDone = 0;

    // Rule 1: the output path for the stored levels (folders, then the item's
    // own name). 0, engineErrorPathnameTooLong or engineErrorInvalidFilename.
    int32_t outputPath(const std::vector<std::string>& levels, std::string* path);

    // Rules 1 to 5 up to an open output file. Per-file failures go to the
    // Error callback (true skips the file). Skipped: progress moved by size.
    ItemStart beginFile(const std::vector<std::string>& levels, uint32_t itemValue, uint64_t size,
                        OutputFile* out);
    // Rules 5 and 6: FileDecodeEnd, finishing the output, then times and
    // attributes on success or FileDelete on failure. Returns the item's error.
    int32_t finishFile(OutputFile& out, int32_t decodeError, const FileStamp& stamp);
    // Rule 7: files done and progress; false means a callback ended the run.
    bool fileDone();

    // A folder item: output path, FileDecodeBegin, creation. Skipped when the
    // callback declined. Ready with an empty *path when a failure was passed
    // over by the Error callback (nothing was made).
    ItemStart beginFolder(const std::vector<std::string>& levels, uint32_t itemValue, std::string* path);

    // Moves the running count on and reports it (ProgressSizeMove).
    bool advance(uint64_t bytes);

    // Passes a per-file failure to the Error callback: true skips the file;
    // false stores the error in the reader.
    bool passOver(int32_t code);

private:
    bool destinationReady();

    ArchiveReader& reader_;
    std::string destFull_;  // full path of the destination, with a trailing separator
    bool destChecked_ = false;
};

// Something that sees the data bytes as decoded (a CRC), before text conversion.
class DataObserver {
public:
    virtual ~DataObserver() = default;
    virtual void observe(const uint8_t* data, size_t n) = 0;
};

// Where a decompressor's bytes go: progress every kProgressStep bytes, the
// observer, text conversion (mode bit 4: CR, bit 2: LF per line end), output.
class OutputSink final : public ByteSink {
public:
    OutputSink(Extraction& run, EngineFile& out, int32_t textMode);
    bool write(const uint8_t* src, size_t n) override;
    bool aborted() const override { return error_ == engineErrorAborted; }
    // Bytes written as they are, outside the data (headers, padding).
    bool writeRaw(const uint8_t* src, size_t n);

    DataObserver* observer = nullptr;
    uint64_t produced() const { return produced_; }
    int32_t error() const { return error_; }  // engine error after a false write

private:
    bool put(const uint8_t* src, size_t n);

    Extraction& run_;
    EngineFile& out_;
    int32_t textMode_;
    bool lastWasCr_ = false;
    uint64_t produced_ = 0;
    int32_t error_ = 0;
};

// Reads at most `limit` bytes of the archive from its current position.
class ArchiveSource final : public ByteSource {
public:
    ArchiveSource(EngineFile& file, uint64_t limit) : file_(file), left_(limit) {}
    size_t read(uint8_t* dst, size_t max) override;
    bool failed() const override { return failed_; }

private:
    EngineFile& file_;
    uint64_t left_;
    bool failed_ = false;
};

// The engine error for a codec result (WriteError/Aborted take the sink's).
int32_t engineErrorFromCodec(CodecResult result, const OutputSink& sink, int32_t corrupt);

}  // namespace torvik
