/*
 * Binds Window objects to Win32 windows: the shared class procedure finds the object through the
 * window's user data and forwards each message to its OnMessage. CreateBound registers the class
 * on first use and passes the object as the creation parameter; the link is made at WM_NCCREATE
 * and cleared at WM_NCDESTROY or in the destructor.
 */
#include "ui/window.h"

namespace ui {

HINSTANCE ModuleInstance() { return GetModuleHandleA(nullptr); }

Window::~Window()
{
    if (m_hwnd) {
        // User data is cleared first so that messages sent during DestroyWindow go to
        // DefWindowProcA rather than to an object being destroyed.
        SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
    }
}

bool Window::CreateBound(const CreateArgs& args)
{
    WNDCLASSEXA cls = {};
    cls.cbSize = sizeof cls;
    // An already registered class is reused as it is, so its cursor and icon come from the first
    // registration and later args.cursor or args.icon are ignored.
    if (!GetClassInfoExA(ModuleInstance(), args.className, &cls)) {
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = Procedure;
        cls.hInstance = ModuleInstance();
        cls.hCursor = args.cursor ? args.cursor : LoadCursor(nullptr, IDC_ARROW);
        cls.hIcon = args.icon;
        cls.hbrBackground = nullptr;  // every window of ours paints itself
        cls.lpszClassName = args.className;
        if (!RegisterClassExA(&cls))
            return false;
    }
    const RECT& r = args.rect;
    // Child windows carry their control id in the menu parameter.
    HMENU menuOrId = (args.style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(args.id)) : nullptr;
    CreateWindowExA(args.exStyle, args.className, args.title, args.style, r.left, r.top, r.right - r.left,
                    r.bottom - r.top, args.parent, menuOrId, ModuleInstance(), this);
    // Success is read from m_hwnd, which Procedure sets during WM_NCCREATE.
    return m_hwnd != nullptr;
}

LRESULT Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) { return Default(message, wParam, lParam); }

LRESULT Window::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(m_hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive before WM_NCCREATE find no user data and go to DefWindowProcA.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->m_hwnd = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    LRESULT result = self->OnMessage(message, wParam, lParam);
    // The link is cleared after OnMessage so the object still handles WM_NCDESTROY itself.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->m_hwnd = nullptr;
    }
    return result;
}

}  // namespace ui
