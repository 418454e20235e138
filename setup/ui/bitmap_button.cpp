/*
 * Owner-drawn push button that shows one of four pictures loaded from bitmap resources by name.
 * Create makes the child window only 1×1 pixels, LoadBitmaps fills the pictures, and SizeToContent
 * then gives the window the up picture's size, so these calls go in that order. The parent passes
 * WM_DRAWITEM to DrawItem. DrawItem picks a picture from the button's state and copies it through
 * a memory DC, with the palette realised in both DCs.
 */
#include "ui/bitmap_button.h"

#include "ui/shell_palette.h"
#include "ui/window.h"

namespace ui {

BitmapButton::~BitmapButton() { Destroy(); }

bool BitmapButton::Create(HWND parent, const char* text, UINT id, int x, int y)
{
    // Width and height start at 1; SizeToContent sets the visible size once the up picture is
    // loaded.
    m_hwnd = CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_OWNERDRAW, x, y,
                             1, 1, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ModuleInstance(),
                             nullptr);
    return m_hwnd != nullptr;
}

void BitmapButton::Destroy()
{
    if (m_hwnd) {
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
}

void BitmapButton::Picture::Load(const char* name)
{
    // The earlier bitmap is released first, so a null name or a failed load leaves an empty
    // picture with zero size, and DrawItem treats it as absent.
    bitmap.reset();
    width = height = 0;
    if (!name)
        return;
    bitmap.reset(static_cast<HBITMAP>(LoadImageA(ModuleInstance(), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    BITMAP info = {};
    if (bitmap && GetObjectA(bitmap.get(), sizeof info, &info)) {
        width = info.bmWidth;
        height = info.bmHeight;
    }
}

void BitmapButton::LoadBitmaps(const char* up, const char* down, const char* focus, const char* disabled)
{
    m_up.Load(up);
    m_down.Load(down);
    m_focus.Load(focus);
    m_disabled.Load(disabled);
}

void BitmapButton::SizeToContent()
{
    if (m_hwnd && m_up.bitmap)
        SetWindowPos(m_hwnd, nullptr, 0, 0, m_up.width, m_up.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void BitmapButton::DrawItem(const DRAWITEMSTRUCT& item, HPALETTE palette) const
{
    RealizedPalette realized(item.hDC, palette);
    LRESULT state = SendMessageA(m_hwnd, BM_GETSTATE, 0, 0);
    const Picture* chosen = &m_up;
    // Pushed, checked or indeterminate wins over focus, and focus wins over disabled; e.g. a
    // focused button that is pushed shows the down picture.
    if ((state & BST_PUSHED) || (state & (BST_CHECKED | BST_INDETERMINATE)) ||
        SendMessageA(m_hwnd, BM_GETCHECK, 0, 0) != 0)
        chosen = &m_down;
    else if (state & BST_FOCUS)
        chosen = &m_focus;
    else if (item.itemState & ODS_DISABLED)
        chosen = &m_disabled;
    // A chosen picture that was never loaded falls back to up; with no up picture nothing is
    // drawn.
    if (!chosen->bitmap)
        chosen = &m_up;
    if (!chosen->bitmap)
        return;
    win::MemoryDC memory(CreateCompatibleDC(item.hDC));
    if (!memory)
        return;
    RealizedPalette memoryPalette(memory.get(), palette, true);
    win::SelectedObject selected(memory.get(), chosen->bitmap.get());
    BitBlt(item.hDC, 0, 0, chosen->width, chosen->height, memory.get(), 0, 0, SRCCOPY);
}

}  // namespace ui
