// Driving a running setup.exe from outside: its windows found by caption and
// process, its tree read through memory of its process, its message boxes
// read and answered, and the screen saved as PNG.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace shelltest {

// Polls until the condition holds or timeoutMs pass; true when it held.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs);

// A started program; ended (closed, then terminated) when the object goes.
class RunningProgram {
public:
    RunningProgram(const std::string& program, const std::string& currentFolder);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return m_process != nullptr; }
    DWORD Id() const { return m_id; }
    HANDLE Process() const { return m_process; }
    // True when the program ended within timeoutMs.
    bool WaitForExit(DWORD timeoutMs) const;

private:
    HANDLE m_process = nullptr;
    DWORD m_id = 0;
};

// The visible top-level window of the process with that caption (null when none).
HWND FindProcessWindow(DWORD processId, const char* caption, const char* className = nullptr);
// Visible top-level windows of the process.
std::vector<HWND> ProcessWindows(DWORD processId);

// A message box or dialog of the process: its window and its text.
struct ShownBox {
    HWND window = nullptr;
    std::string text;
};
// The first visible dialog-class window of the process within timeoutMs.
ShownBox WaitForBox(DWORD processId, DWORD timeoutMs);
// Presses a button of the box by its command id (IDOK, IDNO, ...) and waits for the box to go.
void Answer(const ShownBox& box, int commandId);

// One tree item as the test reads it.
struct TreeItem {
    HTREEITEM handle = nullptr;
    std::string text;
    LPARAM data = 0;
    int image = 0;
    int stateImage = 0;
    std::vector<TreeItem> children;
};
// Every root item with its children, read with TVM_GETITEM in the tree's process.
std::vector<TreeItem> ReadTree(HWND tree);

// The text of a window of another process (WM_GETTEXT is carried across).
std::string WindowText(HWND window);
// The window's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child);

// Saves a part of the screen (screen coordinates) as a PNG file.
bool SaveScreenPng(const RECT& area, const std::string& path);
// The colour of one screen pixel.
COLORREF ScreenPixel(int x, int y);

}  // namespace shelltest
