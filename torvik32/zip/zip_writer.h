// ZipFormatWriter: packs the writer's sources into one Zip archive. Files are
// deflated at level 6 (or stored when they are empty or do not shrink), folders
// are stored as entries ending in '/'. Sizes, offsets and the entry count must
// fit the classic Zip fields: a source of 4 GiB or more, an archive that would
// pass 4 GiB, or more than 65,535 entries end the run with an error and leave
// no archive behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/crc.h"
#include "frame/archive_writer.h"
#include "frame/format_writer.h"
#include "frame/writer_steps.h"
#include "zip/deflate.h"
#include "zip/zip_writer_records.h"
#include "zip/zip_writer_stream.h"

namespace torvik {

std::unique_ptr<FormatWriter> makeZipFormatWriter(ArchiveWriter& owner);

// Why a run ended early. Only the format writer sees these; create() turns them
// into engine errors.
enum class ZipFault {
    None,
    NoMemory,        // an entry or a gathered name could not be kept
    CreateFailed,    // the archive could not be created
    WriteFailed,     // a write to the archive failed
    SeekFailed,      // the archive could not be moved back to its end
    Internal,        // sizes and stream position disagree; the compressor refused
    NothingToDo,     // no source gave a name to store
    TooBig,          // a size or an offset does not fit 32 bits
    TooManyEntries,  // the end record cannot count them
    SourceRefused,   // a source could not be read and the Error callback ended the run
    ReadFailed,      // a read from a source failed halfway: its entry cannot be finished
};
int32_t engineErrorFromZipFault(ZipFault fault);

// Whether one more entry can be written after `written` entries.
inline bool zipHasRoomForEntry(size_t written) { return written < kZipMaxEntries; }

class ZipFormatWriter final : public FormatWriter {
public:
    explicit ZipFormatWriter(ArchiveWriter& owner);
    ~ZipFormatWriter() override;

    int32_t create(const char* const* paths) override;

    struct FoundName {
        std::string path;  // where the data is read from
        std::string name;  // the name to store; a folder's ends in '/'
    };

private:
    class EntryInput;

    ZipFault writeArchive(const char* const* paths);
    ZipFault writeEntry(const FoundName& found);
    ZipFault writeEntryData(EngineFile& source, ZipEntry& entry, uint16_t* method);
    ZipFault finishEntry(ZipEntry& entry, uint16_t method, uint64_t headerEnd, uint64_t compressed);
    ZipFault writeCentralDirectory();
    ZipFault leaveOut(const std::string& path, int systemError);
    bool isArchiveItself(const std::string& path) const;

    Deflater deflater_;
    CrcEngine crc_ = CrcEngine::crc32();
    ZipArchiveStream stream_;
    std::vector<ZipEntry> entries_;
    int64_t filesWritten_ = 0;
    ScanTotals scan_;
    int32_t leftOutError_ = noEngineError;  // first source left out, scan or writing
    uint64_t bytesRead_ = 0;  // over all files, for ProgressSizeMove
    std::string archivePath_;  // full path of the archive being written
};

}  // namespace torvik
