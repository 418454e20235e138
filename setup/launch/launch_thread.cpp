// Both launch modes' process start, and the worker of mode "CREATEPROCESSANDWAIT"
// that follows an installer through its temporary files.
#include "launch/launch_thread.h"

#include <shellapi.h>

#include <cstring>
#include <memory>

#include "launch/launcher.h"
#include "util/shell_utilities.h"
#include "util/win_handles.h"

namespace launch {

namespace {

constexpr const char* kTempFilePattern = "_INS*._MP";
// The worker checks for installer files after a change in the temporary folder
// or after this long, and then waits for one more change at most this long.
constexpr DWORD kChangeWaitMs = 60000;
constexpr DWORD kSettleWaitMs = 300000;
// Pause before the worker looks at the installed state.
constexpr DWORD kAfterInstallPauseMs = 5000;
// Stale installer files are deleted by a command that runs on its own; the start
// waits this long at most for them to go, so that the command cannot take the
// new installer's files with them.
constexpr DWORD kStaleDeleteWaitMs = 10000;

bool StaleFilesGone(const std::string& pattern)
{
    DWORD start = GetTickCount();
    while (FileExists(pattern)) {
        if (GetTickCount() - start > kStaleDeleteWaitMs)
            return false;
        Sleep(100);
    }
    return true;
}

std::string WithBackslash(std::string folder)
{
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

}  // namespace

std::string BuildCommandLine(const CProduct& product)
{
    std::string command = product.SetupProgram();
    std::string parameters = product.Parameters();
    PathParts parts = SplitPath(command);
    if (parts.ext != ".EXE") {
        // A document: start the program associated with it.
        if (command.size() >= MAX_PATH)
            return "";
        char program[MAX_PATH] = {};
        auto found = reinterpret_cast<INT_PTR>(FindExecutableA(command.c_str(), parts.dir.c_str(), program));
        if (found <= 32 || program[0] == '\0')
            return "";
        parameters = FormatText("%s %s", command.c_str(), parameters.c_str());
        command = program;
    }
    if (command.empty())
        return "";
    std::string line = FormatText("\"%s\" %s", command.c_str(), parameters.c_str());
    if (line.size() >= kCommandLineCapacity)
        return "";  // refused rather than cut: a cut line would start something else
    return line;
}

bool StartAndWaitForIdle(const std::string& commandLine, const std::string& currentFolder)
{
    char line[kCommandLineCapacity] = {};
    if (commandLine.empty() || commandLine.size() >= sizeof line)
        return false;
    std::memcpy(line, commandLine.data(), commandLine.size());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                        currentFolder.empty() ? nullptr : currentFolder.c_str(), &startup, &started))
        return false;
    win::Handle process(started.hProcess);
    win::Handle thread(started.hThread);
    WaitForInputIdle(process.get(), INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);  // read, not used
    return true;
}

std::string InstallerTempFolder()
{
    char folder[MAX_PATH] = {};
    DWORD length = GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH)
        length = GetWindowsDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return "";
    return WithBackslash(folder);
}

std::string InstallerTempPattern() { return InstallerTempFolder() + kTempFilePattern; }

int CreateProcessAndWait(const LaunchThreadParams& params)
{
    int result = 0;
    try {
        const CProduct& product = *params.product;
        std::string commandLine = BuildCommandLine(product);
        if (commandLine.empty())
            return 0;
        std::string folder = InstallerTempFolder();
        std::string pattern = folder + kTempFilePattern;
        if (FileExists(pattern)) {
            DeleteFilesByCommand(pattern);
            StaleFilesGone(pattern);
        }
        if (!StartAndWaitForIdle(commandLine, params.executive->ProgramFolder())) {
            ReportApiError("CreateProcessAndWait");
            return 0;
        }
        result = 1;
        if (!product.Wait())
            return result;

        win::ChangeNotification change(FindFirstChangeNotificationA(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME));
        if (!change) {
            ReportApiError("CreateProcessAndWait");
            return 0;
        }
        // The installer is over at the first check, after a change or a minute,
        // that finds none of its files; the worker then waits for one more change.
        for (;;) {
            WaitForSingleObject(change.get(), kChangeWaitMs);
            bool done = !FileExists(pattern);
            if (FindNextChangeNotification(change.get()))
                WaitForSingleObject(change.get(), kSettleWaitMs);
            if (done)
                break;
        }
        return result;
    } catch (...) {
        ReportApiError("CreateProcessAndWait");
    }
    return result;
}

unsigned WINAPI LaunchThread(void* raw)
{
    std::unique_ptr<LaunchThreadParams> params(static_cast<LaunchThreadParams*>(raw));
    EnableWindow(params->form, FALSE);
    DWORD outcome = 0;
    try {
        const CProduct& product = *params->product;
        if (product.PlugIn())
            params->executive->CopyPlugInFiles(product);
        CreateProcessAndWait(*params);
        if (product.GetRegistryLocalMachine() == 1 || product.GetRegistryCurrentUser() == 1)
            outcome = kOutcomeInstalled;
        if (outcome == kOutcomeInstalled && product.Reboot())
            outcome |= kOutcomeReboot;
        Sleep(kAfterInstallPauseMs);
    } catch (...) {
        ReportApiError("LaunchThread");
    }
    if (outcome & kOutcomeReboot)
        WriteRunOnce(params->executive->ProgramFolder(), kInstallProgram);
    // The form was disabled for the launch; nothing else would enable it again.
    EnableWindow(params->form, TRUE);
    return outcome;
}

}  // namespace launch
