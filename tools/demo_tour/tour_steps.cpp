/*
 * Helpers for a scripted tour that drives another process's windows. They wait for windows,
 * dialogs and message boxes by polling through shelltest, post clicks and commands, read tree
 * controls, check files and registry keys, and start processes. The window waits go through
 * Expect, and WaitForMessage and the tree and dialog helpers throw StepFailed themselves, so a
 * tour stops at the first step that did not happen. Shoot and Note speak to a runner over standard
 * output, and Shoot also blocks on one line of standard input so the runner can capture the screen
 * first.
 */
#include "tour_steps.h"

#include <dlgs.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tour {

namespace {

// The buffer starts zeroed, so a failed GetClassNameA gives an empty name; longer class names are
// cut to fit.
std::string ClassName(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// EnumChildWindows callback for FindControl: lParam is the address of FindControl's vector, and
// returning TRUE keeps the enumeration going over every descendant.
BOOL CALLBACK CollectChild(HWND window, LPARAM lParam)
{
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
    return TRUE;
}

}  // namespace

void Shoot(const std::string& name, const std::string& caption)
{
    Sleep(400);  // let the windows finish painting
    // Flushed at once, because the runner must see the line while this process blocks on the read
    // below.
    std::printf("SHOT %s %s\n", name.c_str(), caption.c_str());
    std::fflush(stdout);
    char line[256];
    // The line's content is ignored; end of input or an error also returns at once, which is why a
    // tour without a runner goes straight on.
    std::fgets(line, sizeof line, stdin);
}

void Note(const std::string& text)
{
    std::printf("NOTE %s\n", text.c_str());
    std::fflush(stdout);
}

void Expect(const std::function<bool()>& condition, DWORD timeoutMs, const std::string& what)
{
    if (!shelltest::WaitFor(condition, timeoutMs))
        throw StepFailed(what);
}

// found is set inside the condition, so after Expect succeeds it holds the window matched by the
// last poll; on timeout Expect throws and nothing is returned.
HWND WaitForMainWindow(DWORD processId, const std::string& caption, DWORD timeoutMs)
{
    HWND found = nullptr;
    Expect(
        [&] {
            // The process's windows are listed again on each poll, and dialog-class windows are
            // skipped so a dialog with the same caption is never taken for the main window.
            for (HWND window : shelltest::ProcessWindows(processId))
                if (ClassName(window) != "#32770" && shelltest::WindowText(window) == caption)
                    return (found = window) != nullptr;
            return false;
        },
        timeoutMs, "no window \"" + caption + "\" appeared");
    return found;
}

HWND WaitForDialog(DWORD processId, const std::string& caption, DWORD timeoutMs)
{
    HWND found = nullptr;
    Expect([&] { return (found = shelltest::FindProcessWindow(processId, caption.c_str(), "#32770")) != nullptr; },
           timeoutMs, "no dialog \"" + caption + "\" appeared");
    return found;
}

// FindWindowA searches top-level windows of every process; a hidden match does not count, so
// polling goes on until it is shown.
HWND WaitForAnyWindow(const std::string& caption, DWORD timeoutMs)
{
    HWND found = nullptr;
    Expect(
        [&] {
            found = FindWindowA(nullptr, caption.c_str());
            return found && IsWindowVisible(found);
        },
        timeoutMs, "no window \"" + caption + "\" appeared");
    return found;
}

HWND FindControl(HWND parent, int id)
{
    std::vector<HWND> all;
    // EnumChildWindows visits nested descendants too, so a control inside a group or child dialog
    // is found; the first one with the id in enumeration order wins.
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&all));
    for (HWND child : all)
        if (GetDlgCtrlID(child) == id)
            return child;
    return nullptr;
}

// Posted, not sent: the call returns before the button acts, so a modal dialog the click opens
// cannot block the tour.
void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void Press(HWND dialog, int id)
{
    // Builds the WM_COMMAND a button would send (id, BN_CLICKED, its own handle); lParam is null
    // when the dialog has no control with that id.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

namespace {

// Depth-first search, each item before its children; returns a pointer into items, valid only
// while that vector lives.
const shelltest::TreeItem* FindItem(const std::vector<shelltest::TreeItem>& items, const std::string& text)
{
    for (const shelltest::TreeItem& item : items) {
        if (item.text == text)
            return &item;
        if (const shelltest::TreeItem* child = FindItem(item.children, text))
            return child;
    }
    return nullptr;
}

}  // namespace

HTREEITEM SelectTreeItem(HWND tree, const std::string& text)
{
    std::vector<shelltest::TreeItem> items = shelltest::ReadTree(tree);
    const shelltest::TreeItem* item = FindItem(items, text);
    if (!item)
        throw StepFailed("the tree has no item \"" + text + "\"");
    // TVGN_CARET makes the item the selected one; the call is sent, so the tree has handled it
    // before the handle is returned.
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item->handle));
    return item->handle;
}

int TreeStateImage(HWND tree, const std::string& text)
{
    std::vector<shelltest::TreeItem> items = shelltest::ReadTree(tree);
    const shelltest::TreeItem* item = FindItem(items, text);
    // A missing item and an item with state image 0 both give 0.
    return item ? item->stateImage : 0;
}

shelltest::ShownBox WaitForMessage(DWORD processId, const std::string& expected, DWORD timeoutMs)
{
    // The first wait uses the full timeout; only a box that never appears fails here.
    shelltest::ShownBox box = shelltest::WaitForBox(processId, timeoutMs);
    if (!box.window)
        throw StepFailed("no message \"" + expected + "\" appeared");
    // the text may still be on its way in: read it again until it holds what is expected
    shelltest::WaitFor(
        [&] {
            // Timeout 0 reads the current box only, and box keeps the last read so the caller gets
            // the text that was checked.
            box = shelltest::WaitForBox(processId, 0);
            return box.text.find(expected) != std::string::npos;
        },
        2000);
    // WaitFor's result is not used; this check decides, so a text that never matches within 2000
    // ms fails with what was seen.
    if (box.text.find(expected) == std::string::npos)
        throw StepFailed("expected the message \"" + expected + "\", saw \"" + box.text + "\"");
    return box;
}

void TypeFileName(HWND dialog, const std::string& text)
{
    HWND box = nullptr;
    // The Explorer-style dialog's file-name combo (cmb13) is preferred, through its Edit child
    // when it has one; edt1 is the older dialogs' plain edit box.
    if (HWND combo = GetDlgItem(dialog, cmb13))
        box = FindWindowExA(combo, nullptr, "Edit", nullptr) ? FindWindowExA(combo, nullptr, "Edit", nullptr) : combo;
    if (!box)
        box = GetDlgItem(dialog, edt1);
    if (!box)
        throw StepFailed("the dialog \"" + shelltest::WindowText(dialog) + "\" has no file-name box");
    // WM_SETTEXT replaces the whole text without typing keys.
    SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Opened in binary so no newline translation happens; a file that cannot be opened gives an
    // empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileHolds(const std::string& path, const std::string& bytes)
{
    // The existence check keeps a missing file from matching an empty byte string.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES && ReadWholeFile(path) == bytes;
}

bool RegistryKeyExists(HKEY root, const std::string& key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(path));
    for (std::string line; std::getline(in, line);) {
        // Drops the carriage return of CRLF lines; getline adds no empty line after a final
        // newline.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

Started Start(const std::string& commandLine, const std::string& folder)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // CreateProcessA takes the command line as a writable LPSTR, so a copy is passed, not the
    // caller's string.
    std::string line = commandLine;
    // No application name, so the first token of the command line names the program; an empty
    // folder keeps this process's current directory.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        throw StepFailed("could not start " + commandLine);
    // Only the thread handle is closed; the caller owns the returned process handle and must close
    // it.
    CloseHandle(info.hThread);
    return {info.hProcess, info.dwProcessId};
}

}  // namespace tour
