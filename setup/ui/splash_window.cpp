/*
 * Shows the start-up bitmap centred on the screen as an owned pop-up and removes it when its timer
 * fires or when the application's message loop sees a key or mouse press. Create picks the
 * picture, sizes the window to it and starts the timer. The press check and the timer both go
 * through HideSplash, which destroys the window so that IsShowing turns false. Painting copies the
 * bitmap through a memory context, with the shell palette realised in both contexts.
 */
#include "ui/splash_window.h"

#include <string>

#include "catalog/executive.h"
#include "res/resource.h"
#include "ui/shell_palette.h"
#include "util/shell_utilities.h"

namespace ui {

bool IsLinkHarborSuite(const std::string& suite) { return suite == "LINKHARBOR"; }

bool SplashWindow::Create(HWND owner)
{
    m_owner = owner;
    // the splash looks the catalog up for itself: the form has not read it yet
    std::string catalog = GetModuleLocation().folder + CatalogFileName(GetPlatformCode());
    // The suite name is upper-cased so that any case in the catalog matches the comparison; a
    // missing entry gives the default picture.
    std::string suite = UpperText(ReadProfileString(catalog, "GLOBAL", "SUITE", ""));
    int id = IsLinkHarborSuite(suite) ? IDB_SPLASH_LINKHARBOR : IDB_SPLASH_DEFAULT;
    m_bitmap.reset(static_cast<HBITMAP>(
        LoadImageA(ModuleInstance(), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    BITMAP info = {};
    // A missing resource or an unreadable bitmap fails before any window exists.
    if (!m_bitmap || !GetObjectA(m_bitmap.get(), sizeof info, &info))
        return false;
    m_size = {info.bmWidth, info.bmHeight};

    // For example, a 640-pixel-wide screen and a 400-pixel-wide bitmap give x = 120; a bitmap
    // wider than the screen gives a negative origin.
    int x = (GetSystemMetrics(SM_CXSCREEN) - m_size.cx) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - m_size.cy) / 2;
    CreateArgs args;
    args.className = "CorvexShellSplash";
    args.style = WS_POPUP | WS_VISIBLE;
    args.exStyle = WS_EX_TOOLWINDOW;
    args.rect = {x, y, x + m_size.cx, y + m_size.cy};
    args.parent = owner;
    args.cursor = LoadCursor(nullptr, IDC_ARROW);
    if (!CreateBound(args))
        return false;
    SetTimer(m_hwnd, kTimerId, kShowMilliseconds, nullptr);
    // Paints at once instead of waiting for the message loop to reach WM_PAINT.
    UpdateWindow(m_hwnd);
    return true;
}

bool SplashWindow::PreTranslateAppMessage(const MSG& message)
{
    if (!m_hwnd)
        return false;
    switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        // The press that closes the splash is consumed, so it never reaches the window under it.
        HideSplash();
        return true;
    default:
        return false;
    }
}

void SplashWindow::HideSplash()
{
    if (!m_hwnd)
        return;
    KillTimer(m_hwnd, kTimerId);
    ShowWindow(m_hwnd, SW_HIDE);
    // Destruction ends in WM_NCDESTROY, where Window::Procedure nulls m_hwnd, so later calls here
    // and in PreTranslateAppMessage return early.
    DestroyWindow(m_hwnd);
    if (m_owner)
        UpdateWindow(m_owner);
}

void SplashWindow::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hwnd, &paint);
    {
        RealizedPalette realized(dc, m_palette.get());
        win::MemoryDC memory(CreateCompatibleDC(dc));
        if (memory) {
            // The memory context realises the palette as background so it does not take over the
            // foreground mapping of the screen context.
            RealizedPalette memoryPalette(memory.get(), m_palette.get(), true);
            win::SelectedObject selected(memory.get(), m_bitmap.get());
            BitBlt(dc, 0, 0, m_size.cx, m_size.cy, memory.get(), 0, 0, SRCCOPY);
        }
    }
    EndPaint(m_hwnd, &paint);
}

LRESULT SplashWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // Erasing is skipped because the paint covers the whole window with the bitmap.
        return 1;
    case WM_TIMER:
        // Timers with other ids fall through to default handling.
        if (wParam == kTimerId) {
            HideSplash();
            return 0;
        }
        break;
    default:
        break;
    }
    return Default(message, wParam, lParam);
}

}  // namespace ui
