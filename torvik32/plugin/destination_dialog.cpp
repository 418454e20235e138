/*
 * Turns the classic save-file dialog into a folder chooser. run fills an OPENFILENAMEA whose
 * lCustData carries the object, so the static hookProc can find it on WM_INITDIALOG and call
 * arrangeControls. That method slides the folder and drive controls left onto the places of the
 * controls it then hides, and relabels the OK button and the folder list's label. Every other
 * message the hook sees goes to the module's dialog colours. When the user confirms, the returned
 * path (the current folder plus the placeholder name) is cut back to its folder by folderPart.
 */
#include "destination_dialog.h"

#include <commdlg.h>
#include <dlgs.h>

#include <utility>
#include <vector>

#include "resource_ids.h"

namespace cms {

namespace {

// Sentinel id for the label that has no usable id of its own; dialogItem finds it by walking the
// children instead of calling GetDlgItem.
constexpr int kUnnamedStatic = -1;  // the folder list's label
constexpr char kPlaceholderName[] = "A";

// The child with the given id; the unnamed static carries id 0xFFFF.
HWND dialogItem(HWND dialog, int id)
{
    if (id != kUnnamedStatic)
        return GetDlgItem(dialog, id);
    // Walks the direct children in z-order and takes the first whose id has a low word of 0xFFFF,
    // so when several statics share that id only the first counts.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (LOWORD(GetDlgCtrlID(child)) == 0xFFFF)
            return child;
    return nullptr;
}

RECT clientRect(HWND dialog, HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    // Converts both screen corners of the window rectangle into the dialog's client coordinates,
    // which is the frame SetWindowPos expects for a child.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

DestinationDialog::DestinationDialog(PluginModule& module, HWND owner, std::string initialFolder)
    : m_module(module), m_owner(owner), m_initialFolder(std::move(initialFolder))
{
}

bool DestinationDialog::run()
{
    const std::string title = m_module.loadString(IDS_SELECT_DIRECTORY);
    const std::string filter = dialogFilter(m_module.loadString(IDS_DESTINATION_FILTER));
    std::vector<char> name(MAX_PATH + 1, '\0');
    // Seeds the name box with the placeholder and its NUL; the path handed back then ends in it,
    // e.g. C:\Mail\A, which folderPart cuts back to C:\Mail.
    std::copy(std::begin(kPlaceholderName), std::end(kPlaceholderName), name.begin());

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_owner;
    dialog.hInstance = m_module.resources();
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrInitialDir = m_initialFolder.empty() ? nullptr : m_initialFolder.c_str();
    dialog.lpstrTitle = title.c_str();
    // There is no OFN_EXPLORER flag, so the hook receives the old-style dialog itself, whose
    // controls carry the dlgs.h ids that arrangeControls moves.
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK;
    dialog.lCustData = reinterpret_cast<LPARAM>(this);
    dialog.lpfnHook = hookProc;
    // Cancel and dialog failure both return false here; m_folder then keeps its previous value.
    if (!GetSaveFileNameA(&dialog))
        return false;
    m_folder = folderPart(name.data());
    return true;
}

UINT_PTR CALLBACK DestinationDialog::hookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // The lParam of WM_INITDIALOG is the OPENFILENAMEA passed to GetSaveFileNameA, and run set
        // its lCustData to this object.
        auto* self = reinterpret_cast<DestinationDialog*>(reinterpret_cast<OPENFILENAMEA*>(lParam)->lCustData);
        self->arrangeControls(dialog);
        return TRUE;
    }
    // For WM_CTLCOLOR* messages this returns a brush, which marks the message as handled; for
    // everything else it returns 0 and the dialog's default handling applies.
    return static_cast<UINT_PTR>(PluginModule::get().dialogColour(message, wParam));
}

void DestinationDialog::arrangeControls(HWND dialog)
{
    // each moved control takes its reference's left edge and keeps its right edge, top and height
    static constexpr std::pair<int, int> kMoves[] = {
        {stc3, kUnnamedStatic}, {edt1, stc1}, {lst1, lst2}, {stc2, stc4}, {cmb1, cmb2}};
    for (const auto& [referenceId, movedId] : kMoves) {
        HWND reference = dialogItem(dialog, referenceId);
        HWND moved = dialogItem(dialog, movedId);
        if (!reference || !moved)
            continue;
        RECT from = clientRect(dialog, reference);
        RECT to = clientRect(dialog, moved);
        // Example: reference left 10 and moved {120, 30, 250, 50} give x 10, y 30, width 240,
        // height 20, so the control stretches left to 10 while its right edge stays at 250.
        SetWindowPos(moved, nullptr, from.left, to.top, to.right - from.left, to.bottom - to.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Hides exactly the reference controls of kMoves, whose places the moved controls now fill.
    for (int hidden : {stc3, edt1, lst1, stc2, cmb1})
        if (HWND control = dialogItem(dialog, hidden))
            ShowWindow(control, SW_HIDE);
    SetDlgItemTextA(dialog, IDOK, m_module.loadString(IDS_EXTRACT_HERE).c_str());
    if (HWND label = dialogItem(dialog, kUnnamedStatic))
        SetWindowTextA(label, m_module.loadString(IDS_DESTINATION_LABEL).c_str());
}

std::string folderPart(const std::string& path)
{
    // Either separator counts. A path with neither gives an empty folder, and C:\A gives C: with
    // no trailing separator.
    size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

}  // namespace cms
