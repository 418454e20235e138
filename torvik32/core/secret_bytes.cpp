#include "core/secret_bytes.h"

#include <cstring>
#include <new>

namespace torvik {

void SecretBytes::wipe()
{
    // volatile stores: the compiler may not drop them as dead before the release
    volatile uint8_t* p = data_.get();
    for (size_t i = 0; p && i < size_ + 1; ++i) p[i] = 0;
}

void SecretBytes::clear()
{
    wipe();
    data_.reset();
    size_ = 0;
}

void SecretBytes::assign(const void* data, size_t size)
{
    clear();
    if (size == SIZE_MAX) throw std::bad_alloc();  // no room for the trailing zero
    auto block = std::make_unique<uint8_t[]>(size + 1);  // zero-filled, throws when memory runs out
    if (data && size) std::memcpy(block.get(), data, size);
    data_ = std::move(block);
    size_ = size;
}

}  // namespace torvik
