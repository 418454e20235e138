// The modeless progress window shown while the engine packs or unpacks, and
// the progress hook that moves its bar from the engine's size callbacks.
#pragma once

#include <windows.h>

#include "plugin_module.h"
#include "torvik32.h"

namespace cms {

// Creates, shows and paints dialog 137 at once, makes its bar (range 0..100,
// step 2) the current progress control; the destructor destroys the window and
// forgets the bar. When the window cannot be made, work goes on without it.
class ProgressWindow {
public:
    ProgressWindow(PluginModule& module, HWND owner);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

private:
    PluginModule& m_module;
    HWND m_window = nullptr;
};

// Connects the progress hook to an engine object.
void connectProgressHook(ArchiveWriter* writer);
void connectProgressHook(TvArchiveReader* reader);

}  // namespace cms
