// Small owners used by the flows: engine objects, the wait cursor and blocks
// handed to the mail client.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "torvik32.h"

namespace cms {

struct WriterDeleter {
    void operator()(ArchiveWriter* writer) const { deleteArchiveWriter(writer); }
};
using WriterPtr = std::unique_ptr<ArchiveWriter, WriterDeleter>;

struct ReaderDeleter {
    void operator()(TvArchiveReader* reader) const { deleteArchiveReader(reader); }
};
using ReaderPtr = std::unique_ptr<TvArchiveReader, ReaderDeleter>;

// Shows the wait cursor until it goes out of scope.
class WaitCursor {
public:
    WaitCursor() : m_saved(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_saved); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_saved;
};

// A block from the plug-in's C runtime heap, given back with cms_free.
struct HeapDeleter {
    void operator()(void* block) const { std::free(block); }
};
template <typename T>
using HeapPtr = std::unique_ptr<T, HeapDeleter>;

template <typename T>
HeapPtr<T> heapNew()
{
    return HeapPtr<T>(static_cast<T*>(std::calloc(1, sizeof(T))));
}

inline HeapPtr<char> heapCopy(const std::string& text)
{
    HeapPtr<char> copy(static_cast<char*>(std::malloc(text.size() + 1)));
    if (copy)
        std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace cms
