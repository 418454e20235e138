// DestinationDialog: a folder chooser made from the classic save-file dialog.
// Its file-name and file-type controls are hidden and the folder tree and drive
// list take their places; "Extract Here" returns the current folder with the
// file name "A" appended.
#pragma once

#include <windows.h>

#include <string>

#include "plugin_module.h"

namespace cms {

class DestinationDialog {
public:
    DestinationDialog(PluginModule& module, HWND owner, std::string initialFolder);

    // Runs the dialog modally. True when the user pressed "Extract Here";
    // folder() then holds the chosen folder (a drive's root without separator).
    bool run();
    const std::string& folder() const { return m_folder; }

private:
    static UINT_PTR CALLBACK hookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void arrangeControls(HWND dialog);

    PluginModule& m_module;
    HWND m_owner;
    std::string m_initialFolder;
    std::string m_folder;
};

// The part of path before the separator that precedes its file-name part.
std::string folderPart(const std::string& path);

}  // namespace cms
