// Stand-in for a product's setup.exe started through relay. It records that it
// ran and, when asked, plays an installation that ends by deleting relay's
// registry key after a delay. Controlled through the environment:
//   TV_WRAPPED_LOG        file to append "ran <module path>" and "deleted <tick>" lines to
//   TV_WRAPPED_DELETE_MS  milliseconds to wait before deleting the key (unset: never)
// or, when TV_WRAPPED_DELETE_MS is unset, through a SETUP.INI beside the program,
// as a set-up on a distribution medium reads its own settings:
//   [Setup]
//   Caption=TEXT          show a window with this caption while installing
//   RunMs=MS              install this long, then delete the key
//   Register=KEY::NAME=DATA  before deleting the key, write this text value below
//                         HKEY_LOCAL_MACHINE (the key is created)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char kWrapKey[] = "SOFTWARE\\Quorand\\Glimpex\\Wrap";

void appendLine(const char* log, const char* text)
{
    if (!log || !*log) return;
    if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s\n", text);
        std::fclose(f);
    }
}

struct Settings {
    bool install = false;
    DWORD runMs = 0;
    std::string caption;
    std::string registerValue;
};

std::string readSetting(const std::string& ini, const char* key)
{
    char value[1024] = {};
    GetPrivateProfileStringA("Setup", key, "", value, sizeof value, ini.c_str());
    return value;
}

Settings readSettings(const std::string& module)
{
    Settings settings;
    if (const char* delay = std::getenv("TV_WRAPPED_DELETE_MS")) {
        settings.install = true;
        settings.runMs = static_cast<DWORD>(std::atol(delay));
        return settings;
    }
    std::string ini = module.substr(0, module.find_last_of('\\') + 1) + "SETUP.INI";
    if (GetFileAttributesA(ini.c_str()) == INVALID_FILE_ATTRIBUTES)
        return settings;
    settings.install = true;
    settings.runMs = static_cast<DWORD>(std::atol(readSetting(ini, "RunMs").c_str()));
    settings.caption = readSetting(ini, "Caption");
    settings.registerValue = readSetting(ini, "Register");
    return settings;
}

// KEY::NAME=DATA as a text value below HKEY_LOCAL_MACHINE.
void writeValue(const std::string& assignment)
{
    size_t split = assignment.find("::");
    size_t equals = split == std::string::npos ? std::string::npos : assignment.find('=', split + 2);
    if (equals == std::string::npos)
        return;
    std::string key = assignment.substr(0, split), name = assignment.substr(split + 2, equals - split - 2),
                data = assignment.substr(equals + 1);
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
    RegCloseKey(handle);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        SetBkMode(dc, TRANSPARENT);
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawTextA(dc, "Installing, please wait...", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Shows a window with the caption for ms milliseconds, answering messages.
void installWithWindow(HINSTANCE instance, const std::string& caption, DWORD ms)
{
    WNDCLASSA cls = {};
    cls.lpfnWndProc = windowProc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursor(nullptr, IDC_WAIT);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = "WrappedSetupWindow";
    RegisterClassA(&cls);
    HWND window = CreateWindowA(cls.lpszClassName, caption.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 60, 60,
                                340, 140, nullptr, nullptr, instance, nullptr);
    UINT_PTR timer = SetTimer(nullptr, 0, ms > 0 ? ms : 1, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer)
            break;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    KillTimer(nullptr, timer);
    if (window)
        DestroyWindow(window);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    const char* log = std::getenv("TV_WRAPPED_LOG");
    char module[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    char line[MAX_PATH + 32];
    std::snprintf(line, sizeof line, "ran %s", module);
    appendLine(log, line);

    Settings settings = readSettings(module);
    if (settings.install) {
        if (settings.caption.empty())
            Sleep(settings.runMs);
        else
            installWithWindow(instance, settings.caption, settings.runMs);
        if (!settings.registerValue.empty())
            writeValue(settings.registerValue);
        LONG rc = RegDeleteKeyA(HKEY_LOCAL_MACHINE, kWrapKey);
        std::snprintf(line, sizeof line, "deleted %lu %ld", GetTickCount(), rc);
        appendLine(log, line);
    }
    return 0;
}
