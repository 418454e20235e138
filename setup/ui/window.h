// A window bound to a C++ object: the object is passed as the creation
// parameter, remembered in the window's user data and gets every message
// through OnMessage. Controls created by the window reflect nothing; their
// owners handle WM_COMMAND, WM_NOTIFY and WM_DRAWITEM themselves.
#pragma once

#include <windows.h>

namespace ui {

class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Hwnd() const { return m_hwnd; }

protected:
    struct CreateArgs {
        const char* className = nullptr;
        const char* title = "";
        DWORD style = 0;
        DWORD exStyle = 0;
        RECT rect = {};
        HWND parent = nullptr;
        UINT id = 0;              // child windows only
        HCURSOR cursor = nullptr; // class cursor (arrow when none)
        HICON icon = nullptr;     // class icon
    };
    // Registers the class (once per name) and creates the window.
    bool CreateBound(const CreateArgs& args);
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

HINSTANCE ModuleInstance();

}  // namespace ui
