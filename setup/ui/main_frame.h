// The caption-less, fixed-size main window: it holds the form, the shell
// palette and the splash, and routes the launch-finished message and the
// end-of-session question to the form.
#pragma once

#include <memory>
#include <string>

#include "ui/setup_form.h"
#include "ui/splash_window.h"
#include "ui/window.h"
#include "util/win_handles.h"

namespace ui {

class CMainFrame : public Window {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Creates the frame (and with it the form, the splash when enabled and the palette).
    bool Create(const std::string& title, bool splashEnabled);
    // The form's first update.
    void InitialUpdate();

    CSetupForm* ActiveView() const { return m_form.get(); }
    SplashWindow* Splash() const { return m_splash.get(); }
    HPALETTE Palette() const { return m_palette.get(); }
    const std::string& Title() const { return m_title; }
    UINT LaunchFinishedMessage() const { return m_launchFinishedMessage; }

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnCreate();
    void OnGetMinMaxInfo(MINMAXINFO& info) const;
    BOOL RealizeShellPalette(bool background);

    std::string m_title;
    bool m_splashEnabled = true;
    UINT m_launchFinishedMessage = 0;
    win::Palette m_palette;
    win::Icon m_icon;
    std::unique_ptr<CSetupForm> m_form;
    std::unique_ptr<SplashWindow> m_splash;
};

// Window style of the frame: a pop-up with a system menu and a sizing border
// whose tracking size is held at the form's size.
constexpr DWORD kFrameStyle = WS_POPUP | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;

}  // namespace ui
