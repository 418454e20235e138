// ArchiveReader: the object behind the reader handle of the C interface. It
// keeps the settings, callbacks and results and owns the FormatReader of the
// archive; the stages (open, classify, scan, decode) are run from the top of
// the engine (api/reader_stages.cpp), which knows the classifier and the
// table of formats.
//
// Format readers see it through the public members below: settings, the file
// name and scan result fields, the error field and one call* function per
// callback (each answers the callback's default when none is installed).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/handle_base.h"
#include "core/secret_bytes.h"
#include "file/engine_file.h"
#include "torvik32.h"

namespace torvik {

class FormatReader;

// Settings' starting values.
inline constexpr uint32_t kReaderReadBuffer = 32768;
inline constexpr uint32_t kStartingSpan = 65535;
inline constexpr uint32_t kEndOfPositions = 0xFFFFFFFFu;
#if defined(_WIN32)
inline constexpr char kDefaultRealPathChar = '\\';
#else
inline constexpr char kDefaultRealPathChar = '/';
#endif
inline constexpr char kDefaultErsatzPathChar = '_';

struct ReaderCallbacks {
    TvReaderError error = nullptr;
    TvReaderProgressScanBegin progressScanBegin = nullptr;
    TvReaderProgressScanStep progressScanStep = nullptr;
    TvReaderProgressScanEnd progressScanEnd = nullptr;
    TvReaderProgressSizeBegin progressSizeBegin = nullptr;
    TvReaderProgressSizeMove progressSizeMove = nullptr;
    TvReaderProgressSizeEnd progressSizeEnd = nullptr;
    TvReaderProgressFilesBegin progressFilesBegin = nullptr;
    TvReaderProgressFilesDone progressFilesDone = nullptr;
    TvReaderProgressFilesEnd progressFilesEnd = nullptr;
    TvReaderArchiveNext archiveNext = nullptr;
    TvReaderArchiveInfo archiveInfo = nullptr;
    TvReaderArchiveDecodeBegin archiveDecodeBegin = nullptr;
    TvReaderArchiveDecodeEnd archiveDecodeEnd = nullptr;
    TvReaderFileInfo fileInfo = nullptr;
    TvReaderFileDecodeBegin fileDecodeBegin = nullptr;
    TvReaderFileDecodeEnd fileDecodeEnd = nullptr;
    TvReaderFileNewName fileNewName = nullptr;
    TvReaderFileChangedName fileChangedName = nullptr;
    TvReaderFileDelete fileDelete = nullptr;
};

// What the classifier learnt from a Torvik archive header (numbers already
// converted from big-endian) or from a segment header (raw, as stored).
struct ArchiveInformation {
    std::array<uint8_t, 100> raw{};  // segment header bytes as stored
    uint32_t rawSize = 0;
    uint16_t entries = 0;
    uint32_t length = 0;
    uint8_t version = 0;
    uint32_t firstEntry = 0;
};

// What a scan knows of the item it is listing; valid while FileInfo runs.
struct ItemFacts {
    std::string path;      // the stored path, '/' between levels
    uint32_t size = 0;     // uncompressed bytes (both forks for Torvik)
    uint32_t packedSize = 0;
    std::string method;    // "stored", "deflated", ...; "folder" for folders
    int64_t modified = -1; // seconds since 1970, UTC; -1 when not known
    bool isFolder = false;
};

class ArchiveReader final : public HandleBase<0x54565244> {  // "TVRD"
public:
    ArchiveReader();
    ~ArchiveReader();

    TvArchiveReader* handle() { return reinterpret_cast<TvArchiveReader*>(this); }
    static ArchiveReader* from(TvArchiveReader* h) { return reinterpret_cast<ArchiveReader*>(h); }

    // ---- stages (results as the exported functions give them; defined with
    // the exported functions, which know the classifier and the formats)
    bool open(const char* path);
    bool close();
    bool classify();
    bool scan();
    bool decode();

    // ---- password and key (private copies, wiped before they are freed)
    SecretBytes password;
    SecretBytes key;

    // ---- format selection flags
    std::array<uint8_t, formatCount> willClassify{};
    std::array<uint8_t, formatCount> willRead{};

    // ---- settings
    uint32_t readBufferSize = kReaderReadBuffer;
    uint32_t startingPosition = 0;
    uint32_t startingSpan = kStartingSpan;
    TvOpaque userData = 0;
    int32_t extError = 0;
    char realPathChar = kDefaultRealPathChar;
    char ersatzPathChar = kDefaultErsatzPathChar;
    int32_t textOut = 0;
    int32_t macBinaryOut = 0;
    int32_t onConflict = 1;
    TvOpaque javaSlot = 0;
    TvOpaque cppSlot = 0;
    uint32_t classifierSpan = kStartingSpan;
    ArchiveInformation archiveInformation;

    int32_t error() const { return error_; }
    void setError(int32_t code) { error_ = code; }

    // The file layer the reader was made on; the exported functions put it in
    // place around the reader's work, whichever thread calls them.
    const plat::Platform& platform() const { return *platform_; }

    const std::string& archiveName() const { return archiveName_; }
    const std::string& destination() const { return destination_; }
    void setDestination(const char* text) { destination_ = capText(text); }
    void setDestination(std::string text) { destination_ = capText(text.c_str()); }
    const std::string& fileName() const { return fileName_; }
    void setFileName(const char* text) { fileName_ = capText(text); }
    void setFileName(const std::string& text) { fileName_ = capText(text.c_str()); }

    uint32_t archivePosition() const { return archivePosition_; }
    void setArchivePosition(uint32_t position);  // also moves the archive file there
    int32_t archiveFormat() const { return archiveFormat_; }
    EngineFile& archiveFile() { return archiveFile_; }
    bool isOpen() const { return open_; }
    FormatReader* formatReader() { return formatReader_.get(); }
    // The archive's format as classified, and the reader made for it.
    void setArchiveFormat(int32_t format) { archiveFormat_ = format; }
    void setFormatReader(std::unique_ptr<FormatReader> reader);
    // What the stages have done since the archive was opened.
    bool classified = false;
    bool scanned = false;
    void setOpen(bool open) { open_ = open; }
    void setArchiveName(const char* text) { archiveName_ = capText(text); }
    void moveTo(uint32_t position) { archivePosition_ = position; }

    // ---- scan results, filled by the format readers
    int32_t items = 0;
    bool multipleRoots = false;
    std::string rootName;
    uint32_t compSize = 0;
    uint32_t uncompSize = 0;
    uint32_t nextPosition = 0;
    ItemFacts item;  // the item being listed (FileInfo)
    void resetScanResults();

    // ---- position list (not copied: the caller keeps it alive)
    const uint32_t* positionList = nullptr;
    // true when the list is empty or holds the value
    bool positionSelected(uint32_t value) const;

    // ---- callbacks
    ReaderCallbacks callbacks;
    void resetAllCallbacks() { callbacks = ReaderCallbacks{}; }

    bool callError(int32_t code);
    void callProgressScanBegin();
    bool callProgressScanStep();
    void callProgressScanEnd();
    void callProgressSizeBegin(uint32_t total);
    bool callProgressSizeMove(uint32_t done);
    void callProgressSizeEnd();
    void callProgressFilesBegin(int32_t count);
    bool callProgressFilesDone(int32_t done);
    void callProgressFilesEnd();
    bool callArchiveInfo();
    bool callArchiveDecodeBegin();
    void callArchiveDecodeEnd();
    bool callFileInfo(uint32_t item);
    bool callFileDecodeBegin(uint32_t item);
    void callFileDecodeEnd();
    void callFileChangedName(const std::string& path);
    bool callFileDelete();

    // At most kMaxPath characters of a caller's text.
    static std::string capText(const char* text);

private:
    const plat::Platform* platform_ = &plat::current();
    int32_t error_ = 0;
    std::unique_ptr<FormatReader> formatReader_;
    std::string archiveName_;
    uint32_t archivePosition_ = 0;
    std::string destination_;
    std::string fileName_;
    EngineFile archiveFile_;
    bool open_ = false;
    int32_t archiveFormat_ = formatUnknown;
};

}  // namespace torvik
