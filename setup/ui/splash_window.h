// The start-up picture: a borderless pop-up owned by the frame that goes after
// 1.5 seconds or at the first key or mouse press, which it swallows.
#pragma once

#include <string>

#include "ui/window.h"
#include "util/win_handles.h"

namespace ui {

class SplashWindow : public Window {
public:
    // palette: the frame's shell palette, read at each paint (may be empty then).
    explicit SplashWindow(const win::Palette& palette) : m_palette(palette) {}

    bool Create(HWND owner);
    // Called by the application for every message before it is dispatched:
    // true when the splash closed on it and the message is consumed.
    bool PreTranslateAppMessage(const MSG& message);
    bool IsShowing() const { return m_hwnd != nullptr; }

    static constexpr UINT kTimerId = 1;
    static constexpr UINT kShowMilliseconds = 1500;

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void HideSplash();
    void OnPaint();

    const win::Palette& m_palette;
    win::Bitmap m_bitmap;
    SIZE m_size = {};
    HWND m_owner = nullptr;
};

// "LINKHARBOR" splash or background when the catalog beside the program names
// that suite, the default pictures otherwise.
bool IsLinkHarborSuite(const std::string& suite);

}  // namespace ui
