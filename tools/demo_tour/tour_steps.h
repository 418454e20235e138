// What the tour does with the windows it drives: finding them, pressing their
// buttons, answering their dialogs, and telling whoever runs the tour when a
// step is ready to be photographed.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "window_driver.h"

namespace tour {

// A step that did not happen; its text says what was expected.
struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Prints "SHOT <name> <caption>" and waits for the runner's line on standard
// input (the runner takes the screenshot meanwhile). Without a runner on the
// other end it goes straight on.
void Shoot(const std::string& name, const std::string& caption);
// Prints one line of progress ("NOTE <text>").
void Note(const std::string& text);

// Waits until the condition holds; throws StepFailed with what otherwise.
void Expect(const std::function<bool()>& condition, DWORD timeoutMs, const std::string& what);

// The visible top-level window of the process with that caption and not of the
// dialog class; waits for it.
HWND WaitForMainWindow(DWORD processId, const std::string& caption, DWORD timeoutMs);
// A visible dialog (class "#32770") of the process with that caption; waits for it.
HWND WaitForDialog(DWORD processId, const std::string& caption, DWORD timeoutMs);
// A visible top-level window of any process with that caption; waits for it.
HWND WaitForAnyWindow(const std::string& caption, DWORD timeoutMs);

// The descendant of parent with that control id, or null.
HWND FindControl(HWND parent, int id);

// Presses a button as a click would, without waiting for what it starts.
void Click(HWND button);
// Presses a dialog's button by command id (posted: the dialog may stay modal).
void Press(HWND dialog, int id);

// Selects the tree item with that text (a product or a group) and returns it.
HTREEITEM SelectTreeItem(HWND tree, const std::string& text);
// The state image of the tree item with that text (0 when there is none).
int TreeStateImage(HWND tree, const std::string& text);

// Waits for a message box of the process, checks that its text holds expected,
// and returns it (the caller answers it).
shelltest::ShownBox WaitForMessage(DWORD processId, const std::string& expected, DWORD timeoutMs);

// In an Explorer-style file dialog: the file-name box filled with text.
void TypeFileName(HWND dialog, const std::string& text);

// Files and registry.
bool FileHolds(const std::string& path, const std::string& bytes);
std::string ReadWholeFile(const std::string& path);
bool RegistryKeyExists(HKEY root, const std::string& key);
std::vector<std::string> ReadLines(const std::string& path);

// A started program.
struct Started {
    HANDLE process = nullptr;
    DWORD id = 0;
};
Started Start(const std::string& commandLine, const std::string& folder);

}  // namespace tour
