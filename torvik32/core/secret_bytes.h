// Bytes that are overwritten with zeros before their memory is released: the
// passwords and keys callers hand to the writer and the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace torvik {

class SecretBytes {
public:
    SecretBytes() = default;
    ~SecretBytes() { clear(); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    // Wipes what was held, then copies size bytes (zeros when data is null);
    // a trailing zero byte is kept after them so a text can be read back.
    // Throws std::bad_alloc when memory runs out (nothing is held then).
    void assign(const void* data, size_t size);
    void wipe();   // zeros over the bytes held, memory kept
    void clear();  // wipe, then release
    bool held() const { return data_ != nullptr; }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};

}  // namespace torvik
