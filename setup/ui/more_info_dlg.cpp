/*
 * Modal dialog that shows a document named by the catalog as rich text. DoModal passes the object
 * as the dialog's init parameter. Procedure stores that pointer in DWLP_USER and calls
 * OnInitDialog, which reads the file through SetMoreInfo. It then puts a read-only rich edit over
 * the placeholder's rectangle, hides the placeholder and streams the text in. A left click inside
 * kDragBand moves the dialog as a caption drag would.
 */
#include "ui/more_info_dlg.h"

#include <richedit.h>

#include <new>

#include "res/resource.h"
#include "ui/setup_form.h"
#include "ui/window.h"
#include "util/shell_exceptions.h"
#include "util/shell_file.h"
#include "util/shell_utilities.h"

namespace ui {

namespace {
// Cap on the bytes read; a longer file is cut at this length.
constexpr size_t kMoreInfoLimit = 131071;
}

INT_PTR CMoreInfoDlg::DoModal(HWND owner)
{
    return DialogBoxParamA(ModuleInstance(), MAKEINTRESOURCEA(IDD_MOREINFO), owner, Procedure,
                           reinterpret_cast<LPARAM>(this));
}

void CMoreInfoDlg::SetMoreInfo(const std::string& path)
{
    try {
        ShellFile file;
        file.OpenForReading(path);
        // The buffer starts at the cap and shrinks to the count read, so a 500-byte file gives a
        // 500-byte string. m_text is replaced only on success and keeps its old value when an
        // exception is caught.
        std::string bytes(kMoreInfoLimit, '\0');
        bytes.resize(file.Read(bytes.data(), kMoreInfoLimit));
        m_text = std::move(bytes);
    } catch (const CFileException&) {
        ReportApiError("CMoreInfoDlg::SetMoreInfo - File Exception");
    } catch (const std::bad_alloc&) {
        ReportApiError("CMoreInfoDlg::SetMoreInfo - Memory Allocation Exception");
    }
}

BOOL CMoreInfoDlg::OnInitDialog()
{
    std::string value = ReadProfileString(m_catalogPath, "GLOBAL", "MOREINFOFILE", "");
    // The document is looked up one folder above the application folder; e.g. folder "C:\App\" and
    // value "Info.rtf" give "C:\App\..\Info.rtf".
    std::string path = FormatText("%s..\\%s", m_appFolder.c_str(), value.c_str());
    if (!value.empty())
        SetMoreInfo(path);

    HWND placeholder = GetDlgItem(m_dialog, IDC_MOREINFO_PLACEHOLDER);
    RECT r = {};
    // The placeholder's screen rectangle is mapped into dialog client coordinates; with no
    // placeholder the pane is created at the origin with zero size.
    if (placeholder) {
        GetWindowRect(placeholder, &r);
        MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT*>(&r), 2);
        ShowWindow(placeholder, SW_HIDE);
    }
    HWND pane = CreateWindowExA(WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME, RICHEDIT_CLASSA, "",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL |
                                    ES_READONLY,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, m_dialog,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_INSTRUCTIONS)), ModuleInstance(),
                                nullptr);
    if (!pane)
        return TRUE;
    SendMessageA(pane, EM_SETREADONLY, TRUE, 0);
    // With no text the dialog closes at once with IDOK.
    if (m_text.empty()) {
        EndDialog(m_dialog, IDOK);
        return TRUE;
    }
    // The stream callback gets a pointer to this copy, not to m_text.
    std::string text = m_text;
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&text);
    stream.pfnCallback = RichEditStreamCallback;
    SendMessageA(pane, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    SendMessageA(pane, EM_SETREADONLY, TRUE, 0);
    SetFocus(pane);
    return FALSE;  // the focus is set
}

INT_PTR CALLBACK CMoreInfoDlg::Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Before WM_INITDIALOG the user slot is unset, so the value read here is replaced in that case
    // and is not used by the other cases.
    auto* self = reinterpret_cast<CMoreInfoDlg*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        self = reinterpret_cast<CMoreInfoDlg*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        self->m_dialog = dialog;
        return self->OnInitDialog();
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN: {
        // Casting to short keeps negative client coordinates negative.
        POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (PtInRect(&kDragBand, at)) {
            ClientToScreen(dialog, &at);
            // Posting a caption hit to the dialog starts the system move, as if its title bar were
            // dragged.
            PostMessageA(dialog, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
            return TRUE;
        }
        break;
    }
    default:
        break;
    }
    (void)self;
    return FALSE;
}

}  // namespace ui
