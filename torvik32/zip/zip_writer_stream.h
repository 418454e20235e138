// The archive stream of the Zip writer: buffered writes into the archive file,
// a logical position, moves back to rewrite a header, and a sticky failure
// flag that is checked after each record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file/engine_file.h"
#include "zip/deflate.h"

namespace torvik {

class ZipArchiveStream final : public DeflateOutput {
public:
    explicit ZipArchiveStream(EngineFile& file) : file_(file) {}
    ~ZipArchiveStream() override;

    // Creates the archive anew; returns an EngineFileError. With a final
    // path, the file is written under `path` and renamed to the final path by
    // finish(); discard() removes it instead.
    int32_t create(const std::string& path, const std::string& finalPath = {});

    bool write(const uint8_t* src, uint32_t n) override;
    bool write(const std::vector<uint8_t>& bytes) { return write(bytes.data(), static_cast<uint32_t>(bytes.size())); }
    bool canReposition() const override { return seekable_; }

    uint64_t position() const { return position_; }
    // Moves to an absolute position (what is buffered is written first).
    bool moveTo(uint64_t position);
    // Writes bytes again over earlier ones and comes back to the end: in the
    // buffer when they are still there, else by moving the file position.
    bool rewrite(uint64_t position, const std::vector<uint8_t>& bytes);
    bool failed() const { return failed_; }
    const std::string& path() const { return path_; }  // the file being written

    // Writes what is buffered, closes and puts the archive under its final
    // name; false when anything failed (the archive is then removed).
    bool finish();
    // Closes and deletes the archive: a failed run leaves nothing behind.
    // Only a regular file is deleted (see setRemovable), never a device or a pipe.
    void discard();
    void setRemovable(bool removable) { removable_ = removable; }

private:
    bool flushBuffer();

    EngineFile& file_;
    std::string path_;
    std::string finalPath_;
    std::vector<uint8_t> buffer_;
    size_t fill_ = 0;
    uint64_t position_ = 0;  // logical: the file position plus the buffered bytes
    bool seekable_ = false;
    bool failed_ = false;
    bool removable_ = true;
};

}  // namespace torvik
