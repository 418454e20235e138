// The More Info dialog (resource 171): the catalog's MOREINFOFILE shown as rich
// text in a pane that takes the place of the dialog's placeholder.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

class CMoreInfoDlg {
public:
    CMoreInfoDlg(std::string catalogPath, std::string appFolder)
        : m_catalogPath(std::move(catalogPath)), m_appFolder(std::move(appFolder)) {}

    INT_PTR DoModal(HWND owner);
    // Reads the document: at most 131071 bytes, exactly the bytes read.
    void SetMoreInfo(const std::string& path);
    const std::string& Text() const { return m_text; }

private:
    static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog();

    std::string m_catalogPath;
    std::string m_appFolder;
    std::string m_text;
    HWND m_dialog = nullptr;
};

}  // namespace ui
