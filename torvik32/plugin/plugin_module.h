// The library's application object: the one object that lives as long as
// Torvik32.dll is loaded. It knows the library's instance, which module's
// resources are current, the dialog colours, the active attacher list and the
// progress hook state; everything else lives only during one entry point call.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "torvik32.h"

namespace cms {

// One row of the attacher table: a command the mail client may offer.
struct AttacherEntry {
    int32_t commandTextId;  // string id of the menu text
    int32_t iconId;         // icon resource id
    int32_t titleId;        // string id of the file dialog's title
    TvFormat format;        // engine format code
};

// State shared by the three progress functions: the bar that shows the current
// operation (none outside one) and the total of the last size-begin call.
struct ProgressHookState {
    HWND bar = nullptr;
    uint32_t total = 0;
};

class PluginModule {
public:
    static PluginModule& get();

    // Library start-up and shutdown (DllMain).
    void start(HINSTANCE instance);
    void stop();

    HINSTANCE instance() const { return m_instance; }
    // The module whose strings, icons and dialog templates are loaded.
    HINSTANCE resources() const { return m_resources; }

    // Makes the library's own resources current for one entry point call and
    // restores the caller's choice when it ends.
    class ResourceScope {
    public:
        ResourceScope();
        ~ResourceScope();
        ResourceScope(const ResourceScope&) = delete;
        ResourceScope& operator=(const ResourceScope&) = delete;

    private:
        HINSTANCE m_saved;
    };

    // The window that owns the library's dialogs: the mail client's active
    // window on the calling thread, none when it has none.
    HWND ownerWindow() const;

    std::string loadString(UINT id) const;
    // A shared icon of the library's resources (not to be destroyed).
    HICON loadIcon(int id, int size) const;
    // A message box titled with the plug-in's name.
    int messageBox(const std::string& text, UINT type) const;
    // Shows string textId with %1 replaced by the engine error's short name
    // ("engineError" dropped from its front), OK button and exclamation icon.
    void showEngineError(UINT textId, TvError code) const;

    // Dialog colours: light grey with black text. Answers a WM_CTLCOLOR* message
    // for a dialog procedure; 0 when the message is none of them.
    INT_PTR dialogColour(UINT message, WPARAM wParam);

    // The active attacher list: rows whose format the engine can write.
    void buildAttacherList();
    int32_t attacherCount() const { return m_attacherCount; }
    // The row of 1-based attacher id, or null when the id is out of range.
    const AttacherEntry* attacher(int32_t id) const;

    ProgressHookState& progress() { return m_progress; }

private:
    PluginModule() = default;

    HINSTANCE m_instance = nullptr;
    HINSTANCE m_resources = nullptr;
    COLORREF m_dialogBack = RGB(192, 192, 192);
    COLORREF m_dialogText = RGB(0, 0, 0);
    HBRUSH m_dialogBrush = nullptr;
    std::array<int32_t, 3> m_activeRows{};
    int32_t m_attacherCount = 0;
    ProgressHookState m_progress;
};

// "engineErrorInputOpen" -> "InputOpen"; other names unchanged.
std::string shortErrorName(TvError code);
// Replaces every "%1" in text by value.
std::string insertArgument(std::string text, const std::string& value);
// Turns a "|"-separated filter resource into the NUL-separated form.
std::string dialogFilter(std::string text);

}  // namespace cms
