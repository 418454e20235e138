/*
 * Main window that owns the form, the splash and the shell palette. Create loads the icon and
 * binds the window, and WM_CREATE then runs OnCreate. OnCreate builds the form child and the
 * splash when enabled, makes the palette, and sizes and centres the frame so its client area
 * matches the form rectangle. OnGetMinMaxInfo pins every tracking size to that same size.
 * OnMessage passes the registered launch-finished message and the end-of-session query to the
 * form, and realises the palette again when palette messages arrive.
 */
#include "ui/main_frame.h"

#include "launch/launcher.h"
#include "res/resource.h"
#include "ui/shell_palette.h"

namespace ui {

// The id is registered by name, so every process that registers the same name gets the same id; a
// zero id from a failed registration is never matched in OnMessage.
CMainFrame::CMainFrame() : m_launchFinishedMessage(RegisterWindowMessageA(launch::kLaunchFinishedMessageName)) {}

CMainFrame::~CMainFrame()
{
    m_splash.reset();
    m_form.reset();
}

bool CMainFrame::Create(const std::string& title, bool splashEnabled)
{
    m_title = title;
    m_splashEnabled = splashEnabled;
    m_icon.reset(static_cast<HICON>(LoadImageA(ModuleInstance(), MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, 0, 0,
                                               LR_DEFAULTSIZE)));
    CreateArgs args;
    args.className = "CorvexShellFrame";
    args.title = m_title.c_str();
    args.style = kFrameStyle;
    args.rect = {0, 0, kFormRect.right, kFormRect.bottom};
    args.icon = m_icon.get();
    return CreateBound(args);
}

bool CMainFrame::OnCreate()
{
    m_form = std::make_unique<CSetupForm>(*this);
    if (!m_form->Create(m_hwnd))
        return false;
    if (m_splashEnabled && !m_splash) {
        m_splash = std::make_unique<SplashWindow>(m_palette);
        m_splash->Create(m_hwnd);
    }
    m_palette = CreateShellPalette();
    // grow the window so that the form fills its client area, then centre it
    RECT r = {0, 0, kFormRect.right, kFormRect.bottom};
    // Turns the form's client rectangle into a window rectangle for the frame's actual styles, so
    // the thick frame's borders are added on every side.
    AdjustWindowRectEx(&r, GetWindowLongA(m_hwnd, GWL_STYLE), FALSE, GetWindowLongA(m_hwnd, GWL_EXSTYLE));
    int width = r.right - r.left, height = r.bottom - r.top;
    // Centred on the primary screen: left = (screen width − window width) / 2, and top is found
    // the same way.
    SetWindowPos(m_hwnd, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void CMainFrame::InitialUpdate()
{
    if (m_form)
        m_form->OnInitialUpdate();
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO& info) const
{
    // the form's rectangle as a window rectangle; minimum and maximum alike
    RECT r = {0, 0, kFormRect.right, kFormRect.bottom};
    AdjustWindowRectEx(&r, GetWindowLongA(m_hwnd, GWL_STYLE), FALSE, GetWindowLongA(m_hwnd, GWL_EXSTYLE));
    // Minimum, maximum and maximised sizes are all equal, so the sizing border cannot change the
    // frame's size.
    POINT size = {r.right - r.left, r.bottom - r.top};
    info.ptMinTrackSize = size;
    info.ptMaxTrackSize = size;
    info.ptMaxSize = size;
}

BOOL CMainFrame::RealizeShellPalette(bool background)
{
    if (!m_palette)
        return FALSE;
    HDC dc = GetDC(m_hwnd);
    UINT changed = 0;
    {
        // The inner scope ends the realisation before ReleaseDC, so the DC is handed back with its
        // palette state undone.
        RealizedPalette realized(dc, m_palette.get(), background);
        changed = realized.Changed();
    }
    ReleaseDC(m_hwnd, dc);
    // The whole window is repainted only when realisation changed palette entries, and the same
    // fact is returned.
    if (changed)
        InvalidateRect(m_hwnd, nullptr, TRUE);
    return changed ? TRUE : FALSE;
}

LRESULT CMainFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Checked before the switch because the id is known only at run time.
    if (message == m_launchFinishedMessage && m_launchFinishedMessage != 0) {
        if (CSetupForm* form = ActiveView())
            form->OnLaunchFinished(wParam, lParam);
        return 0;
    }
    switch (message) {
    case WM_CREATE:
        return OnCreate() ? 0 : -1;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && m_form) {
            m_form->OnActivateView();
            return 0;
        }
        break;
    case WM_QUERYENDSESSION: {
        // Default handling answers first; the form is told only when the session may end.
        if (!Default(message, wParam, lParam))
            return FALSE;
        if (CSetupForm* form = ActiveView())
            form->OnQueryEndSession();
        return TRUE;
    }
    case WM_QUERYNEWPALETTE:
        return RealizeShellPalette(false);
    case WM_PALETTECHANGED: {
        HWND changer = reinterpret_cast<HWND>(wParam);
        // A change made by this frame or one of its children is skipped; a change by any other
        // window causes a background realisation.
        if (changer != m_hwnd && !IsChild(m_hwnd, changer))
            RealizeShellPalette(true);
        return 0;
    }
    case WM_CLOSE:
        // The palette is freed before destruction; WM_DESTROY then posts the quit message that
        // ends the loop in Run.
        m_palette.reset();
        DestroyWindow(m_hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return Default(message, wParam, lParam);
}

}  // namespace ui
