// The main form: the background picture, the product tree, the logo, the
// disk-space box, the instruction pane and the INSTALL, MORE INFO and EXIT
// buttons. It owns the catalog (CExecutive) and turns button presses into the
// install flow, the More Info document and exit.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <memory>
#include <string>

#include "catalog/executive.h"
#include "ui/bitmap_button.h"
#include "ui/window.h"
#include "util/win_handles.h"

namespace ui {

class CMainFrame;

// Tree state images of product items.
constexpr int kStateInstalling = 2;
constexpr int kStateInstalled = 3;
constexpr int kStateNotInstalled = 4;

constexpr RECT kFormRect = {0, 0, 600, 420};
constexpr RECT kDragBand = {0, 0, 600, 60};

class CSetupForm : public Window {
public:
    explicit CSetupForm(CMainFrame& frame) : m_frame(frame) {}
    ~CSetupForm() override;

    bool Create(HWND parent);
    // Loads the catalog and builds the controls; runs once, before the frame shows.
    void OnInitialUpdate();
    // Keys of the form (Enter, Tab): true when consumed.
    bool PreTranslateMessage(const MSG& message);
    void OnActivateView();

    void OnInstall();
    void OnMoreInfo();
    void OnExit();
    void OnSelChanged(const NMTREEVIEWA& change);
    // Ends the launch being followed (the watch, a failed start, or the
    // registered message that another program sends to the frame).
    void OnLaunchFinished(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    // Windows asks to end the session; may register the shell to run after the restart.
    BOOL OnQueryEndSession();

    int GetSelectedProduct() const;
    HTREEITEM FindProductItem(int productIndex) const;
    void SetProductState(int productIndex, int stateImage);
    void ShowMoreInfoDialog();

    CExecutive& Executive() { return *m_executive; }

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint();
    LRESULT OnNotify(const NMHDR& header);
    void OnDoubleClick();
    bool OnSetCursor(HWND over);

    bool CreateTree();
    void CreateImageLists();
    void FillTree();
    void RefreshInstalledStates();
    void CreatePanes();
    bool CreateButtons();
    void DestroyButtons();
    void ShowInstructions(const std::string& rtf);
    void ShowLogo(const DibPicture* logo);
    void ShowDiskSpace(int kilobytes);
    int GroupImageFor(const std::string& groupName) const;
    bool ConfirmInstallMessage(const CProduct& product);
    bool CheckPrerequisites(const CProduct& product);
    // The launcher's part of the install flow and its end (setup_form_launch.cpp).
    void LaunchProduct(int productIndex);
    int MessageBoxText(const std::string& text, UINT type, const char* caption = nullptr) const;

    CMainFrame& m_frame;
    // Held through a pointer so that a launch worker still waiting for its
    // installer at exit never sees it freed (see ~CSetupForm).
    std::unique_ptr<CExecutive> m_executive = std::make_unique<CExecutive>();
    std::string m_suite;
    int m_platformCode = 0;
    win::Bitmap m_background;
    SIZE m_backgroundSize = {};
    RECT m_logoRect = {};
    const DibPicture* m_logo = nullptr;
    int m_groupImage = 0;
    int m_demoGroupImage = 0;
    HTREEITEM m_firstGroupItem = nullptr;
    bool m_rebootPending = false;
    int m_missedWatchTicks = 0;
    static constexpr int kMissedWatchTickLimit = 1;

    HWND m_tree = nullptr;
    HWND m_diskSpace = nullptr;
    HWND m_instructions = nullptr;
    win::ImageList m_images;
    win::ImageList m_stateImages;
    std::unique_ptr<BitmapButton> m_install;
    std::unique_ptr<BitmapButton> m_moreInfo;
    std::unique_ptr<BitmapButton> m_exit;
};

}  // namespace ui
