// A stand-in for a product's installed program or for its installer.
//
// Without arguments it starts and ends, which is all an installed program or the
// mail client's program file has to do (the versions are in its resources).
// As an installer it does, as its arguments say, what a real one does while it
// runs and the launcher watches for:
//   /log=PATH        write the current folder, the command line, the number of
//                    "_INS*._MP" files found and the arguments to PATH first
//   /temp=N          keep N "_INS*._MP" files in the temporary folder while it runs
//   /class=NAME      show a window of this class (default "CorvexStandInInstaller")
//   /caption=TEXT    ... with this caption (either option shows the window)
//   /show=MS         run this long (window shown, messages answered)
//   /reg=KEY::NAME=DATA  at the end, write a text value below HKEY_LOCAL_MACHINE
//                    (the key is created; an empty NAME is the default value)
//   /notify=CAPTION  at the end, send the registered message "orchidmoon" to the
//                    top-level window with this caption
//   /exit=N          exit code
// Other arguments (a document, parameters) are only logged.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct RegistryValue {
    std::string key;
    std::string name;
    std::string data;
};

struct Options {
    std::string logPath;
    int tempFiles = 0;
    std::string windowClass = "CorvexStandInInstaller";
    std::string caption;
    bool showWindow = false;
    DWORD showMs = 0;
    std::vector<RegistryValue> values;
    std::string notifyCaption;
    bool notify = false;
    int exitCode = 0;
};

bool TakeOption(const std::string& arg, const char* name, std::string& value)
{
    std::string prefix = std::string("/") + name + "=";
    if (arg.compare(0, prefix.size(), prefix) != 0)
        return false;
    value = arg.substr(prefix.size());
    return true;
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        if (TakeOption(arg, "log", value)) {
            options.logPath = value;
        } else if (TakeOption(arg, "temp", value)) {
            options.tempFiles = std::atoi(value.c_str());
        } else if (TakeOption(arg, "class", value)) {
            options.windowClass = value;
            options.showWindow = true;
        } else if (TakeOption(arg, "caption", value)) {
            options.caption = value;
            options.showWindow = true;
        } else if (TakeOption(arg, "show", value)) {
            options.showMs = static_cast<DWORD>(std::atoi(value.c_str()));
        } else if (TakeOption(arg, "reg", value)) {
            size_t split = value.find("::");
            size_t equals = split == std::string::npos ? std::string::npos : value.find('=', split + 2);
            if (equals != std::string::npos)
                options.values.push_back(
                    {value.substr(0, split), value.substr(split + 2, equals - split - 2), value.substr(equals + 1)});
        } else if (TakeOption(arg, "notify", value)) {
            options.notifyCaption = value;
            options.notify = true;
        } else if (TakeOption(arg, "exit", value)) {
            options.exitCode = std::atoi(value.c_str());
        }
    }
    return options;
}

// How many "_INS*._MP" files the temporary folder holds.
int CountInstallerFiles()
{
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((std::string(folder) + "_INS*._MP").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    do
        ++count;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

void WriteLog(const std::string& path, int argc, char** argv)
{
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    std::string text = std::string("cwd=") + folder + "\r\ncmdline=" + GetCommandLineA() +
                       "\r\nins=" + std::to_string(CountInstallerFiles()) + "\r\n";
    for (int i = 1; i < argc; ++i)
        text += std::string("arg=") + argv[i] + "\r\n";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

bool MakeEmptyFile(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// The installer's files in the temporary folder: its "_INS*._MP" files, and two
// working files that it removes last, one after the other, as a real installer
// cleans up after itself.
struct TempFiles {
    std::vector<std::string> installerFiles;
    std::vector<std::string> workFiles;

    void Create(int count)
    {
        if (count <= 0)
            return;
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        char id[32];
        wsprintfA(id, "%lX", GetCurrentProcessId());
        for (const char* suffix : {"A", "B"}) {
            std::string path = std::string(folder) + "~SI" + id + suffix + ".TMP";
            if (MakeEmptyFile(path))
                workFiles.push_back(path);
        }
        for (int i = 0; i < count; ++i) {
            std::string path = std::string(folder) + "_INS" + id + "_" + std::to_string(i) + "._MP";
            if (MakeEmptyFile(path))
                installerFiles.push_back(path);
        }
    }
    void Remove()
    {
        for (const std::string& path : installerFiles)
            DeleteFileA(path.c_str());
        for (const std::string& path : workFiles) {
            Sleep(400);
            DeleteFileA(path.c_str());
        }
    }
};

void WriteValue(const RegistryValue& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, value.key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, value.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data.c_str()),
                   static_cast<DWORD>(value.data.size() + 1));
    RegCloseKey(key);
}

// What the installer's window shows: its caption as a heading and a bar that
// fills over the time the installer runs.
struct WindowProgress {
    DWORD start = 0;
    DWORD duration = 0;
};

LRESULT CALLBACK InstallerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    if (message != WM_PAINT)
        return DefWindowProcA(window, message, wParam, lParam);
    const auto* progress = reinterpret_cast<const WindowProgress*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    char caption[256] = {};
    GetWindowTextA(window, caption, sizeof caption);
    RECT text = {16, 14, area.right - 16, 34};
    std::string heading = std::string("Installing ") + caption + "...";
    DrawTextA(dc, heading.c_str(), -1, &text, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
    RECT bar = {16, 44, area.right - 16, 64};
    DrawEdge(dc, &bar, EDGE_SUNKEN, BF_RECT);
    InflateRect(&bar, -2, -2);
    DWORD elapsed = progress ? GetTickCount() - progress->start : 0;
    int width = bar.right - bar.left;
    int done = progress && progress->duration ? static_cast<int>(std::min<DWORD>(elapsed, progress->duration) *
                                                                  static_cast<unsigned long long>(width) /
                                                                  progress->duration)
                                              : width;
    RECT filled = {bar.left, bar.top, bar.left + done, bar.bottom};
    FillRect(dc, &filled, GetSysColorBrush(COLOR_HIGHLIGHT));
    EndPaint(window, &paint);
    return 0;
}

HWND ShowWindowOfClass(HINSTANCE instance, const Options& options, WindowProgress& progress)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = InstallerWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = options.windowClass.c_str();
    RegisterClassA(&windowClass);
    progress = {GetTickCount(), options.showMs};
    HWND window = CreateWindowA(options.windowClass.c_str(), options.caption.c_str(),
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 40, 40, 320, 110, nullptr, nullptr, instance,
                                nullptr);
    if (window) {
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&progress));
        SetTimer(window, 1, 100, nullptr);
        ShowWindow(window, SW_SHOW);
    }
    return window;
}

// Answers messages for the given time (so that whoever waits for this program to
// wait for input stops waiting).
void RunFor(DWORD ms)
{
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the message queue
    UINT_PTR timer = SetTimer(nullptr, 0, ms > 0 ? ms : 1, nullptr);
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer)
            break;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    KillTimer(nullptr, timer);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (__argc <= 1)
        return 0;
    Options options = ParseOptions(__argc, __argv);
    if (!options.logPath.empty())
        WriteLog(options.logPath, __argc, __argv);
    TempFiles temp;
    temp.Create(options.tempFiles);
    WindowProgress progress;
    HWND window = options.showWindow ? ShowWindowOfClass(instance, options, progress) : nullptr;
    RunFor(options.showMs);
    if (window)
        DestroyWindow(window);
    for (const RegistryValue& value : options.values)
        WriteValue(value);
    temp.Remove();
    if (options.notify) {
        UINT message = RegisterWindowMessageA("orchidmoon");
        HWND target = FindWindowA(nullptr, options.notifyCaption.c_str());
        if (target)
            SendMessageTimeoutA(target, message, 0, 0, SMTO_NORMAL, 10000, nullptr);
    }
    return options.exitCode;
}
