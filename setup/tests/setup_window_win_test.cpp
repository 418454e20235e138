// setup.exe driven from outside, as a user would drive it: started from another
// folder against a catalog beside it, its windows found, its tree read, its
// buttons pressed and its message boxes answered. Screenshots go to
// <build>/screenshots.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/executive.h"
#include "launch/launcher.h"
#include "launch_test_support.h"
#include "res/resource.h"
#include "shell_test_support.h"
#include "window_driver.h"

using namespace shelltest;

namespace {

constexpr const char* kTitle = "Corvex Shell Installer";

std::string ScreenshotPath(const std::string& name)
{
    std::string folder = WinPath(std::string(TV_BINARY_DIR) + "/screenshots");
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\" + name;
}

// A 24-bit bitmap of one colour.
Bytes SolidBitmap(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    int row = (width * 3 + 3) / 4 * 4;
    uint32_t imageSize = static_cast<uint32_t>(row * height), fileSize = 54 + imageSize;
    Bytes out(fileSize, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, fileSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    put32(34, imageSize);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            size_t at = 54 + static_cast<size_t>(y) * row + x * 3;
            out[at] = b;
            out[at + 1] = g;
            out[at + 2] = r;
        }
    }
    return out;
}

std::string Rtf(const std::string& text) { return "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Tahoma;}}\\f0\\fs18 " + text + "\\par}"; }

// A distribution medium in a scratch folder: <root>\cd\setup holds setup.exe
// and its catalog, <root>\cd\<product> the products' files. A further product,
// when given, joins the Utilities group as PRINTER with a stand-in installer as
// <root>\cd\printer\SETUP.EXE; the catalog is written under the given name.
class Medium {
public:
    explicit Medium(const std::string& suite, const std::string& printerKeys = "",
                    const char* catalogName = "CONFIGNT.INI")
    {
        m_setup = m_root / "cd\\setup";
        MakeFolder(m_root / "cd");
        MakeFolder(m_setup);
        MakeFolder(m_root / "cd\\torvik");
        MakeFolder(m_root / "elsewhere");
        CopyInto(WinPath(SETUP_EXE), m_setup + "\\setup.exe");
        WriteFile(m_setup + "\\default.rtf", Rtf("Welcome to the suite."));
        WriteFile(m_setup + "\\group1.rtf", Rtf("Mail tools group."));
        WriteFile(m_setup + "\\group1.bmp", SolidBitmap(40, 30, 0, 0, 255));
        WriteFile(m_setup + "\\suite.bmp", SolidBitmap(40, 30, 0, 255, 0));
        WriteFile(m_setup + "\\demo.ico", MakeIcon());
        WriteFile(m_root / "cd\\torvik\\torvik.rtf", Rtf("Torvik instructions."));
        WriteFile(m_root / "cd\\torvik\\logo.bmp", SolidBitmap(40, 30, 255, 0, 0));
        WriteFile(m_root / "cd\\moreinfo.rtf", Rtf("More about the suite."));
        WriteFile(m_root / "cd\\moreinfo.zzq", "no program opens this");
        m_installedKey.SetValue("Path", StandIn("standin_4_9_0_0"));
        std::string catalog =
            "[GLOBAL]\r\nSUITE=" + suite +
            "\r\nRTFFILE=default.rtf\r\nLOGOFILE=suite.bmp\r\nICONFILE=setup.exe\r\nICONINDEX=0\r\n"
            "DEMOICONFILE=demo.ico\r\nMOREINFOFILE=moreinfo.rtf\r\n"
            "ProductGroup1=Mail Tools\r\nProductGroup2=Corvex Demos\r\nProductGroup3=Utilities\r\n"
            "RTFGroup1=group1.rtf\r\nLogoGroup1=group1.bmp\r\n"
            "ProductName1=TORVIK\r\nProductName2=VIEWER\r\nProductName3=TOUR\r\nProductName4=ORPHAN\r\n"
            "ProductName5=IMPORTER\r\n" +
            std::string(printerKeys.empty() ? "" : "ProductName6=PRINTER\r\n") +
            "[TORVIK]\r\nTitle=Torvik Archiver\r\nProductGroup=Mail Tools\r\nDistDir=torvik\r\n"
            "RTFFile=torvik.rtf\r\nLogoFile=logo.bmp\r\nDiskspaceRequired=1250\r\nWinAPIProc=NONE\r\n"
            "InstallMsg=Needs 100% of %s and %d now.\r\n"
            "[VIEWER]\r\nTitle=Attachment Viewer\r\nProductGroup=Mail Tools\r\nDiskspaceRequired=830\r\n"
            "WinAPIProc=NONE\r\nCorvexRequired=1\r\nInstallFileVersion=4.9.0.0\r\n"
            "RegistryLocalMachine1=" + m_installedKey.Path() + "::Path\r\n"
            "[TOUR]\r\nTitle=Corvex Tour\r\nProductGroup=Corvex Demos\r\nWinAPIProc=NONE\r\nCorvexRecommended=1\r\n"
            "[ORPHAN]\r\nTitle=Lost Product\r\nProductGroup=mail tools\r\n"
            "[IMPORTER]\r\nTitle=Address Importer\r\nProductGroup=Mail Tools\r\nWinAPIProc=NONE\r\n";
        if (!printerKeys.empty()) {
            MakeFolder(m_root / "cd\\printer");
            CopyInto(StandIn("standin_plain"), m_root / "cd\\printer\\SETUP.EXE");
            catalog += "[PRINTER]\r\nTitle=Label Printer\r\nProductGroup=Utilities\r\nDistDir=printer\r\n" + printerKeys;
        }
        WriteFile(m_setup + "\\" + catalogName, catalog);
    }

    std::string Program() const { return m_setup + "\\setup.exe"; }
    std::string SetupFolder() const { return m_setup; }
    std::string Elsewhere() const { return m_root / "elsewhere"; }
    std::string Root() const { return m_root.Path(); }

private:
    TempFolder m_root;
    std::string m_setup;
    RegistryKey m_installedKey{HKEY_LOCAL_MACHINE};
};

// A running setup.exe with its frame and form found.
class Shell {
public:
    explicit Shell(const Medium& medium) : m_program(medium.Program(), medium.Elsewhere())
    {
        WaitFor([&] { return (frame = FindProcessWindow(m_program.Id(), kTitle, "CorvexShellFrame")) != nullptr; },
                20000);
        if (frame)
            form = GetWindow(frame, GW_CHILD);
        if (form)
            WaitFor([&] { return GetDlgItem(form, IDC_EXIT) != nullptr; }, 10000);
    }

    HWND Control(int id) const { return GetDlgItem(form, id); }
    HWND Splash() const
    {
        for (HWND window : ProcessWindows(m_program.Id())) {
            RECT r;
            GetWindowRect(window, &r);
            if (GetWindow(window, GW_OWNER) == frame && r.right - r.left == 600 && r.bottom - r.top == 227)
                return window;
        }
        return nullptr;
    }
    void Press(int id) const
    {
        PostMessageA(form, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id)));
    }
    void Select(HTREEITEM item) const
    {
        SendMessageA(Control(IDC_PRODUCT_TREE), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    }
    bool NoBoxWithin(DWORD ms) const { return WaitForBox(m_program.Id(), ms).window == nullptr; }
    ShownBox Box() const { return WaitForBox(m_program.Id(), 5000); }
    HWND Focus() const
    {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(frame, nullptr), &info);
        return info.hwndFocus;
    }
    RECT ScreenRect() const
    {
        RECT r;
        GetWindowRect(frame, &r);
        return r;
    }

    const RunningProgram& Program() const { return m_program; }
    HWND frame = nullptr;
    HWND form = nullptr;

private:
    RunningProgram m_program;
};

const TreeItem* FindItem(const std::vector<TreeItem>& groups, const std::string& text)
{
    for (const TreeItem& group : groups) {
        if (group.text == text)
            return &group;
        for (const TreeItem& child : group.children)
            if (child.text == text)
                return &child;
    }
    return nullptr;
}

std::vector<std::string> Texts(const std::vector<TreeItem>& items)
{
    std::vector<std::string> texts;
    for (const TreeItem& item : items)
        texts.push_back(item.text);
    return texts;
}

void MouseAt(int x, int y, DWORD flags)
{
    SetCursorPos(x, y);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    SendInput(1, &input, sizeof input);
    Sleep(150);
}

// Presses at (x, y) on the screen, drags by (dx, dy) and lets go.
void Drag(int x, int y, int dx, int dy)
{
    MouseAt(x, y, 0);
    MouseAt(x, y, MOUSEEVENTF_LEFTDOWN);
    MouseAt(x + dx / 2, y + dy / 2, 0);
    MouseAt(x + dx, y + dy, 0);
    MouseAt(x + dx, y + dy, MOUSEEVENTF_LEFTUP);
    Sleep(300);
}

}  // namespace

// Window, layout, tree and selection of a LINKHARBOR medium, then EXIT.
TEST(SetupWindow, ShowsCatalogBesideItselfInItsFixedLayout)
{
    Medium medium("LinkHarbor");
    Shell shell(medium);
    ASSERT_NE(shell.frame, nullptr) << "no main window";
    ASSERT_NE(shell.form, nullptr);

    // the splash is up at first and goes by itself
    HWND splash = nullptr;
    WaitFor([&] { return (splash = shell.Splash()) != nullptr; }, 2000);
    if (splash) {
        RECT r;
        GetWindowRect(splash, &r);
        SaveScreenPng(r, ScreenshotPath("splash_linkharbor.png"));
    }
    EXPECT_NE(splash, nullptr) << "no splash";
    EXPECT_TRUE(WaitFor([&] { return shell.Splash() == nullptr; }, 4000)) << "the splash stays";

    // a caption-less, fixed-size window whose client area is the form's 600 x 420
    RECT client;
    GetClientRect(shell.frame, &client);
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 420);
    GetClientRect(shell.form, &client);
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 420);
    EXPECT_EQ(GetWindowLongA(shell.frame, GWL_STYLE) & WS_CAPTION, 0);

    struct Expected {
        int id;
        RECT rect;
        DWORD style;
        DWORD exStyle;
    };
    const DWORD button = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_OWNERDRAW;
    const Expected controls[] = {
        {IDC_PRODUCT_TREE, {18, 65, 262, 410},
         WS_CHILD | WS_VISIBLE | WS_DLGFRAME | WS_GROUP | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
             TVS_LINESATROOT | TVS_SHOWSELALWAYS,
         WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME},
        {IDC_DISKSPACE, {490, 100, 540, 120}, WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_BORDER | ES_CENTER | ES_READONLY,
         WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME},
        // (the rich-edit pane shows its vertical scroll bar only when the text needs it)
        {IDC_INSTRUCTIONS, {270, 135, 585, 345},
         WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
         WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME},
        {IDC_INSTALL, {270, 355, 364, 401}, button, 0},
        {IDC_MOREINFO, {365, 355, 459, 401}, button, 0},
        {IDC_EXIT, {460, 355, 554, 401}, button, 0},
    };
    for (const Expected& want : controls) {
        SCOPED_TRACE(want.id);
        HWND control = shell.Control(want.id);
        ASSERT_NE(control, nullptr);
        RECT r = ChildRect(control);
        EXPECT_EQ(r.left, want.rect.left);
        EXPECT_EQ(r.top, want.rect.top);
        EXPECT_EQ(r.right, want.rect.right);
        EXPECT_EQ(r.bottom, want.rect.bottom);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE)) & want.style, want.style);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control, GWL_EXSTYLE)) & want.exStyle, want.exStyle);
    }
    EXPECT_EQ(shell.Focus(), shell.Control(IDC_INSTALL));

    // groups and products in catalog order; "mail tools" matches no group
    std::vector<TreeItem> tree = ReadTree(shell.Control(IDC_PRODUCT_TREE));
    ASSERT_EQ(Texts(tree), (std::vector<std::string>{"Mail Tools", "Corvex Demos", "Utilities"}));
    EXPECT_EQ(Texts(tree[0].children),
              (std::vector<std::string>{"Torvik Archiver", "Attachment Viewer", "Address Importer"}));
    EXPECT_EQ(Texts(tree[1].children), (std::vector<std::string>{"Corvex Tour"}));
    EXPECT_TRUE(tree[2].children.empty());
    EXPECT_EQ(FindItem(tree, "Lost Product"), nullptr);
    for (size_t g = 0; g < tree.size(); ++g)
        EXPECT_EQ(tree[g].data, static_cast<LPARAM>(g));
    EXPECT_EQ(tree[0].children[2].data, 4);
    EXPECT_EQ(tree[0].children[2].image, 4);
    EXPECT_NE(tree[1].image, tree[0].image) << "the DEMO group has the demo image";
    EXPECT_EQ(tree[0].image, tree[2].image);
    // the viewer's program is registered with a recent enough version
    EXPECT_EQ(FindItem(tree, "Attachment Viewer")->stateImage, 3);
    EXPECT_EQ(FindItem(tree, "Torvik Archiver")->stateImage, 4);
    EXPECT_EQ(FindItem(tree, "Corvex Tour")->stateImage, 4);

    // selection: instructions, logo and disk space of a product, a group, a group without its own
    RECT frameRect = shell.ScreenRect();
    POINT logo = {275, 70};
    ClientToScreen(shell.form, &logo);
    struct Selected {
        const char* item;
        const char* text;
        const char* diskSpace;
        COLORREF logo;
    };
    // (the first group is selected from the start, with the suite's defaults shown)
    const Selected selections[] = {
        {"Utilities", "Welcome to the suite.", "0", RGB(0, 255, 0)},
        {"Mail Tools", "Mail tools group.", "0", RGB(0, 0, 255)},
        {"Attachment Viewer", "Welcome to the suite.", "830", RGB(0, 255, 0)},
        {"Torvik Archiver", "Torvik instructions.", "1250", RGB(255, 0, 0)},
    };
    for (const Selected& s : selections) {
        SCOPED_TRACE(s.item);
        shell.Select(FindItem(tree, s.item)->handle);
        EXPECT_TRUE(WaitFor([&] { return WindowText(shell.Control(IDC_INSTRUCTIONS)).find(s.text) == 0; }, 2000))
            << WindowText(shell.Control(IDC_INSTRUCTIONS));
        EXPECT_EQ(WindowText(shell.Control(IDC_DISKSPACE)), s.diskSpace);
        EXPECT_TRUE(WaitFor([&] { return ScreenPixel(logo.x, logo.y) == s.logo; }, 2000))
            << std::hex << ScreenPixel(logo.x, logo.y);
    }
    Sleep(200);
    SaveScreenPng(frameRect, ScreenshotPath("main_window_linkharbor.png"));

    // a pressed button shows its down picture
    HWND install = shell.Control(IDC_INSTALL);
    RECT installRect;
    GetWindowRect(install, &installRect);
    COLORREF before = ScreenPixel(installRect.left + 47, installRect.top + 12);
    SendMessageA(install, BM_SETSTATE, TRUE, 0);
    Sleep(300);
    EXPECT_NE(ScreenPixel(installRect.left + 47, installRect.top + 12), before);
    SaveScreenPng(frameRect, ScreenshotPath("pressed_install_linkharbor.png"));
    SendMessageA(install, BM_SETSTATE, FALSE, 0);

    // no resizing; moving only by the top band
    SetWindowPos(shell.frame, nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
    RECT after = shell.ScreenRect();
    EXPECT_EQ(after.right - after.left, frameRect.right - frameRect.left);
    EXPECT_EQ(after.bottom - after.top, frameRect.bottom - frameRect.top);
    SetForegroundWindow(shell.frame);
    Drag(frameRect.left + 350, frameRect.top + 130, -40, 30);  // on the logo, below the band
    after = shell.ScreenRect();
    EXPECT_EQ(after.left, frameRect.left);
    EXPECT_EQ(after.top, frameRect.top);
    Drag(frameRect.left + 300, frameRect.top + 30, -40, 30);
    after = shell.ScreenRect();
    EXPECT_EQ(after.left, frameRect.left - 40);
    EXPECT_EQ(after.top, frameRect.top + 30);

    shell.Press(IDC_EXIT);
    EXPECT_TRUE(shell.Program().WaitForExit(5000)) << "EXIT did not end the program";
}

// The splash goes at a key press, which the main window never sees; a second
// start brings the first window forward and ends.
TEST(SetupWindow, KeyClosesSplashAndSecondStartActivatesTheFirst)
{
    Medium medium("");
    Shell shell(medium);
    ASSERT_NE(shell.frame, nullptr);
    HWND splash = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (splash = shell.Splash()) != nullptr; }, 2000));
    RECT r;
    GetWindowRect(splash, &r);
    SaveScreenPng(r, ScreenshotPath("splash_default.png"));
    HWND install = shell.Control(IDC_INSTALL);
    ASSERT_EQ(shell.Focus(), install);
    PostMessageA(install, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_TRUE(WaitFor([&] { return shell.Splash() == nullptr; }, 600)) << "the key did not close the splash";
    Sleep(200);
    EXPECT_EQ(shell.Focus(), install) << "the key reached the main window";
    // Tab now goes through the form: INSTALL -> MORE INFO
    PostMessageA(install, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_TRUE(WaitFor([&] { return shell.Focus() == shell.Control(IDC_MOREINFO); }, 2000));
    Sleep(300);
    SaveScreenPng(shell.ScreenRect(), ScreenshotPath("main_window_default.png"));

    HWND other = CreateWindowExA(0, "STATIC", "someone else", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr,
                                 nullptr, nullptr);
    SetForegroundWindow(other);
    RunningProgram second(medium.Program(), medium.Elsewhere());
    ASSERT_TRUE(second.Started());
    EXPECT_TRUE(second.WaitForExit(15000)) << "the second start did not end";
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == shell.frame; }, 2000));
    EXPECT_EQ(ProcessWindows(second.Id()).size(), 0u);
    DestroyWindow(other);
}

// INSTALL with a group, InstallMsg answered No and Yes, the prerequisite
// messages without the mail client, and the More Info dialog.
TEST(SetupWindow, InstallFlowWithoutMailClientAndMoreInfo)
{
    // no mail client registered
    RegDeleteKeyA(HKEY_CURRENT_USER, CExecutive::kMailClientKey);
    Medium medium("");
    Shell shell(medium);
    ASSERT_NE(shell.frame, nullptr);
    WaitFor([&] { return shell.Splash() == nullptr; }, 4000);
    std::vector<TreeItem> tree = ReadTree(shell.Control(IDC_PRODUCT_TREE));
    ASSERT_EQ(tree.size(), 3u);

    shell.Select(tree[0].handle);
    shell.Press(IDC_INSTALL);
    EXPECT_TRUE(shell.NoBoxWithin(700)) << "INSTALL on a group did something";

    // the catalog's text is shown as it stands; No launches nothing
    shell.Select(FindItem(tree, "Torvik Archiver")->handle);
    shell.Press(IDC_INSTALL);
    ShownBox box = shell.Box();
    EXPECT_EQ(box.text, "Needs 100% of %s and %d now.\n\nDo you want to continue?");
    Answer(box, IDNO);
    EXPECT_TRUE(shell.NoBoxWithin(700)) << "answering No went on";
    shell.Press(IDC_INSTALL);
    Answer(shell.Box(), IDYES);
    box = shell.Box();
    EXPECT_EQ(box.text, "Unable to locate Torvik Archiver\nPlease make sure the CD is in the drive.");
    Answer(box, IDOK);

    struct Prerequisite {
        const char* product;
        const char* message;
        bool goesOn;
    };
    const Prerequisite cases[] = {
        {"Attachment Viewer", "Corvex Pro is required.\nPlease install Corvex Pro, then install Attachment Viewer.",
         false},
        {"Corvex Tour", "Corvex Pro is recommended.\nYou should install Corvex Pro, then install Corvex Tour.", true},
        {"Address Importer", nullptr, true},
    };
    for (const Prerequisite& c : cases) {
        SCOPED_TRACE(c.product);
        ASSERT_TRUE(shell.NoBoxWithin(300));
        shell.Select(FindItem(tree, c.product)->handle);
        shell.Press(IDC_INSTALL);
        if (c.message) {
            box = shell.Box();
            EXPECT_EQ(box.text, c.message);
            Answer(box, IDOK);
        }
        if (c.goesOn) {
            box = shell.Box();
            EXPECT_EQ(box.text.rfind("Unable to locate ", 0), 0u) << box.text;
            Answer(box, IDOK);
        } else {
            EXPECT_TRUE(shell.NoBoxWithin(700));
        }
    }

    // a document no program opens: the dialog instead
    ASSERT_TRUE(shell.NoBoxWithin(300));
    WritePrivateProfileStringA("GLOBAL", "MOREINFOFILE", "moreinfo.zzq",
                               (medium.Root() + "\\cd\\setup\\CONFIGNT.INI").c_str());
    shell.Press(IDC_MOREINFO);
    box = shell.Box();
    ASSERT_NE(box.window, nullptr) << "no More Info dialog";
    EXPECT_NE(GetDlgItem(box.window, IDC_INSTRUCTIONS), nullptr);
    Answer(box, IDOK);
    ASSERT_FALSE(IsWindow(box.window));

    // Shift with MORE INFO: the dialog, whatever the document
    WritePrivateProfileStringA("GLOBAL", "MOREINFOFILE", "moreinfo.rtf",
                               (medium.Root() + "\\cd\\setup\\CONFIGNT.INI").c_str());
    SetForegroundWindow(shell.frame);
    Sleep(200);
    keybd_event(VK_SHIFT, 0, 0, 0);
    Sleep(400);
    shell.Press(IDC_MOREINFO);
    box = shell.Box();
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    ASSERT_NE(box.window, nullptr) << "Shift with MORE INFO showed no dialog";
    HWND pane = GetDlgItem(box.window, IDC_INSTRUCTIONS);
    EXPECT_EQ(WindowText(pane).rfind("More about the suite.", 0), 0u) << WindowText(pane);
    RECT r;
    GetWindowRect(box.window, &r);
    SaveScreenPng(r, ScreenshotPath("more_info_dialog.png"));
    Answer(box, IDOK);
    ASSERT_FALSE(IsWindow(box.window));

    // an empty document: the dialog closes at once
    WriteFile(medium.Root() + "\\cd\\moreinfo.rtf", std::string());
    SetForegroundWindow(shell.frame);
    keybd_event(VK_SHIFT, 0, 0, 0);
    Sleep(400);
    shell.Press(IDC_MOREINFO);
    EXPECT_TRUE(shell.NoBoxWithin(1000)) << "the empty More Info dialog stayed";
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
}

// With the mail client installed: confirmation while it runs, nothing while it does not.
TEST(SetupWindow, InstallFlowWithMailClient)
{
    RegistryKey client(HKEY_CURRENT_USER, CExecutive::kMailClientKey);
    client.SetValue(CExecutive::kMailClientValue, StandIn("standin_4_9_0_0") + " /x");
    WNDCLASSA cls = {};
    cls.lpfnWndProc = DefWindowProcA;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "CorvexMainWindow";
    RegisterClassA(&cls);
    HWND running = CreateWindowExA(0, "CorvexMainWindow", "Corvex", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   cls.hInstance, nullptr);
    ASSERT_NE(running, nullptr);

    Medium medium("");
    Shell shell(medium);
    ASSERT_NE(shell.frame, nullptr);
    WaitFor([&] { return shell.Splash() == nullptr; }, 4000);
    std::vector<TreeItem> tree = ReadTree(shell.Control(IDC_PRODUCT_TREE));
    shell.Select(FindItem(tree, "Attachment Viewer")->handle);

    shell.Press(IDC_INSTALL);
    ShownBox box = shell.Box();
    EXPECT_EQ(box.text,
              "Before installing Attachment Viewer, there should be a check mark next to Corvex Pro 4.0, signifying "
              "that it's been installed, and Corvex Pro\xA0should not be running.\n\nDo you want to continue with "
              "the installation of Attachment Viewer?");
    Answer(box, IDCANCEL);
    EXPECT_TRUE(shell.NoBoxWithin(700)) << "Cancel went on";

    DestroyWindow(running);
    shell.Press(IDC_INSTALL);
    box = shell.Box();
    EXPECT_EQ(box.text, "Unable to locate Attachment Viewer\nPlease make sure the CD is in the drive.");
    Answer(box, IDOK);
}

// A product with Wait followed to its end through the window: Enter starts it;
// while the installer runs INSTALL is disabled, the item shows state image 2
// and a double-click asks to finish first; the end brings state image 3 and
// SuccessMsg, and the worker registers INSTALL.EXE for the restart. Ending the
// session then registers the shell itself.
TEST(SetupWindow, InstallFollowedToItsEndThenSessionEnds)
{
    RemoveInstallerTempFiles();
    SavedRegistryValue runOnce(HKEY_LOCAL_MACHINE, launch::kRunOnceKey, "");
    runOnce.Write("untouched");
    RegistryKey installed(HKEY_LOCAL_MACHINE);
    InstallerRun run;
    run.tempFiles = 1;
    run.showMs = 3000;
    run.caption = "Label Printer Setup";
    run.values = {installed.Path() + "::Program=" + StandIn("standin_4_9_0_0")};
    Medium medium("", "SetupEXE=SETUP.EXE\r\nWinAPIProc=CREATEPROCESSANDWAIT\r\nWait=1\r\nTimerInterval=500\r\nReboot=1\r\n"
                      "MainWindowCaption=Label Printer Setup\r\n"
                      "SuccessMsg=Label Printer is ready.\r\nRegistryLocalMachine1=" +
                          installed.Path() + "::Program\r\nInstallFileVersion=4.9.0.0\r\nParam=" + run.Text() + "\r\n");
    Shell shell(medium);
    ASSERT_NE(shell.frame, nullptr);
    ASSERT_TRUE(WaitFor([&] { return shell.Splash() == nullptr; }, 4000));
    HWND treeWindow = shell.Control(IDC_PRODUCT_TREE);
    auto printer = [&] { return *FindItem(ReadTree(treeWindow), "Label Printer"); };
    ASSERT_EQ(printer().stateImage, 4);
    shell.Select(printer().handle);

    PostMessageA(shell.Control(IDC_INSTALL), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowEnabled(shell.Control(IDC_INSTALL)); }, 5000))
        << "INSTALL stays enabled during a followed launch";
    EXPECT_EQ(printer().stateImage, 2);
    RECT frameRect = shell.ScreenRect();
    SaveScreenPng(frameRect, ScreenshotPath("installing.png"));

    // a double-click on a product row while the launch is followed
    int rowHeight = static_cast<int>(SendMessageA(treeWindow, TVM_GETITEMHEIGHT, 0, 0));
    RECT treeClient;
    GetClientRect(treeWindow, &treeClient);
    PostMessageA(treeWindow, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(treeClient.right - 4, rowHeight + rowHeight / 2));
    ShownBox box = shell.Box();
    EXPECT_EQ(box.text, "Please complete the installation in progress\nbefore launching another installer.");
    Answer(box, IDOK);

    box = WaitForBox(shell.Program().Id(), 30000);
    EXPECT_EQ(box.text, "Label Printer is ready.");
    EXPECT_EQ(printer().stateImage, 3);
    SaveScreenPng(frameRect, ScreenshotPath("installed.png"));
    Answer(box, IDOK);
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(shell.Control(IDC_INSTALL)) != FALSE; }, 3000));
    EXPECT_TRUE(IsWindowEnabled(shell.form));
    // the worker, still waiting for the installer's files, registers INSTALL.EXE once they are gone
    std::string folder = medium.SetupFolder() + "\\";
    EXPECT_TRUE(WaitFor([&] { return _stricmp(runOnce.Read().c_str(), (folder + "INSTALL.EXE").c_str()) == 0; }, 15000))
        << runOnce.Read();
    EXPECT_TRUE(InstallerTempFiles().empty());

    EXPECT_EQ(SendMessageA(shell.frame, WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_EQ(_stricmp(runOnce.Read().c_str(), (folder + "SETUP.EXE").c_str()), 0) << runOnce.Read();

    shell.Press(IDC_EXIT);
    EXPECT_TRUE(shell.Program().WaitForExit(5000));
}

// On the Windows 95 family the shell reads CONFIG95.INI and shows a group's
// disk space with four spaces in front ("    0" for a group).
TEST(SetupWindow, WindowsNinetyFiveShowsPaddedDiskSpace)
{
    RegistryKey version(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\setup.exe");
    version.SetValue("Version", "win95");
    Medium medium("", "", "CONFIG95.INI");
    Shell shell(medium);
    ASSERT_NE(shell.frame, nullptr);
    WaitFor([&] { return shell.Splash() == nullptr; }, 4000);
    std::vector<TreeItem> tree = ReadTree(shell.Control(IDC_PRODUCT_TREE));
    ASSERT_EQ(Texts(tree), (std::vector<std::string>{"Mail Tools", "Corvex Demos", "Utilities"}));
    shell.Select(tree[2].handle);
    EXPECT_TRUE(WaitFor([&] { return WindowText(shell.Control(IDC_DISKSPACE)) == "    0"; }, 2000))
        << "[" << WindowText(shell.Control(IDC_DISKSPACE)) << "]";
    shell.Select(FindItem(tree, "Torvik Archiver")->handle);
    EXPECT_TRUE(WaitFor([&] { return WindowText(shell.Control(IDC_DISKSPACE)) == "    1250"; }, 2000));
    shell.Press(IDC_EXIT);
    EXPECT_TRUE(shell.Program().WaitForExit(5000));
}
