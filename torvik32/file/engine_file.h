// The engine's only door to files and folders: a file object with an optional
// buffer, and helpers on paths, folders and names. Every operation returns a
// small EngineFileError code; callers turn it into an engine error with
// engineErrorFromFile() at their own boundary. All of it reaches the system
// through the table of file/platform.h, so a test can put another under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_text.h"
#include "file/platform.h"

namespace torvik {

enum EngineFileError : int32_t {
    kFileOk = 0,
    kFileNoMemory = 1,
    kFileOpenRead = 2,   // also: current directory could not be read or set
    kFileOpenWrite = 3,
    kFileSeek = 4,
    kFileRead = 5,
    kFileEof = 6,
    kFileWrite = 7,      // also: the write buffer overflowed
    kFileClose = 8,
    kFileInfo = 9,
    kFileDelete = 10,
};

// Translation into engine error codes; unknown values give noEngineError.
int32_t engineErrorFromFile(int32_t fileResult);

// Largest piece handed to the system in one write call.
inline constexpr uint32_t kMaxWritePiece = 32768;

class EngineFile {
public:
    EngineFile() = default;
    ~EngineFile();
    EngineFile(const EngineFile&) = delete;
    EngineFile& operator=(const EngineFile&) = delete;

    int32_t openRead(const std::string& path);
    int32_t openReadBuffered(uint32_t bufferSize, const std::string& path);
    int32_t openWrite(const std::string& path);
    int32_t openWriteBuffered(uint32_t bufferSize, const std::string& path);
    // Created or emptied, for unbuffered reads and writes at given positions.
    int32_t openReadWrite(const std::string& path);

    // Unbuffered reads straight from the handle. A short read delivers what
    // there was and reports kFileEof.
    int32_t read(void* dst, uint32_t count, uint32_t* got);
    // As read(), and end of file also sets the end-of-file flag.
    int32_t readBlock(void* dst, uint32_t count, uint32_t* got);
    // Buffered reads (need a buffer: kFileNoMemory without one).
    int32_t readByte(uint8_t* out);
    int32_t readBytes(void* dst, uint32_t count, uint32_t* got = nullptr);

    // Unbuffered write in pieces of at most kMaxWritePiece; each piece adds to *counter.
    int32_t write(const void* src, uint32_t count, uint64_t* counter = nullptr);
    // Buffered writes.
    int32_t writeByte(uint8_t byte);
    int32_t writeBytes(const void* src, uint32_t count);
    int32_t flush(bool force = true);

    // Unbuffered, at a position: all count bytes or an error (kFileEof for a
    // read that ends early).
    int32_t readAt(uint64_t position, void* dst, size_t count);
    int32_t writeAt(uint64_t position, const void* src, size_t count);
    // Cuts the file (or makes it longer) to length bytes; the position goes there.
    int32_t truncate(uint64_t length);

    int32_t setPosition(uint64_t position);
    int32_t move(int64_t delta);
    int32_t size(uint64_t* out) const;
    int32_t close();
    // Closed file: deletes it. Open file: only closes it.
    int32_t remove();
    // Flush, close and free the buffer; the flush error wins over the close error.
    int32_t finishWrite();

    bool isOpen() const { return handle_ != plat::kNoHandle; }
    bool atEof() const { return eof_; }
    uint64_t position() const { return position_; }
    const std::string& path() const { return path_; }

private:
    int32_t create(const std::string& path, plat::OpenMode mode);
    int32_t resetBuffer(uint32_t bufferSize);
    int32_t fillBuffer();

    // The file's table, in place for the call made through it.
    plat::Use sys() const { return plat::Use(*platform_); }

    const plat::Platform* platform_ = &plat::current();  // the table the file was opened with
    plat::Handle handle_ = plat::kNoHandle;
    std::string path_;
    std::vector<uint8_t> buffer_;
    size_t next_ = 0;   // next byte in the buffer
    size_t fill_ = 0;   // valid bytes in the buffer
    bool eof_ = false;
    uint64_t position_ = 0;
};

// ---- Path operations ---------------------------------------------------
enum FileAttribute : uint32_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrFolder = 0x10,
    kAttrArchive = 0x20,
};

using plat::FileFacts;
// Kind, size, times, mode and identity of a path; false when it cannot be examined.
bool fileFacts(const std::string& path, FileFacts* facts);
// Two paths name the same file: by identity where the system gives one, else
// by their full paths.
bool sameFile(const std::string& a, const std::string& b);

int32_t getCreationTime(const std::string& path, int64_t* time);      // seconds since 1970, UTC
int32_t getModificationTime(const std::string& path, int64_t* time);
int32_t setFileTime(const std::string& path, int64_t time);           // access and modification

// The attribute bits above of a path (kAttrReadOnly ... kAttrArchive; POSIX
// keeps only the folder, read-only and hidden ones); plat::kNoAttributes when
// it does not exist.
uint32_t fileAttributes(const std::string& path);
bool isReadOnly(const std::string& path);
bool isHidden(const std::string& path);
bool isSystem(const std::string& path);
bool isArchive(const std::string& path);
void setReadOnly(const std::string& path);
void setHidden(const std::string& path);
void setSystem(const std::string& path);
void setArchive(const std::string& path);
void clearArchive(const std::string& path);
// The permission bits an archive made on Unix stored for a written file, as
// far as its present bits (made under the umask) allow; nothing where files
// have no Unix permissions.
void applyUnixMode(const std::string& path, uint32_t mode);

bool pathExists(const std::string& path);
int32_t fileSize(const std::string& path, uint64_t* size);
int32_t deleteFile(const std::string& path);
// Puts a finished file in place of another one (a read-only target is replaced too).
int32_t replaceFile(const std::string& from, const std::string& to);

// ---- Folder operations -------------------------------------------------
bool isFolder(const std::string& path);  // an empty path counts (the current directory)
int32_t getCurrentFolder(std::string* out);
int32_t setCurrentFolder(const std::string& path);
// Creates the folder and its missing parents; true when every step succeeded.
bool createFolderPath(const std::string& path);
// Creates the folder part of a full path when it is not a folder already.
bool createFolderOf(const std::string& fullPath);
// Drive and directory of a path, trailing separators removed.
std::string folderPart(const std::string& path);

struct FolderEntry {
    std::string name;
    bool isFolder = false;
};
// Entries of a folder other than "." and "..", in the system's order.
bool listFolder(const std::string& folder, std::vector<FolderEntry>* entries);

// ---- Local time ----------------------------------------------------------
// An MS-DOS date and time (local time, 2-second steps) as seconds since 1970,
// UTC; false for a date or time that cannot exist.
bool dosDateTimeToUnix(uint16_t date, uint16_t time, int64_t* out);
// A file time (seconds since 1970, UTC): odd seconds rounded up, made local,
// packed as an MS-DOS date (high word) and time.
uint32_t dosTimeOf(int64_t time);

// ---- Name operations ---------------------------------------------------
// Joins a folder and a name with one separator.
std::string joinPath(const std::string& folder, const std::string& name);

struct PathParts {
    std::string drive, dir, base, ext;  // dir keeps its trailing separator; ext its dot
};
PathParts splitPath(const std::string& path);
std::string baseAndExtension(const std::string& path);

bool fullPath(const std::string& name, std::string* out);

// Removes the control bytes 1..31 and 127 and the characters " * / ; < > ? |
// from the first kMaxPath characters; true when anything was removed. Bytes
// 128..255 are kept: they carry the letters of UTF-8 and code-page names.
bool cleanName(std::string* name);
std::string substituteChar(std::string_view name, size_t maxLength, char from, char to);

enum class NumberedName { Unchanged, Changed, Exhausted };
// When the path exists, replaces it by base + "_" + 1..999 + extension, the first
// candidate that does not exist (acceptFolder: an existing folder also serves).
// Exhausted leaves the path as it was: the caller must not reuse it.
NumberedName uniqueNumberedName(std::string* path, bool acceptFolder = false);

// A name of at most 31 characters that keeps as much of the extension as sensible.
std::string shortName31(std::string_view name);

}  // namespace torvik
