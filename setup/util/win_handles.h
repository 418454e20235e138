// Scoped owners of the Win32 handles the shell holds. Each one frees its handle
// exactly once, in its destructor, with the call that handle kind needs; none is
// copyable, all are movable. Nothing in the shell frees a handle by hand.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <lzexpand.h>

#include <utility>

namespace win {

// Traits give the handle type, its "no handle" value and the call that frees it.
template <typename Traits>
class Scoped {
    using H = typename Traits::Type;


public:
    Scoped() = default;
    explicit Scoped(H handle) : m_handle(handle) {}
    ~Scoped() { reset(); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    Scoped(Scoped&& other) noexcept : m_handle(other.release()) {}
    Scoped& operator=(Scoped&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    H get() const { return m_handle; }
    explicit operator bool() const { return m_handle != invalid() && m_handle != nullptr; }
    // Frees what it holds and takes the new handle.
    void reset(H handle = invalid()) {
        if (m_handle != invalid())
            Traits::free(m_handle);
        m_handle = handle;
    }
    // Gives the handle up without freeing it.
    H release() { return std::exchange(m_handle, invalid()); }
    // For calls that return a handle through a pointer; frees the old one first.
    H* out() {
        reset();
        return &m_handle;
    }

private:
    static H invalid() { return Traits::invalid(); }
    H m_handle = invalid();
};

template <typename T, void (*Free)(T)>
struct NullTraits {
    using Type = T;
    static T invalid() { return nullptr; }
    static void free(T h) { Free(h); }
};
template <void (*Free)(HANDLE)>
struct InvalidValueTraits {
    using Type = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void free(HANDLE h) {
        if (h)
            Free(h);
    }
};

namespace free_fn {
inline void closeHandle(HANDLE h) { ::CloseHandle(h); }
inline void findClose(HANDLE h) { ::FindClose(h); }
inline void findCloseChange(HANDLE h) { ::FindCloseChangeNotification(h); }
inline void regCloseKey(HKEY h) { ::RegCloseKey(h); }
inline void destroyIcon(HICON h) { ::DestroyIcon(h); }
inline void deleteBitmap(HBITMAP h) { ::DeleteObject(h); }
inline void deletePalette(HPALETTE h) { ::DeleteObject(h); }
inline void deleteObject(HGDIOBJ h) { ::DeleteObject(h); }
inline void deleteDC(HDC h) { ::DeleteDC(h); }
inline void destroyImageList(HIMAGELIST h) { ::ImageList_Destroy(h); }
}  // namespace free_fn

// Kernel objects: processes, threads, events.
using Handle = Scoped<NullTraits<HANDLE, free_fn::closeHandle>>;
// CreateFileA gives INVALID_HANDLE_VALUE on failure.
using File = Scoped<InvalidValueTraits<free_fn::closeHandle>>;
using FindHandle = Scoped<InvalidValueTraits<free_fn::findClose>>;
using ChangeNotification = Scoped<InvalidValueTraits<free_fn::findCloseChange>>;
using RegKey = Scoped<NullTraits<HKEY, free_fn::regCloseKey>>;
using Icon = Scoped<NullTraits<HICON, free_fn::destroyIcon>>;
using Bitmap = Scoped<NullTraits<HBITMAP, free_fn::deleteBitmap>>;
using Palette = Scoped<NullTraits<HPALETTE, free_fn::deletePalette>>;
using GdiObject = Scoped<NullTraits<HGDIOBJ, free_fn::deleteObject>>;
using MemoryDC = Scoped<NullTraits<HDC, free_fn::deleteDC>>;
using ImageList = Scoped<NullTraits<HIMAGELIST, free_fn::destroyImageList>>;

// A file opened through the LZ expansion functions (LZOpenFileA); negative
// values are error codes, not handles.
class LzFile {
public:
    LzFile() = default;
    explicit LzFile(INT handle) : m_handle(handle) {}
    ~LzFile() {
        if (m_handle >= 0)
            ::LZClose(m_handle);
    }
    LzFile(const LzFile&) = delete;
    LzFile& operator=(const LzFile&) = delete;

    INT get() const { return m_handle; }
    explicit operator bool() const { return m_handle >= 0; }

private:
    INT m_handle = -1;
};

// Selects an object into a device context for one scope and puts the old one back.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(::SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (m_old)
            ::SelectObject(m_dc, m_old);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

}  // namespace win
