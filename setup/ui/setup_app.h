// The application object: one instance per desktop, the splash, the frame and
// the message loop with its pre-translation hook.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ui/main_frame.h"

namespace ui {

class CSetupApp {
public:
    CSetupApp();
    ~CSetupApp();
    CSetupApp(const CSetupApp&) = delete;
    CSetupApp& operator=(const CSetupApp&) = delete;

    // False when another instance runs (it is brought forward) or the windows
    // cannot be made; the process then ends.
    bool InitInstance(const char* commandLine);
    // The message loop; returns the exit code.
    int Run();

private:
    bool PreTranslateMessage(const MSG& message);

    HMODULE m_richEdit = nullptr;
    std::unique_ptr<CMainFrame> m_frame;
};

// The splash is shown unless the command line asks for an embedded or
// automation start.
bool SplashEnabledFor(const std::string& commandLine);
std::string LoadResourceText(UINT id);

}  // namespace ui
