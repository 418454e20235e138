// ArchiveWriter: the engine object behind the writer handle of the C interface.
// It keeps the caller's settings, texts, secrets and callbacks, and owns the
// FormatWriter of the last createArchive (run from the top of the engine,
// api/writer_stages.cpp, which knows the table of formats). Format writers
// reach the callbacks through the call... members, which also apply the
// interface's conventions (defaults for empty slots, one-byte answers, 32-bit
// counts).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/handle_base.h"
#include "core/secret_bytes.h"
#include "file/engine_file.h"
#include "torvik32.h"

namespace torvik {
class FormatWriter;

// The callback slots; an empty slot gives the default answer (true, or nothing).
struct WriterCallbacks {
    WriterErrorProc error = nullptr;
    WriterProgressSizeBeginProc progressSizeBegin = nullptr;
    WriterProgressSizeMoveProc progressSizeMove = nullptr;
    WriterProgressSizeEndProc progressSizeEnd = nullptr;
    WriterProgressFilesBeginProc progressFilesBegin = nullptr;
    WriterProgressFilesDoneProc progressFilesDone = nullptr;
    WriterProgressFilesEndProc progressFilesEnd = nullptr;
    WriterArchiveCreateBeginProc archiveCreateBegin = nullptr;
    WriterArchiveChangedNameProc archiveChangedName = nullptr;
    WriterArchiveCreateEndProc archiveCreateEnd = nullptr;
    WriterArchiveSizeProc archiveSize = nullptr;
    WriterFileScanProc fileScan = nullptr;
    WriterFileEncodeBeginProc fileEncodeBegin = nullptr;
    WriterFileEncodeEndProc fileEncodeEnd = nullptr;
    WriterFileDeleteProc fileDelete = nullptr;
};

}  // namespace torvik

// Declared in the C header as an incomplete struct; the handle is its address.
struct ArchiveWriter final : public torvik::HandleBase<0x54565752> {  // "TVWR"
public:
    static constexpr size_t kMaxText = torvik::kMaxPath;

    ArchiveWriter();
    ~ArchiveWriter();

    // ---- format selection
    bool willWrite(int32_t format) const;
    void setWillWrite(int32_t format, bool on);

    // ---- plain settings (public: the C interface stores and returns them as they are)
    TvOpaque userData = 0;
    int32_t error = noEngineError;
    int32_t extError = noEngineError;  // reserved; no operation sets it
    TvOpaque javaSlot = 0;
    TvOpaque cppSlot = 0;
    int32_t textOut = 0;
    int32_t compLevel = -1;
    int32_t onConflict = 1;  // 1: a numbered free name; else replace an existing archive
    int32_t archiveFormat = formatUnknown;
    uint32_t macType = 0;
    uint32_t macCreator = 0;
    torvik::WriterCallbacks callbacks;
    void setError(int32_t code) { error = code; }

    // ---- texts (cut to kMaxText characters)
    const std::string& archiveName() const { return archiveName_; }
    void setArchiveName(std::string_view name);
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string_view name);

    // ---- secrets
    torvik::SecretBytes password;
    torvik::SecretBytes key;

    // The file layer the writer was made on; the exported functions put it in
    // place around the writer's work, whichever thread calls them.
    const torvik::plat::Platform& platform() const { return *platform_; }

    // The archive file a format writer may write through.
    torvik::EngineFile& outputFile() { return output_; }

    // Runs createArchive: makes the format writer and lets it pack the sources.
    // Returns the engine error code, which is also left in the error field.
    int32_t createArchive(const char* const* paths);
    void setFormatWriter(std::unique_ptr<torvik::FormatWriter> writer);

    // ---- callbacks, as the format writers fire them
    bool callError(int32_t code);
    void callProgressSizeBegin(uint64_t totalBytes);
    bool callProgressSizeMove(uint64_t bytesDone);
    void callProgressSizeEnd();
    void callProgressFilesBegin(int64_t fileCount);
    bool callProgressFilesDone(int64_t filesDone);
    void callProgressFilesEnd();
    bool callArchiveCreateBegin();
    void callArchiveChangedName(const std::string& name);
    void callArchiveCreateEnd();
    bool callFileScan();
    bool callFileEncodeBegin();
    void callFileEncodeEnd();

private:
    const torvik::plat::Platform* platform_ = &torvik::plat::current();
    uint8_t willWrite_[formatCount] = {};
    std::unique_ptr<torvik::FormatWriter> formatWriter_;
    torvik::EngineFile output_;
    std::string archiveName_;
    std::string fileName_;
};

namespace torvik {
using ::ArchiveWriter;
}  // namespace torvik
