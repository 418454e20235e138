#include "codec/bit_reader.h"

#include <algorithm>
#include <cstring>

namespace torvik {

bool ByteInput::refill()
{
    if (ended_) return false;
    next_ = 0;
    fill_ = source_.read(buffer_.data(), buffer_.size());
    if (fill_ == 0) ended_ = true;
    return fill_ != 0;
}

size_t ByteInput::read(uint8_t* dst, size_t n)
{
    size_t done = 0;
    while (done < n) {
        if (next_ == fill_ && !refill()) break;
        size_t take = std::min(n - done, fill_ - next_);
        std::memcpy(dst + done, buffer_.data() + next_, take);
        next_ += take;
        done += take;
    }
    return done;
}

}  // namespace torvik
