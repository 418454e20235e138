#include "file/engine_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "torvik32.h"

namespace torvik {

int32_t engineErrorFromFile(int32_t fileResult)
{
    static constexpr int32_t kMap[] = {
        noEngineError,       engineErrorNoMemory,  engineErrorInputOpen, engineErrorOutputOpen,
        engineErrorSeekError, engineErrorReadError, engineErrorEOF,       engineErrorWriteError,
        engineErrorCloseError, engineErrorGetInfo,  engineErrorDelete,
    };
    if (static_cast<uint32_t>(fileResult) >= sizeof kMap / sizeof kMap[0]) return noEngineError;
    return kMap[fileResult];
}

EngineFile::~EngineFile()
{
    if (isOpen()) sys()->close(handle_);
}

int32_t EngineFile::resetBuffer(uint32_t bufferSize)
{
    close();
    buffer_.clear();
    buffer_.shrink_to_fit();
    next_ = fill_ = 0;
    eof_ = false;
    position_ = 0;
    if (bufferSize == 0) return kFileOk;
    try {
        buffer_.resize(bufferSize);
    } catch (const std::bad_alloc&) {
        return kFileNoMemory;
    }
    return kFileOk;
}

int32_t EngineFile::openRead(const std::string& path)
{
    close();
    path_ = path;
    platform_ = &plat::current();
    handle_ = sys()->open(path, plat::OpenMode::Read);
    return isOpen() ? kFileOk : kFileOpenRead;
}

int32_t EngineFile::openReadBuffered(uint32_t bufferSize, const std::string& path)
{
    if (int32_t r = resetBuffer(bufferSize)) return r;
    return openRead(path);
}

int32_t EngineFile::openWrite(const std::string& path)
{
    return create(path, plat::OpenMode::CreateWrite);
}

int32_t EngineFile::openReadWrite(const std::string& path)
{
    if (int32_t r = resetBuffer(0)) return r;
    return create(path, plat::OpenMode::CreateReadWrite);
}

int32_t EngineFile::create(const std::string& path, plat::OpenMode mode)
{
    close();
    path_ = path;
    platform_ = &plat::current();
    uint32_t attrs = sys()->attributes(path);
    if (attrs != plat::kNoAttributes && (attrs & kAttrReadOnly))
        sys()->setAttributes(path, attrs & ~uint32_t(kAttrReadOnly));
    handle_ = sys()->open(path, mode);
    return isOpen() ? kFileOk : kFileOpenWrite;
}

int32_t EngineFile::openWriteBuffered(uint32_t bufferSize, const std::string& path)
{
    if (isOpen() && !buffer_.empty()) flush(true);
    if (int32_t r = resetBuffer(bufferSize)) return r;
    return openWrite(path);
}

int32_t EngineFile::read(void* dst, uint32_t count, uint32_t* got)
{
    if (got) *got = 0;
    if (count == 0) return kFileOk;
    uint32_t n = 0;
    if (!sys()->read(handle_, dst, count, &n)) return kFileRead;
    if (got) *got = n;
    return n < count ? kFileEof : kFileOk;
}

int32_t EngineFile::readBlock(void* dst, uint32_t count, uint32_t* got)
{
    int32_t r = read(dst, count, got);
    if (r == kFileEof) eof_ = true;
    return r;
}

int32_t EngineFile::fillBuffer()
{
    std::memmove(buffer_.data(), buffer_.data() + next_, fill_ - next_);
    fill_ -= next_;
    next_ = 0;
    uint32_t want = static_cast<uint32_t>(buffer_.size() - fill_);
    uint32_t n = 0;
    if (!sys()->read(handle_, buffer_.data() + fill_, want, &n)) return kFileRead;
    fill_ += n;
    if (n < want) eof_ = true;
    return kFileOk;
}

int32_t EngineFile::readByte(uint8_t* out)
{
    if (buffer_.empty()) return kFileNoMemory;
    if (next_ >= fill_ && !eof_) {
        if (int32_t r = fillBuffer()) return r;
    }
    if (next_ >= fill_) return kFileEof;
    *out = buffer_[next_++];
    ++position_;
    return kFileOk;
}

int32_t EngineFile::readBytes(void* dst, uint32_t count, uint32_t* got)
{
    auto* p = static_cast<uint8_t*>(dst);
    uint32_t n = 0;
    int32_t r = kFileOk;
    while (n < count) {
        if (buffer_.empty()) { r = kFileNoMemory; break; }
        if (next_ < fill_) {
            // copy what the buffer holds in one go
            size_t take = std::min<size_t>(fill_ - next_, count - n);
            std::memcpy(p + n, buffer_.data() + next_, take);
            next_ += take;
            n += static_cast<uint32_t>(take);
            position_ += take;
            continue;
        }
        if ((r = readByte(p + n)) != kFileOk) break;
        ++n;
    }
    if (got) *got = n;
    return r;
}

int32_t EngineFile::write(const void* src, uint32_t count, uint64_t* counter)
{
    const auto* p = static_cast<const uint8_t*>(src);
    while (count > 0) {
        uint32_t piece = std::min(count, kMaxWritePiece);
        uint32_t written = 0;
        if (!sys()->write(handle_, p, piece, &written) || written != piece) return kFileWrite;
        if (counter) *counter += written;
        p += piece;
        count -= piece;
    }
    return kFileOk;
}

int32_t EngineFile::flush(bool force)
{
    if (buffer_.empty() || fill_ == 0) return kFileOk;
    if (!force && fill_ < buffer_.size()) return kFileOk;
    int32_t r = write(buffer_.data(), static_cast<uint32_t>(fill_));
    fill_ = next_ = 0;
    return r;
}

int32_t EngineFile::writeByte(uint8_t byte)
{
    if (buffer_.empty()) return kFileWrite;
    if (fill_ >= buffer_.size()) {
        if (int32_t r = flush(true)) return r;
        if (fill_ >= buffer_.size()) return kFileWrite;
    }
    buffer_[fill_++] = byte;
    ++position_;
    return kFileOk;
}

int32_t EngineFile::writeBytes(const void* src, uint32_t count)
{
    if (buffer_.empty()) return kFileWrite;
    if (fill_ + count > buffer_.size()) {
        if (int32_t r = flush(true)) return r;
    }
    const auto* p = static_cast<const uint8_t*>(src);
    if (count > buffer_.size()) {
        // larger than the whole buffer: straight through
        position_ += count;
        return write(p, count);
    }
    std::memcpy(buffer_.data() + fill_, p, count);
    fill_ += count;
    position_ += count;
    return kFileOk;
}

int32_t EngineFile::setPosition(uint64_t position)
{
    next_ = fill_ = 0;
    eof_ = false;
    position_ = position;
    return sys()->seek(handle_, position) ? kFileOk : kFileSeek;
}

int32_t EngineFile::readAt(uint64_t position, void* dst, size_t count)
{
    if (int32_t r = setPosition(position)) return r;
    auto* p = static_cast<uint8_t*>(dst);
    while (count > 0) {
        uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count, 1u << 20));
        uint32_t got = 0;
        if (!sys()->read(handle_, p, piece, &got)) return kFileRead;
        position_ += got;
        if (got < piece) return kFileEof;
        p += piece;
        count -= piece;
    }
    return kFileOk;
}

int32_t EngineFile::writeAt(uint64_t position, const void* src, size_t count)
{
    if (int32_t r = setPosition(position)) return r;
    const auto* p = static_cast<const uint8_t*>(src);
    while (count > 0) {
        uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count, 1u << 20));
        if (int32_t r = write(p, piece)) return r;
        position_ += piece;
        p += piece;
        count -= piece;
    }
    return kFileOk;
}

int32_t EngineFile::truncate(uint64_t length)
{
    next_ = fill_ = 0;
    eof_ = false;
    position_ = length;
    return isOpen() && sys()->truncate(handle_, length) ? kFileOk : kFileWrite;
}

int32_t EngineFile::move(int64_t delta)
{
    int64_t target = static_cast<int64_t>(position_) + delta;
    if (target < 0) return kFileSeek;
    return setPosition(static_cast<uint64_t>(target));
}

int32_t EngineFile::size(uint64_t* out) const
{
    return sys()->size(handle_, out) ? kFileOk : kFileInfo;
}

int32_t EngineFile::close()
{
    if (!isOpen()) return kFileOk;
    bool ok = sys()->close(handle_);
    handle_ = plat::kNoHandle;
    return ok ? kFileOk : kFileClose;
}

int32_t EngineFile::remove()
{
    if (isOpen()) return close();
    return sys()->remove(path_) ? kFileOk : kFileDelete;
}

int32_t EngineFile::finishWrite()
{
    int32_t flushed = flush(true);
    int32_t closed = close();
    buffer_.clear();
    buffer_.shrink_to_fit();
    next_ = fill_ = 0;
    return flushed ? flushed : closed;
}

}  // namespace torvik
