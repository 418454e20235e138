/*
 * Buffers archive bytes in memory before they reach the file, tracks the logical end position, and
 * patches earlier bytes for headers filled in after their data. A write failure sets a sticky
 * flag, so later writes, flushes and rewrites return false. finish() must end a successful run,
 * because the destructor deletes a file that is still open.
 */
#include "zip/zip_writer_stream.h"

#include <cstring>

namespace torvik {

namespace {
constexpr size_t kStreamBuffer = 65536;
}

ZipArchiveStream::~ZipArchiveStream()
{
    if (file_.isOpen()) discard();
}

int32_t ZipArchiveStream::create(const std::string& path, const std::string& finalPath)
{
    path_.clear();
    finalPath_ = finalPath;
    buffer_.assign(kStreamBuffer, 0);
    fill_ = 0;
    position_ = 0;
    failed_ = false;
    if (int32_t r = file_.openWrite(path)) return r;
    path_ = path;  // only what was created here is ever removed
    // A file that cannot be positioned, such as a pipe, leaves rewrite() able to patch only bytes
    // still in the buffer.
    seekable_ = file_.setPosition(0) == kFileOk;
    return kFileOk;
}

bool ZipArchiveStream::flushBuffer()
{
    if (fill_ == 0 || failed_) return !failed_;
    if (file_.write(buffer_.data(), static_cast<uint32_t>(fill_)) != kFileOk) failed_ = true;
    fill_ = 0;
    return !failed_;
}

bool ZipArchiveStream::write(const uint8_t* src, uint32_t n)
{
    if (failed_) return false;
    position_ += n;
    if (fill_ + n > buffer_.size()) {
        if (!flushBuffer()) return false;
        // Example: a fill of 60000 plus n of 10000 exceeds 65536, so the buffer is flushed and the
        // piece is copied at offset 0.
        if (n >= buffer_.size()) {  // large pieces go straight through
            if (file_.write(src, n) != kFileOk) failed_ = true;
            return !failed_;
        }
    }
    std::memcpy(buffer_.data() + fill_, src, n);
    fill_ += n;
    return true;
}

bool ZipArchiveStream::moveTo(uint64_t position)
{
    if (!seekable_ || !flushBuffer()) return false;
    if (file_.setPosition(position) != kFileOk) return false;
    position_ = position;
    return true;
}

bool ZipArchiveStream::rewrite(uint64_t position, const std::vector<uint8_t>& bytes)
{
    if (failed_ || position + bytes.size() > position_) return false;
    uint64_t bufferStart = position_ - fill_;
    // The range ends at or before position_, so a start at or after the buffer's start puts the
    // whole range in the buffer.
    if (position >= bufferStart) {
        std::memcpy(buffer_.data() + (position - bufferStart), bytes.data(), bytes.size());
        return true;
    }
    // moveTo() resets position_, so the end is saved here to return to it afterwards.
    uint64_t end = position_;
    if (!moveTo(position)) return false;
    if (!write(bytes)) return false;
    return moveTo(end);
}

bool ZipArchiveStream::finish()
{
    bool ok = flushBuffer();
    ok = file_.close() == kFileOk && ok;
    if (ok && !finalPath_.empty() && finalPath_ != path_) {
        ok = replaceFile(path_, finalPath_) == kFileOk;
        if (ok) path_.clear();  // in place: nothing left to remove
    }
    if (!ok) discard();
    return ok;
}

void ZipArchiveStream::discard()
{
    fill_ = 0;
    file_.close();
    if (!path_.empty() && removable_) deleteFile(path_);
    path_.clear();
}

}  // namespace torvik
