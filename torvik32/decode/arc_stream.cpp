#include "decode/arc_stream.h"

#include <cstring>

namespace torvik {

void ArcOutput::flush()
{
    if (fill_ && !failed_ && !sink_.write(buffer_.data(), fill_)) failed_ = true;
    remaining_ -= fill_;
    fill_ = 0;
    setStop();
}

bool ArcOutput::makeRoom()
{
    if (fill_ < buffer_.size()) {  // the limit, not the buffer, stopped us
        full_ = true;
        return false;
    }
    flush();
    if (stop_ == 0) {
        full_ = true;
        return false;
    }
    return true;
}

void ArcOutput::putRaw(const uint8_t* src, size_t n)
{
    while (n && more()) {
        if (fill_ == stop_ && !makeRoom()) return;
        size_t take = std::min(n, stop_ - fill_);
        std::memcpy(buffer_.data() + fill_, src, take);
        fill_ += take;
        src += take;
        n -= take;
    }
}

CodecResult ArcOutput::finish()
{
    flush();
    return failed_ ? failure() : CodecResult::Ok;
}

}  // namespace torvik
