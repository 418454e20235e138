// An owner-drawn push button showing one of four pictures (up, down, focus,
// disabled), loaded by resource name. Its parent passes WM_DRAWITEM on.
#pragma once

#include <windows.h>

#include "util/win_handles.h"

namespace ui {

class BitmapButton {
public:
    BitmapButton() = default;
    ~BitmapButton();
    BitmapButton(const BitmapButton&) = delete;
    BitmapButton& operator=(const BitmapButton&) = delete;

    // A visible, tab-stop, owner-drawn child at x, y (sized later by SizeToContent).
    bool Create(HWND parent, const char* text, UINT id, int x, int y);
    // The up picture must be named, the others may be null. A picture that
    // cannot be loaded is simply absent.
    void LoadBitmaps(const char* up, const char* down = nullptr, const char* focus = nullptr,
                     const char* disabled = nullptr);
    // Resizes the button to its up picture.
    void SizeToContent();
    // palette: the shell palette to realise first (may be null).
    void DrawItem(const DRAWITEMSTRUCT& item, HPALETTE palette) const;
    void Destroy();

    HWND Hwnd() const { return m_hwnd; }

private:
    struct Picture {
        win::Bitmap bitmap;
        int width = 0;
        int height = 0;
        void Load(const char* name);
    };

    HWND m_hwnd = nullptr;
    Picture m_up, m_down, m_focus, m_disabled;
};

}  // namespace ui
