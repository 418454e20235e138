/*
 * Application object and message loop. The constructor registers the common control classes and
 * loads the rich edit library that the rich text panes depend on. InitInstance stops when a window
 * with the application title already exists. Otherwise it creates the frame, runs its first update
 * and shows it. In Run, the splash and then the form may take each message before the usual
 * translate and dispatch.
 */
#include "ui/setup_app.h"

#include <commctrl.h>

#include "res/resource.h"
#include "util/shell_utilities.h"

namespace ui {

std::string LoadResourceText(UINT id)
{
    char buffer[1024] = {};
    // A missing string gives a zero or negative length, which is clamped to zero, so the result is
    // empty.
    int length = LoadStringA(ModuleInstance(), id, buffer, sizeof buffer);
    return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

bool SplashEnabledFor(const std::string& commandLine)
{
    // Search is case-insensitive and can match anywhere in the line; e.g. "-automation" or
    // "x/Embedding" both turn the splash off.
    std::string upper = UpperText(commandLine);
    for (const char* flag : {"EMBEDDING", "AUTOMATION"}) {
        for (const char* prefix : {"/", "-"}) {
            if (upper.find(std::string(prefix) + flag) != std::string::npos)
                return false;
        }
    }
    return true;
}

CSetupApp::CSetupApp()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The library is kept loaded until destruction, and the frame is destroyed before it is freed.
    m_richEdit = LoadLibraryA("riched20.dll");
}

CSetupApp::~CSetupApp()
{
    m_frame.reset();
    if (m_richEdit)
        FreeLibrary(m_richEdit);
}

bool CSetupApp::InitInstance(const char* commandLine)
{
    bool splash = SplashEnabledFor(commandLine ? commandLine : "");
    std::string title = LoadResourceText(IDS_APP_TITLE);
    // An existing window with the same title is shown and brought forward, and this instance
    // exits.
    if (HWND running = FindWindowA(nullptr, title.c_str())) {
        ShowWindow(running, SW_SHOW);
        SetForegroundWindow(running);
        return false;
    }
    // the frame's caption is the first part of the template's document string
    std::string document = LoadResourceText(IDR_MAINFRAME);
    // Text before the first newline; with no newline the whole string. An empty result falls back
    // to the title below.
    std::string caption = document.substr(0, document.find('\n'));
    m_frame = std::make_unique<CMainFrame>();
    if (!m_frame->Create(caption.empty() ? title : caption, splash))
        return false;
    m_frame->InitialUpdate();
    ShowWindow(m_frame->Hwnd(), SW_SHOW);
    UpdateWindow(m_frame->Hwnd());
    return true;
}

bool CSetupApp::PreTranslateMessage(const MSG& message)
{
    if (!m_frame)
        return false;
    if (SplashWindow* splash = m_frame->Splash(); splash && splash->PreTranslateAppMessage(message))
        return true;
    if (CSetupForm* form = m_frame->ActiveView())
        return form->PreTranslateMessage(message);
    return false;
}

int CSetupApp::Run()
{
    MSG message;
    // GetMessageA returns 0 for WM_QUIT and -1 on error, and both end the loop; for WM_QUIT,
    // wParam holds the exit code.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (PreTranslateMessage(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace ui
