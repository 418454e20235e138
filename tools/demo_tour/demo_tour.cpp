// The guided tour of the suite, run by scripts/run-main.sh on a display without
// a person: the installer shell from the medium (main window, a product chosen,
// installations followed to their end, the plug-in copied into the mail client),
// then the mail client attaching files through the plug-in and unpacking the
// archive. Each step waits for the real windows, prints "SHOT <name> <caption>"
// when the screen shows it, and any step that does not happen ends the tour
// with "FAIL <what>" and exit code 1.
//
//   demo_tour <shell setup.exe> <mail client> <samples folder> <work folder>
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tour_steps.h"

namespace {

using namespace tour;

constexpr char kShellTitle[] = "Corvex Shell Installer";
constexpr int kInstallButton = 1008;
constexpr int kExitButton = 1011;
constexpr int kTree = 1012;
constexpr char kWrapKey[] = "SOFTWARE\\Quorand\\Glimpex\\Wrap";
constexpr int kStateInstalling = 2, kStateInstalled = 3, kStateNotInstalled = 4;
constexpr DWORD kWindowWait = 30000;
constexpr DWORD kInstallWait = 60000;

struct Paths {
    std::string shell, mailClient, samples, work;
};

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

// The shell's frame and the controls the tour uses.
struct Shell {
    Started program;
    HWND frame = nullptr, tree = nullptr, install = nullptr, exit = nullptr;

    void WaitUntilIdle() const
    {
        Expect([&] { return IsWindowEnabled(install) && IsWindowEnabled(GetParent(install)); }, kInstallWait,
               "the installer shell did not come back from the installation");
    }
    void ExpectState(const std::string& product, int state, const std::string& what) const
    {
        Expect([&] { return TreeStateImage(tree, product) == state; }, 5000, what);
    }
};

Shell StartShell(const Paths& paths)
{
    Shell shell;
    shell.program = Start("\"" + paths.shell + "\"", FolderOf(paths.shell));
    shell.frame = WaitForMainWindow(shell.program.id, kShellTitle, kWindowWait);
    Expect([&] { return (shell.tree = FindControl(shell.frame, kTree)) != nullptr; }, kWindowWait,
           "the installer shell shows no product tree");
    shell.install = FindControl(shell.frame, kInstallButton);
    shell.exit = FindControl(shell.frame, kExitButton);
    if (!shell.install || !shell.exit)
        throw StepFailed("the installer shell shows no INSTALL or EXIT button");
    // the splash closes after a second and a half
    Expect([&] { return shelltest::ProcessWindows(shell.program.id).size() == 1; }, 10000,
           "the splash window did not close");
    return shell;
}

// A product installed from the tree whose installer the shell follows to its
// end: the installer's window, then the success message, then the tick.
void InstallAndFollow(const Shell& shell, const std::string& product, const std::string& installerCaption,
                      const std::string& successText, const std::string& shotPrefix, bool confirm)
{
    SelectTreeItem(shell.tree, product);
    Click(shell.install);
    if (confirm) {
        shelltest::ShownBox question = WaitForMessage(shell.program.id, "Do you want to continue?", kWindowWait);
        Shoot(shotPrefix + "-confirm", "INSTALL on " + product + ": the product's install message asks first");
        shelltest::Answer(question, IDYES);
    }
    WaitForAnyWindow(installerCaption, kInstallWait);
    Expect([&] { return TreeStateImage(shell.tree, product) == kStateInstalling; }, 5000,
           product + " is not marked as being installed");
    Shoot(shotPrefix + "-installing",
          product + ": its installer runs; the tree marks it as being installed and INSTALL is disabled");
    shelltest::ShownBox done = WaitForMessage(shell.program.id, successText, kInstallWait);
    shell.ExpectState(product, kStateInstalled, product + " is not marked installed after its installation");
    Shoot(shotPrefix + "-installed", product + ": the installation has ended, the tree shows the tick");
    shelltest::Answer(done, IDOK);
    shell.WaitUntilIdle();
}

void ShellTour(const Paths& paths)
{
    Shell shell = StartShell(paths);
    shell.ExpectState("Corvex Pro 4.0", kStateInstalled, "the mail client is not shown as installed");
    shell.ExpectState("Address Importer", kStateNotInstalled, "Address Importer is shown as installed already");
    Shoot("01-main-window", "the installer shell from the disc: groups, products with their state, buttons");

    SelectTreeItem(shell.tree, "Torvik Archiver");
    Shoot("02-product-selected", "Torvik Archiver selected: its logo, instructions and disk space");

    InstallAndFollow(shell, "Address Importer", "Address Importer Setup", "Address Importer is installed",
                     "03-address-importer", false);

    // the plug-in: copied, expanded, into the mail client's PlugIns folder first
    std::string plugin = FolderOf(paths.mailClient) + "\\PlugIns\\TORVIK32.DLL";
    DeleteFileA(plugin.c_str());
    InstallAndFollow(shell, "Torvik Archiver", "Torvik Plug-in Setup", "The Torvik plug-in is installed",
                     "04-plugin", true);
    std::string dll = ReadWholeFile(plugin);
    if (dll.compare(0, 2, "MZ") != 0)
        throw StepFailed("the plug-in did not arrive expanded in " + plugin);
    Note("the plug-in arrived expanded: " + plugin + " (" + std::to_string(dll.size()) + " bytes)");

    // relay in front of the product's own set-up: the flag stays until that set-up is done
    SelectTreeItem(shell.tree, "Directory Services");
    Click(shell.install);
    WaitForAnyWindow("Directory Services Setup", kInstallWait);
    if (!RegistryKeyExists(HKEY_LOCAL_MACHINE, kWrapKey))
        throw StepFailed("relay's flag is not set while the wrapped set-up runs");
    Shoot("05-relay-installing", "Directory Services: relay.exe waits while the product's own set-up runs");
    shelltest::ShownBox done = WaitForMessage(shell.program.id, "Directory Services is installed", kInstallWait);
    if (RegistryKeyExists(HKEY_LOCAL_MACHINE, kWrapKey))
        throw StepFailed("relay's flag is still set after the wrapped set-up ended");
    shell.ExpectState("Directory Services", kStateInstalled, "Directory Services is not marked installed");
    Shoot("06-relay-installed", "Directory Services: the set-up cleared relay's flag, the product is installed");
    shelltest::Answer(done, IDOK);
    shell.WaitUntilIdle();

    Click(shell.exit);
    if (WaitForSingleObject(shell.program.process, kWindowWait) != WAIT_OBJECT_0)
        throw StepFailed("the installer shell did not end after EXIT");
    CloseHandle(shell.program.process);
}

// The mail client's registered script message: wParam 1 runs attacher lParam,
// 2 runs tool lParam, 3 closes.
void Script(HWND mail, WPARAM what, LPARAM which)
{
    PostMessageA(mail, RegisterWindowMessageA("CorvexMailScript"), what, which);
}

std::string ReportValue(const std::string& report, const std::string& prefix)
{
    for (const std::string& line : ReadLines(report))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    return "";
}

void MailTour(const Paths& paths)
{
    std::string outbox = paths.work + "\\Outbox", received = paths.work + "\\Received";
    std::string report = paths.work + "\\mail-report.txt";
    CreateDirectoryA(paths.work.c_str(), nullptr);
    CreateDirectoryA(outbox.c_str(), nullptr);
    CreateDirectoryA(received.c_str(), nullptr);
    DeleteFileA(report.c_str());
    const std::vector<std::pair<std::string, std::string>> files = {{"prices.csv", "prices.csv"},
                                                                      {"letters\\to-anna.txt", "to-anna.txt"}};
    for (const auto& [from, name] : files)
        if (!CopyFileA((paths.samples + "\\" + from).c_str(), (outbox + "\\" + name).c_str(), FALSE))
            throw StepFailed("could not copy the sample " + from + " into " + outbox);

    Started mail = Start("\"" + paths.mailClient + "\" --report \"" + report + "\"", FolderOf(paths.mailClient));
    HWND window = WaitForMainWindow(mail.id, "Corvex - New Message", kWindowWait);
    Expect([&] { return ReportValue(report, "attacher 1 ") == "New Torvik Archive"; }, kWindowWait,
           "the mail client did not load the Torvik plug-in from its PlugIns folder");

    // attach: two files packed into one Torvik archive
    Script(window, 1, 1);
    HWND pick = WaitForDialog(mail.id, "Create Torvik Archive", kWindowWait);
    Sleep(300);
    TypeFileName(pick, outbox);
    Press(pick, IDOK);
    Sleep(700);
    TypeFileName(pick, "\"" + files[0].second + "\" \"" + files[1].second + "\"");
    Shoot("07-mail-attach-dialog", "Corvex: Attach > New Torvik Archive, two files picked");
    Press(pick, IDOK);
    std::string archive;
    Expect([&] { return !(archive = ReportValue(report, "attachment ")).empty(); }, kInstallWait,
           "the mail client received no attachment from the plug-in");
    Shoot("08-mail-attached", "Corvex: the Torvik archive of the two files is attached to the message");

    // unpack: the archive into a folder of its own
    Script(window, 2, 1);
    HWND open = WaitForDialog(mail.id, "Select compressed file", kWindowWait);
    Sleep(300);
    TypeFileName(open, FolderOf(archive));
    Press(open, IDOK);
    Sleep(700);
    TypeFileName(open, archive.substr(archive.find_last_of('\\') + 1));
    Press(open, IDOK);
    HWND destination = WaitForDialog(mail.id, "Select a directory", kWindowWait);
    Sleep(300);
    TypeFileName(destination, received);  // the dialog goes to the folder typed
    Press(destination, IDOK);
    Sleep(700);
    TypeFileName(destination, received + "\\A");
    Shoot("09-mail-unpack-dialog", "Corvex: Tools > Decompress Torvik or Zip archive, choosing the destination");
    Press(destination, IDOK);
    Expect([&] { return ReportValue(report, "tool-run 1 result ") == "0"; }, kInstallWait,
           "the plug-in's unpack tool did not finish");
    for (const auto& [from, name] : files)
        if (!FileHolds(received + "\\" + name, ReadWholeFile(outbox + "\\" + name)))
            throw StepFailed("the unpacked " + name + " differs from the original");
    Note("unpacked into " + received + ": both files identical to the originals");
    Shoot("10-mail-unpacked", "Corvex: the archive unpacked, both files identical to the originals");

    Script(window, 3, 0);
    if (WaitForSingleObject(mail.process, kWindowWait) != WAIT_OBJECT_0)
        throw StepFailed("the mail client did not close");
    CloseHandle(mail.process);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: demo_tour <shell setup.exe> <mail client> <samples folder> <work folder>\n");
        return 2;
    }
    Paths paths{argv[1], argv[2], argv[3], argv[4]};
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    try {
        ShellTour(paths);
        MailTour(paths);
    } catch (const std::exception& e) {
        std::printf("FAIL %s\n", e.what());
        std::fflush(stdout);
        return 1;
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    return 0;
}
