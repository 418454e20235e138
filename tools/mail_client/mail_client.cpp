// Corvex stand-in mail client: a compose window that loads the plug-ins of its
// "PlugIns" folder, offers their attacher commands and tools in its menus and
// lists the attachments it receives.
//
// Command line (run in order once the window is up, for tests and demos):
//   --attach N     run attacher command N (1-based, menu order)
//   --tool N       run special tool N
//   --pause MS     wait before the next step
//   --report FILE  append a line per event to FILE
//   --plugins DIR  load plug-ins from DIR instead of the PlugIns folder
//   --exit         close the window after the steps
// Other programs may post the registered message "CorvexMailScript" to the
// window: wParam 1 runs attacher lParam, 2 runs tool lParam, 3 closes.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "plugin_host.h"

namespace corvex {

namespace {

constexpr char kWindowClass[] = "CorvexMainWindow";
constexpr char kTitle[] = "Corvex - New Message";
// Private message the window posts to itself to run the next queued step.
constexpr UINT kStepMessage = WM_APP + 1;
constexpr UINT_PTR kPauseTimer = 1;
// Menu command ids: attacher i gets kAttachBase + i and tool i gets kToolBase + i; WM_COMMAND
// accepts 100 ids from each base, so commands past the hundredth are unreachable from the menus.
constexpr int kAttachBase = 1000;
constexpr int kToolBase = 2000;
constexpr int kExit = 100;
constexpr int kAbout = 101;

// Ids count up from 10; all five labels share idLabel, so they cannot be told apart by id and are
// kept in m_labels instead.
enum ControlId { idTo = 10, idSubject, idBody, idAttachments, idLog, idStatus, idLabel };

struct Step {
    // value is a 1-based command number for Attach and Tool, milliseconds for Pause, and unused
    // for Exit.
    enum Kind { Attach, Tool, Pause, Exit } kind;
    int value;
};

std::string programFolder()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    // Cuts at the last backslash, so "C:\App\mail.exe" gives "C:\App".
    return p.substr(0, p.find_last_of('\\'));
}

std::string sizeText(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return "?";
    // Joins the two 32-bit halves so files of 4 GB and more report their full size.
    unsigned long long bytes = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    char text[32];
    // Under 10240 bytes the exact count is shown; above that KB rounded up, so 10240 gives "10 KB"
    // and 10241 gives "11 KB".
    if (bytes < 10240)
        std::snprintf(text, sizeof text, "%llu bytes", bytes);
    else
        std::snprintf(text, sizeof text, "%llu KB", (bytes + 1023) / 1024);
    return text;
}

// Owns the compose window, the plug-in host and the queue of scripted steps; the window procedure
// reaches it through the window's user data.
class MainWindow {
public:
    MainWindow(std::deque<Step> steps, std::string report, std::string pluginFolder)
        : m_steps(std::move(steps)), m_report(std::move(report)), m_pluginFolder(std::move(pluginFolder)),
          m_host([this](const std::string& line) { log(line); })
    {
    }

    bool create(HINSTANCE instance, int show);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void onCreate();
    void layout(int width, int height);
    void buildMenus();
    void runAttacher(size_t n);
    void runTool(size_t n);
    void nextStep();
    void close();
    void log(const std::string& line);
    void report(const std::string& line);
    HWND child(const char* cls, const char* text, DWORD style, int id, DWORD exStyle = 0);

    std::deque<Step> m_steps;
    std::string m_report;
    std::string m_pluginFolder;
    PluginHost m_host;
    HWND m_window = nullptr;
    HINSTANCE m_instance = nullptr;
    HFONT m_font = nullptr;
    HFONT m_bold = nullptr;
    HIMAGELIST m_images = nullptr;
    std::vector<HWND> m_labels;
    UINT m_scriptMessage = 0;
    bool m_closing = false;
};

bool MainWindow::create(HINSTANCE instance, int show)
{
    m_instance = instance;
    // Registered before the window exists so onMessage can already match the script message once
    // messages flow.
    m_scriptMessage = RegisterWindowMessageA("CorvexMailScript");
    WNDCLASSEXA cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = windowProc;
    cls.hInstance = instance;
    cls.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = kWindowClass;
    if (!RegisterClassExA(&cls))
        return false;
    // this travels as the create parameter; windowProc stores it on WM_NCCREATE, before WM_CREATE
    // runs onCreate.
    m_window = CreateWindowExA(0, kWindowClass, kTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 30, 780, 580,
                               nullptr, nullptr, instance, this);
    if (!m_window)
        return false;
    ShowWindow(m_window, show);
    UpdateWindow(m_window);
    // Posted, so the first step runs only once WinMain's message loop is pumping and the window
    // has painted.
    PostMessageA(m_window, kStepMessage, 0, 0);
    return true;
}

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // Until this message the user data is zero, so earlier messages go to DefWindowProcA
        // below.
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return self ? self->onMessage(message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
}

HWND MainWindow::child(const char* cls, const char* text, DWORD style, int id, DWORD exStyle)
{
    // Every child starts at 10 by 10 in the corner; layout gives it its place on WM_SIZE.
    HWND h = CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, m_window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), m_instance, nullptr);
    // Uses m_font, so onCreate must create the fonts before any child.
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    return h;
}

void MainWindow::onCreate()
{
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // Both fonts come from the system's message font, the bold one only changing the weight.
    m_font = CreateFontIndirectA(&metrics.lfMessageFont);
    LOGFONTA bold = metrics.lfMessageFont;
    bold.lfWeight = FW_BOLD;
    m_bold = CreateFontIndirectA(&bold);

    // The order fixes m_labels' indices used by layout: 0 To, 1 Subject, 2 Message, 3 Attachments,
    // 4 activity.
    for (const char* label : {"To:", "Subject:", "Message:", "Attachments:", "Plug-in activity:"}) {
        HWND h = child(WC_STATICA, label, SS_LEFT, idLabel);
        SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(m_bold), FALSE);
        m_labels.push_back(h);
    }
    child(WC_EDITA, "team@corvex.example", ES_AUTOHSCROLL | WS_TABSTOP, idTo, WS_EX_CLIENTEDGE);
    child(WC_EDITA, "Files for the review", ES_AUTOHSCROLL | WS_TABSTOP, idSubject, WS_EX_CLIENTEDGE);
    child(WC_EDITA,
          "Hello,\r\n\r\nthe files for Thursday's review are attached as one archive.\r\n\r\nRegards,\r\nKim",
          ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP, idBody, WS_EX_CLIENTEDGE);

    HWND list = child(WC_LISTVIEWA, "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP, idAttachments,
                      WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // Grows by 4; runAttacher adds an icon on each run that has one, even for a command run
    // before.
    m_images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 4);
    ListView_SetImageList(list, m_images, LVSIL_SMALL);
    const char* headings[] = {"Name", "Size", "Folder"};
    const int widths[] = {220, 90, 400};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<char*>(headings[i]);
        column.cx = widths[i];
        ListView_InsertColumn(list, i, &column);
    }
    child(WC_LISTBOXA, "", LBS_NOINTEGRALHEIGHT | LBS_NOSEL | WS_VSCROLL, idLog, WS_EX_CLIENTEDGE);
    child(STATUSCLASSNAMEA, "", SBARS_SIZEGRIP, idStatus);

    // The activity list already exists here, so lines the plug-ins log while loading are shown.
    m_host.loadFolder(m_pluginFolder);
    for (const LoadedPlugin& plugin : m_host.plugins())
        report("plugin " + plugin.file + " version " + std::to_string(plugin.version) + " id " +
               std::to_string(plugin.pluginId) + " description " + plugin.description);
    // Numbered from 1, matching the numbers --attach, --tool and the script message take.
    for (size_t i = 0; i < m_host.attachers().size(); ++i)
        report("attacher " + std::to_string(i + 1) + " " + m_host.attachers()[i].text);
    for (size_t i = 0; i < m_host.tools().size(); ++i)
        report("tool " + std::to_string(i + 1) + " " + m_host.tools()[i].text);
    // Built after loading, so the menus list the commands just found.
    buildMenus();
    std::string status = std::to_string(m_host.plugins().size()) + " plug-in(s) loaded from " + m_pluginFolder;
    SendDlgItemMessageA(m_window, idStatus, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(status.c_str()));
}

void MainWindow::buildMenus()
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, kExit, "E&xit");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");

    HMENU attach = CreatePopupMenu();
    for (size_t i = 0; i < m_host.attachers().size(); ++i) {
        const PluginCommand& command = m_host.attachers()[i];
        // The id is kAttachBase plus the 0-based index, which WM_COMMAND subtracts again.
        AppendMenuA(attach, MF_STRING, kAttachBase + i, command.text.c_str());
        MENUITEMINFOA item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_BITMAP | MIIM_DATA;
        // HBMMENU_CALLBACK with the icon handle in the item data makes the menu ask for
        // WM_MEASUREITEM and WM_DRAWITEM, where the icon is drawn.
        item.hbmpItem = HBMMENU_CALLBACK;
        item.dwItemData = reinterpret_cast<ULONG_PTR>(command.icon);
        SetMenuItemInfoA(attach, kAttachBase + i, FALSE, &item);
    }
    if (m_host.attachers().empty())
        AppendMenuA(attach, MF_STRING | MF_GRAYED, 0, "(no attacher plug-ins)");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(attach), "&Attach");

    HMENU tools = CreatePopupMenu();
    for (size_t i = 0; i < m_host.tools().size(); ++i)
        AppendMenuA(tools, MF_STRING, kToolBase + i, m_host.tools()[i].text.c_str());
    if (m_host.tools().empty())
        AppendMenuA(tools, MF_STRING | MF_GRAYED, 0, "(no tools)");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), "&Tools");

    HMENU help = CreatePopupMenu();
    AppendMenuA(help, MF_STRING, kAbout, "&About Corvex...");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
    SetMenu(m_window, bar);
}

void MainWindow::layout(int width, int height)
{
    HWND status = GetDlgItem(m_window, idStatus);
    // A status bar places and sizes itself on WM_SIZE; its height is then taken off the room left
    // for the rest.
    SendMessageA(status, WM_SIZE, 0, 0);
    RECT sr;
    GetWindowRect(status, &sr);
    height -= sr.bottom - sr.top;
    const int margin = 10, labelW = 70, row = 22;
    int y = margin;
    MoveWindow(m_labels[0], margin, y + 3, labelW, 18, TRUE);
    MoveWindow(GetDlgItem(m_window, idTo), margin + labelW, y, width - 2 * margin - labelW, row, TRUE);
    y += row + 6;
    MoveWindow(m_labels[1], margin, y + 3, labelW, 18, TRUE);
    MoveWindow(GetDlgItem(m_window, idSubject), margin + labelW, y, width - 2 * margin - labelW, row, TRUE);
    y += row + 10;
    int rest = height - y - margin;
    // Body and attachments get 35% each of what is left below the subject, the log the rest minus
    // three 20-pixel label rows: with 500 pixels, y is 70, rest 420, body and attachments 147, log
    // 66, ending at 490 plus the margin.
    int body = rest * 35 / 100, attachments = rest * 35 / 100, logH = rest - body - attachments - 3 * 20;
    MoveWindow(m_labels[2], margin, y, 200, 18, TRUE);
    y += 20;
    MoveWindow(GetDlgItem(m_window, idBody), margin, y, width - 2 * margin, body, TRUE);
    y += body;
    MoveWindow(m_labels[3], margin, y + 2, 200, 18, TRUE);
    y += 20;
    MoveWindow(GetDlgItem(m_window, idAttachments), margin, y, width - 2 * margin, attachments, TRUE);
    y += attachments;
    MoveWindow(m_labels[4], margin, y + 2, 200, 18, TRUE);
    y += 20;
    MoveWindow(GetDlgItem(m_window, idLog), margin, y, width - 2 * margin, logH, TRUE);
}

void MainWindow::runAttacher(size_t n)
{
    // An index past the list is reported as result 3 with no plug-in call; --attach 0 arrives as
    // the largest size_t and n + 1 wraps back to 0 in the report.
    if (n >= m_host.attachers().size()) {
        report("attach " + std::to_string(n + 1) + " result 3 count 0");
        return;
    }
    const PluginCommand& command = m_host.attachers()[n];
    log("Running \"" + command.text + "\"...");
    std::vector<std::string> received;
    int32_t result = m_host.runAttacher(n, received);
    report("attach " + std::to_string(n + 1) + " result " + std::to_string(result) + " count " +
           std::to_string(received.size()));
    HWND list = GetDlgItem(m_window, idAttachments);
    // One image per run, shared by all rows this run adds; -1 leaves the rows without an icon.
    int image = command.icon ? ImageList_AddIcon(m_images, command.icon) : -1;
    for (const std::string& path : received) {
        report("attachment " + path);
        log("Attached " + path);
        size_t cut = path.find_last_of('\\');
        // A path with no backslash is all name and no folder.
        std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
        std::string folder = cut == std::string::npos ? "" : path.substr(0, cut);
        std::string size = sizeText(path);
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        // Inserting at the current count appends, keeping arrival order.
        item.iItem = ListView_GetItemCount(list);
        item.pszText = const_cast<char*>(name.c_str());
        item.iImage = image;
        int at = ListView_InsertItem(list, &item);
        ListView_SetItemText(list, at, 1, const_cast<char*>(size.c_str()));
        ListView_SetItemText(list, at, 2, const_cast<char*>(folder.c_str()));
    }
    if (received.empty())
        log("\"" + command.text + "\" attached nothing (result " + std::to_string(result) + ")");
}

void MainWindow::runTool(size_t n)
{
    // Same out-of-range report as runAttacher, with no plug-in call.
    if (n >= m_host.tools().size()) {
        report("tool-run " + std::to_string(n + 1) + " result 3");
        return;
    }
    log("Running \"" + m_host.tools()[n].text + "\"...");
    int32_t result = m_host.runTool(n);
    report("tool-run " + std::to_string(n + 1) + " result " + std::to_string(result));
    log("\"" + m_host.tools()[n].text + "\" finished (result " + std::to_string(result) + ")");
}

void MainWindow::nextStep()
{
    // m_closing stops steps queued after a close from any source.
    if (m_steps.empty() || m_closing)
        return;
    Step step = m_steps.front();
    m_steps.pop_front();
    switch (step.kind) {
    case Step::Attach:
        runAttacher(static_cast<size_t>(step.value - 1));
        break;
    case Step::Tool:
        runTool(static_cast<size_t>(step.value - 1));
        break;
    case Step::Pause:
        // Returns without posting; the WM_TIMER handler posts the next step when the pause ends.
        SetTimer(m_window, kPauseTimer, static_cast<UINT>(step.value), nullptr);
        return;
    case Step::Exit:
        // Steps queued after Exit never run.
        close();
        return;
    }
    // Posted rather than looped, so painting and other messages are handled between steps.
    PostMessageA(m_window, kStepMessage, 0, 0);
}

void MainWindow::close()
{
    // Guards against a second run through WM_CLOSE, the Exit menu, an Exit step or the script
    // message.
    if (m_closing)
        return;
    m_closing = true;
    // The host finishes before "finished" is reported and before the window and its lists go away.
    m_host.finish();
    report("finished");
    DestroyWindow(m_window);
}

void MainWindow::log(const std::string& line)
{
    HWND list = m_window ? GetDlgItem(m_window, idLog) : nullptr;
    if (!list)
        return;
    int at = static_cast<int>(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())));
    // Scrolls so the newest line is visible.
    SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(at), 0);
}

void MainWindow::report(const std::string& line)
{
    if (m_report.empty())
        return;
    // Opened in append mode and closed per line, so each line is on disk as soon as it is written;
    // an empty path turns reporting off.
    if (FILE* f = std::fopen(m_report.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

LRESULT MainWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The registered id is only known at run time, so it is tested before the switch; the nonzero
    // test keeps WM_NULL from matching if registration failed.
    if (message == m_scriptMessage && m_scriptMessage) {
        if (wParam == 1)
            runAttacher(static_cast<size_t>(lParam - 1));
        else if (wParam == 2)
            runTool(static_cast<size_t>(lParam - 1));
        else if (wParam == 3)
            close();
        return 0;
    }
    switch (message) {
    case WM_CREATE:
        onCreate();
        return 0;
    case WM_SIZE:
        layout(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case kStepMessage:
        nextStep();
        return 0;
    case WM_TIMER:
        if (wParam == kPauseTimer) {
            // Killed first, so each pause fires once.
            KillTimer(m_window, kPauseTimer);
            PostMessageA(m_window, kStepMessage, 0, 0);
        }
        return 0;
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item->CtlType == ODT_MENU) {
            // Menu items drawn by callback are measured as 16 by 16, the icon size drawn below.
            item->itemWidth = 16;
            item->itemHeight = 16;
            return TRUE;
        }
        break;
    }
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType == ODT_MENU && item->itemData) {
            // The icon is centred vertically in the item; items without an icon fall through to
            // DefWindowProcA.
            DrawIconEx(item->hDC, item->rcItem.left + 2, item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - 16) / 2,
                       reinterpret_cast<HICON>(item->itemData), 16, 16, 0, nullptr, DI_NORMAL);
            return TRUE;
        }
        break;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id >= kAttachBase && id < kAttachBase + 100)
            runAttacher(static_cast<size_t>(id - kAttachBase));
        else if (id >= kToolBase && id < kToolBase + 100)
            runTool(static_cast<size_t>(id - kToolBase));
        else if (id == kExit)
            close();
        else if (id == kAbout)
            MessageBoxA(m_window,
                        "Corvex stand-in mail client\n\nLoads the plug-ins of its PlugIns folder through the CMSAPI "
                        "entry points, so that attacher commands and tools can be tried.",
                        "About Corvex", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    case WM_CLOSE:
        // Routed through close so the plug-ins finish before the window is destroyed.
        close();
        return 0;
    case WM_DESTROY:
        if (m_images)
            ImageList_Destroy(m_images);
        DeleteObject(m_font);
        DeleteObject(m_bold);
        // Ends WinMain's message loop.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(m_window, message, wParam, lParam);
}

}  // namespace

}  // namespace corvex

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    using corvex::Step;
    // Registers the list view and status bar classes the window's children use.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    std::deque<Step> steps;
    std::string report;
    std::string plugins = corvex::programFolder() + "\\PlugIns";
    for (int i = 1; i < __argc; ++i) {
        std::string arg = __argv[i];
        bool hasValue = i + 1 < __argc;
        // An option needing a value is ignored when it comes last, and atoi turns a non-number
        // into 0; repeated --report or --plugins keep the last value.
        if (arg == "--attach" && hasValue)
            steps.push_back({Step::Attach, std::atoi(__argv[++i])});
        else if (arg == "--tool" && hasValue)
            steps.push_back({Step::Tool, std::atoi(__argv[++i])});
        else if (arg == "--pause" && hasValue)
            steps.push_back({Step::Pause, std::atoi(__argv[++i])});
        else if (arg == "--report" && hasValue)
            report = __argv[++i];
        else if (arg == "--plugins" && hasValue)
            plugins = __argv[++i];
        else if (arg == "--exit")
            steps.push_back({Step::Exit, 0});
    }
    // Kept alive on the heap through the message loop, because the window procedure holds a raw
    // pointer to it.
    auto window = std::make_unique<corvex::MainWindow>(std::move(steps), report, plugins);
    if (!window->create(instance, show))
        return 1;
    MSG msg;
    // Stops on WM_QUIT and also on GetMessageA's -1 error.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
