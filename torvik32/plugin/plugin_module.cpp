/*
 * Holds the library-wide state behind PluginModule::get: the instance handle, the resource module
 * currently used for loading, the dialog colours with a brush made on first use, and the attacher
 * rows the engine can write. DllMain calls start and stop, and each entry point wraps its work in
 * ResourceScope. The flows load strings, icons and colours through this same object, and the free
 * helpers at the end shape resource strings for message boxes and file-dialog filters.
 */
#include "plugin_module.h"

#include <cstring>

#include "resource_ids.h"

namespace cms {

namespace {

// Rows in menu order; the ARC row is offered only if the engine can write Arc.
constexpr std::array<AttacherEntry, 3> kAttacherTable = {{
    {IDS_NEW_TORVIK_ARCHIVE, IDI_TORVIK_ATTACHER, IDS_CREATE_TORVIK_ARCHIVE, formatTorvik},
    {IDS_NEW_ZIP_ARCHIVE, IDI_ZIP_ATTACHER, IDS_CREATE_ZIP_ARCHIVE, formatZip},
    {IDS_NEW_ARC_ARCHIVE, IDI_ARC_ATTACHER, IDS_CREATE_ARC_ARCHIVE, formatArc},
}};

}  // namespace

PluginModule& PluginModule::get()
{
    // A function-local static: it is made on first use and is the one object for the library's
    // lifetime.
    static PluginModule module;
    return module;
}

void PluginModule::start(HINSTANCE instance)
{
    m_instance = instance;
    m_resources = instance;
    m_dialogBack = RGB(192, 192, 192);
    m_dialogText = RGB(0, 0, 0);
}

void PluginModule::stop()
{
    if (m_dialogBrush) {
        DeleteObject(m_dialogBrush);
        m_dialogBrush = nullptr;
    }
}

PluginModule::ResourceScope::ResourceScope()
{
    PluginModule& module = get();
    m_saved = module.m_resources;
    // Saves the current choice first, so nested scopes restore in reverse order.
    module.m_resources = module.m_instance;
}

PluginModule::ResourceScope::~ResourceScope() { get().m_resources = m_saved; }

HWND PluginModule::ownerWindow() const
{
    HWND active = GetActiveWindow();
    // Takes the top-level window of the active window, so dialogs are owned by the frame rather
    // than by a child; the result is null when the thread has no active window.
    return active ? GetAncestor(active, GA_ROOT) : nullptr;
}

std::string PluginModule::loadString(UINT id) const
{
    // LoadString with a zero length hands out a pointer to the resource itself
    const char* text = nullptr;
    // With length 0 the text is read-only and not NUL-ended, so exactly length chars are copied.
    int length = LoadStringA(m_resources, id, reinterpret_cast<LPSTR>(&text), 0);
    if (length > 0 && text)
        return std::string(text, static_cast<size_t>(length));
    char buffer[1024];
    // This fallback copy cuts longer strings to 1023 chars, and a missing string gives an empty
    // result.
    length = LoadStringA(m_resources, id, buffer, sizeof buffer);
    return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

HICON PluginModule::loadIcon(int id, int size) const
{
    // With LR_SHARED the system owns the icon, which is why callers must not destroy it.
    return static_cast<HICON>(LoadImageA(m_resources, MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_SHARED));
}

int PluginModule::messageBox(const std::string& text, UINT type) const
{
    std::string caption = loadString(IDS_PLUGIN_NAME);
    return MessageBoxA(ownerWindow(), text.c_str(), caption.c_str(), type);
}

void PluginModule::showEngineError(UINT textId, TvError code) const
{
    messageBox(insertArgument(loadString(textId), shortErrorName(code)), MB_OK | MB_ICONEXCLAMATION);
}

INT_PTR PluginModule::dialogColour(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORMSGBOX: {
        // The brush is made once and reused for every dialog until stop deletes it.
        if (!m_dialogBrush)
            m_dialogBrush = CreateSolidBrush(m_dialogBack);
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, m_dialogText);
        SetBkColor(dc, m_dialogBack);
        return reinterpret_cast<INT_PTR>(m_dialogBrush);
    }
    default:
        return 0;
    }
}

void PluginModule::buildAttacherList()
{
    // The engine check runs only until some row qualifies; if none did, the next call tries again.
    if (m_attacherCount >= 1)
        return;
    m_attacherCount = 0;
    for (size_t row = 0; row < kAttacherTable.size(); ++row) {
        ArchiveWriter* writer = newArchiveWriter();
        if (!writer)
            continue;
        // Each row gets a fresh writer to answer canWrite, and row indices are kept in table
        // order; e.g. Torvik and Zip writable give {0, 1} and count 2.
        if (canWrite(kAttacherTable[row].format, writer))
            m_activeRows[static_cast<size_t>(m_attacherCount++)] = static_cast<int32_t>(row);
        deleteArchiveWriter(writer);
    }
}

const AttacherEntry* PluginModule::attacher(int32_t id) const
{
    if (id < 1 || id > m_attacherCount)
        return nullptr;
    // Example: with active rows {0, 2}, id 2 maps to kAttacherTable[2], the ARC row.
    return &kAttacherTable[static_cast<size_t>(m_activeRows[static_cast<size_t>(id - 1)])];
}

std::string shortErrorName(TvError code)
{
    static constexpr char kPrefix[] = "engineError";
    std::string name = getEngineErrorString(code);
    // Compares the first 11 chars, the prefix without its NUL; a shorter name simply does not
    // match.
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) == 0)
        name.erase(0, sizeof kPrefix - 1);
    return name;
}

std::string insertArgument(std::string text, const std::string& value)
{
    // The search resumes after the inserted value, so a value containing %1 is not expanded again;
    // e.g. "At %1: %1" with "X" gives "At X: X".
    for (size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + value.size()))
        text.replace(at, 2, value);
    return text;
}

std::string dialogFilter(std::string text)
{
    // A trailing '|' in the resource becomes the NUL that, together with the string's own
    // terminator, ends the filter list.
    for (char& c : text)
        if (c == '|')
            c = '\0';
    return text;
}

}  // namespace cms
