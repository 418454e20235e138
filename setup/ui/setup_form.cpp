/*
 * Main form of the installer. It holds a tree of product groups and products, a logo, a rich-text
 * instruction pane, a disk-space box and three bitmap buttons, all over a background bitmap.
 * OnInitialUpdate builds these in a fixed order: catalog initialisation, background, tree, image
 * lists, tree items, installed states, panes, then buttons. Tree selection changes go through
 * OnSelChanged, which fills the panes from the selected product or group. Install, More Info and
 * Exit start from button clicks, Enter or a double-click. The executive object shared by these
 * methods holds the catalog, the products and a current-product selection, which OnInstall and
 * RefreshInstalledStates set and clear.
 */
#include "ui/setup_form.h"

#include <richedit.h>
#include <shellapi.h>

#include <new>

#include "catalog/prerequisites.h"
#include "launch/launcher.h"
#include "res/resource.h"
#include "ui/main_frame.h"
#include "ui/more_info_dlg.h"
#include "ui/shell_palette.h"
#include "ui/splash_window.h"
#include "util/shell_utilities.h"

namespace ui {

namespace {

// Positions in the form's client coordinates, in pixels, of the child controls and the areas
// painted by OnPaint.
constexpr RECT kTreeRect = {18, 65, 262, 410};
constexpr RECT kLogoRect = {270, 65, 470, 125};
constexpr RECT kDiskSpaceRect = {490, 100, 540, 120};
constexpr RECT kInstructionRect = {270, 135, 585, 345};
constexpr POINT kInstallAt = {270, 355};
constexpr POINT kMoreInfoAt = {365, 355};
constexpr POINT kExitAt = {460, 355};
// Selected image given to a group while it is inserted; FillTree sets the group's own image right
// after.
constexpr int kGroupSelectedImageAtFirst = 7;
// White pixels in the list bitmaps become transparent when added to an image list.
constexpr COLORREF kMaskColour = RGB(255, 255, 255);
constexpr UINT kFormId = 0xE900;  // the frame's one pane

// Shows the wait cursor for one scope.
class WaitCursor {
public:
    // The previous cursor is saved here and put back when the scope ends.
    WaitCursor() : m_old(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_old); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_old;
};

HWND CreateChild(HWND parent, const char* className, DWORD style, DWORD exStyle, const RECT& r, UINT id)
{
    return CreateWindowExA(exStyle, className, "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ModuleInstance(), nullptr);
}

void UseDialogFont(HWND control) { SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE); }

// The bitmap resource laid out in whole cells of cellWidth (the part of a last
// cell the bitmap lacks is white, which the image list treats as transparent).
win::Bitmap LoadCellBitmap(int id, int cellWidth, int& cells)
{
    win::Bitmap source(static_cast<HBITMAP>(
        LoadImageA(ModuleInstance(), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    BITMAP info = {};
    cells = 0;
    if (!source || !GetObjectA(source.get(), sizeof info, &info))
        return {};
    // Rounds up to whole cells; e.g. a bitmap 100 pixels wide with 16-pixel cells gives 7 cells
    // and a 112-pixel padded bitmap.
    cells = (info.bmWidth + cellWidth - 1) / cellWidth;
    HDC screen = GetDC(nullptr);
    win::Bitmap padded(CreateCompatibleBitmap(screen, cells * cellWidth, info.bmHeight));
    win::MemoryDC target(CreateCompatibleDC(screen));
    win::MemoryDC from(CreateCompatibleDC(screen));
    // The screen DC is needed only to make compatible objects, so it is released before drawing.
    ReleaseDC(nullptr, screen);
    if (!padded || !target || !from)
        return {};
    {
        // The scope ends both selections before padded is returned for the image list.
        win::SelectedObject intoTarget(target.get(), padded.get());
        win::SelectedObject intoFrom(from.get(), source.get());
        RECT all = {0, 0, cells * cellWidth, info.bmHeight};
        // White fill first, so the padding after the last cell is masked out like the rest of the
        // white.
        FillRect(target.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        BitBlt(target.get(), 0, 0, info.bmWidth, info.bmHeight, from.get(), 0, 0, SRCCOPY);
    }
    return padded;
}

win::ImageList LoadImageList(int id, int cellWidth, int cellHeight)
{
    int cells = 0;
    win::Bitmap bitmap = LoadCellBitmap(id, cellWidth, cells);
    // The list starts with room for every cell and grows by one for each extra image.
    win::ImageList list(ImageList_Create(cellWidth, cellHeight, ILC_COLOR24 | ILC_MASK, cells, 1));
    if (list && bitmap)
        ImageList_AddMasked(list.get(), bitmap.get(), kMaskColour);
    return list;
}

bool ContainsPoint(const RECT& r, POINT p) { return PtInRect(&r, p) != FALSE; }

}  // namespace

CSetupForm::~CSetupForm()
{
    // A worker may still wait for its installer's temporary files (minutes at
    // most); the process is ending, so its catalog is left to it rather than
    // freed under it.
    if (HANDLE worker = m_executive->LaunchThreadHandle(); worker && WaitForSingleObject(worker, 0) == WAIT_TIMEOUT)
        (void)m_executive.release();

    // the controls go before the image lists they show
    if (m_hwnd) {
        SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
}

bool CSetupForm::Create(HWND parent)
{
    CreateArgs args;
    args.className = "CorvexShellForm";
    args.style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
    args.rect = kFormRect;
    args.parent = parent;
    args.id = kFormId;
    return CreateBound(args);
}

// ----------------------------------------------------------------- first update

void CSetupForm::OnInitialUpdate()
{
    // A full repaint is queued before anything is built.
    InvalidateRect(m_hwnd, nullptr, TRUE);
    m_platformCode = GetPlatformCode();
    // The catalog must be initialised before its path, icons, groups and products are read below.
    m_executive->Initialize();
    m_suite = UpperText(ReadProfileString(m_executive->CatalogPath(), "GLOBAL", "SUITE", ""));

    // The suite name read from the catalog picks one of two background bitmaps.
    int backgroundId = IsLinkHarborSuite(m_suite) ? IDB_BACKGROUND_LINKHARBOR : IDB_BACKGROUND_DEFAULT;
    m_background.reset(static_cast<HBITMAP>(
        LoadImageA(ModuleInstance(), MAKEINTRESOURCEA(backgroundId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    BITMAP info = {};
    if (m_background && GetObjectA(m_background.get(), sizeof info, &info))
        m_backgroundSize = {info.bmWidth, info.bmHeight};

    // Without the tree, nothing after it is built.
    if (!CreateTree())
        return;
    CreateImageLists();
    FillTree();
    // Runs after FillTree because it updates tree items that it finds by product index.
    RefreshInstalledStates();

    m_logoRect = kLogoRect;
    // Null shows the suite logo.
    ShowLogo(nullptr);
    CreatePanes();
    ShowInstructions({});
    // Without buttons, the disk-space text and the initial focus are left unset.
    if (!CreateButtons())
        return;
    ShowDiskSpace(0);
    SetFocus(m_install->Hwnd());
}

bool CSetupForm::CreateTree()
{
    DWORD style = WS_CHILD | WS_VISIBLE | WS_DLGFRAME | WS_GROUP | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                  TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    m_tree = CreateChild(m_hwnd, WC_TREEVIEWA, style, 0, kTreeRect, IDC_PRODUCT_TREE);
    if (!m_tree)
        return false;
    // The extended style is changed after creation, so SWP_FRAMECHANGED at the same rectangle
    // makes the control redraw its frame with it.
    SetWindowLongPtrA(m_tree, GWL_EXSTYLE, WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME);
    const RECT& r = kTreeRect;
    SetWindowPos(m_tree, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    UseDialogFont(m_tree);
    return true;
}

void CSetupForm::CreateImageLists()
{
    m_images = LoadImageList(IDB_TREE_IMAGES, 16, 14);
    if (m_images) {
        int cells = ImageList_GetImageCount(m_images.get());
        // Product icons overwrite the first cells in product order, so a tree item can use its
        // product index as its image. A product past the cell count has no cell, and one without
        // an icon keeps the bitmap's cell.
        for (int i = 0; i < m_executive->ProductCount() && i < cells; ++i) {
            const CProduct* product = m_executive->Product(i);
            if (product && product->Icon())
                ImageList_ReplaceIcon(m_images.get(), i, product->Icon());
        }
        if (m_executive->SuiteIcon()) {
            // Index -1 appends the icon; a valid result becomes the group image, otherwise the
            // previous value stays.
            int index = ImageList_ReplaceIcon(m_images.get(), -1, m_executive->SuiteIcon());
            if (index >= 0)
                m_groupImage = index;
        }
        if (m_executive->DemoIcon()) {
            int index = ImageList_ReplaceIcon(m_images.get(), -1, m_executive->DemoIcon());
            if (index >= 0)
                m_demoGroupImage = index;
        }
    }
    m_stateImages = LoadImageList(IDB_STATE_IMAGES, 21, 16);
    TreeView_SetImageList(m_tree, m_images.get(), TVSIL_NORMAL);
    TreeView_SetImageList(m_tree, m_stateImages.get(), TVSIL_STATE);
}

int CSetupForm::GroupImageFor(const std::string& groupName) const
{
    // Any group name that contains DEMO, in any case, uses the demo icon.
    return UpperText(groupName).find("DEMO") != std::string::npos ? m_demoGroupImage : m_groupImage;
}

void CSetupForm::FillTree()
{
    const auto& groups = m_executive->GroupNames();
    for (size_t g = 0; g < groups.size(); ++g) {
        TVINSERTSTRUCTA insert = {};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = const_cast<char*>(groups[g].c_str());
        insert.item.iImage = GroupImageFor(groups[g]);
        insert.item.iSelectedImage = kGroupSelectedImageAtFirst;
        HTREEITEM group = TreeView_InsertItem(m_tree, &insert);
        if (!group)
            continue;
        // TreeView_SelectItem sends a selection-change notification for each new group while the
        // tree is being filled.
        TreeView_SelectItem(m_tree, group);
        TVITEMA item = {};
        item.mask = TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        item.hItem = group;
        // Group and product items both keep an index in lParam, a group index here and a product
        // index below; only having a parent marks a product.
        item.lParam = static_cast<LPARAM>(g);
        item.iImage = item.iSelectedImage = GroupImageFor(groups[g]);
        TreeView_SetItem(m_tree, &item);
        TreeView_Expand(m_tree, group, TVE_EXPAND);
        if (!m_firstGroupItem)
            m_firstGroupItem = group;

        // Products are matched to groups by name, so a product whose group name is not in the list
        // never appears.
        for (int j = 0; j < m_executive->ProductCount(); ++j) {
            const CProduct* product = m_executive->Product(j);
            if (!product || product->GroupName() != groups[g])
                continue;
            TVINSERTSTRUCTA child = {};
            child.hParent = group;
            child.hInsertAfter = TVI_LAST;
            child.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM;
            child.item.pszText = const_cast<char*>(product->Title().c_str());
            child.item.iImage = child.item.iSelectedImage = j;
            // Every product starts with the not-installed state image; RefreshInstalledStates then
            // sets its real state.
            child.item.state = INDEXTOSTATEIMAGEMASK(kStateNotInstalled);
            child.item.stateMask = TVIS_STATEIMAGEMASK;
            child.item.lParam = j;
            TreeView_InsertItem(m_tree, &child);
        }
        TreeView_Expand(m_tree, group, TVE_EXPAND);
    }
    // The root is the first group, so the tree ends up with that group selected.
    if (HTREEITEM first = TreeView_GetRoot(m_tree))
        TreeView_SelectItem(m_tree, first);
}

void CSetupForm::RefreshInstalledStates()
{
    for (int i = 0; i < m_executive->ProductCount(); ++i) {
        // Each product is made current so its installed state can be refreshed; afterwards the
        // selection is set to -1 so no product stays current.
        m_executive->SelectProduct(i);
        CProduct* product = m_executive->CurrentProduct();
        if (!product)
            continue;
        product->UpdateInstalledState();
        SetProductState(i, product->Installed() ? kStateInstalled : kStateNotInstalled);
    }
    m_executive->SelectProduct(-1);
}

void CSetupForm::CreatePanes()
{
    // Disabled and read-only, so the box only shows text.
    m_diskSpace = CreateChild(m_hwnd, "EDIT", WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_BORDER | ES_CENTER | ES_READONLY,
                              WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME, kDiskSpaceRect,
                              IDC_DISKSPACE);
    UseDialogFont(m_diskSpace);
    m_instructions = CreateChild(m_hwnd, RICHEDIT_CLASSA,
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL |
                                     ES_READONLY,
                                 WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME, kInstructionRect, IDC_INSTRUCTIONS);
    if (m_instructions)
        SendMessageA(m_instructions, EM_SETREADONLY, TRUE, 0);
}

bool CSetupForm::CreateButtons()
{
    try {
        m_install = std::make_unique<BitmapButton>();
        // For each button: create it at its point, load its pictures by resource name, then size
        // it to the up picture. More Info and Exit have no disabled picture, so a disabled one
        // shows its up picture.
        m_install->Create(m_hwnd, "INSTALL", IDC_INSTALL, kInstallAt.x, kInstallAt.y);
        m_install->LoadBitmaps("InstallU", "InstallD", "InstallF", "InstallX");
        m_install->SizeToContent();
        m_moreInfo = std::make_unique<BitmapButton>();
        m_moreInfo->Create(m_hwnd, "MOREINFO", IDC_MOREINFO, kMoreInfoAt.x, kMoreInfoAt.y);
        m_moreInfo->LoadBitmaps("MoreInfoU", "MoreInfoD", "MoreInfoF");
        m_moreInfo->SizeToContent();
        m_exit = std::make_unique<BitmapButton>();
        m_exit->Create(m_hwnd, "EXIT", IDC_EXIT, kExitAt.x, kExitAt.y);
        m_exit->LoadBitmaps("ExitU", "ExitD", "ExitF");
        m_exit->SizeToContent();
    } catch (const std::bad_alloc&) {
        MessageBoxText("Out of memory. Can't display buttons.", MB_OK | MB_ICONEXCLAMATION, "Error");
        // Buttons made before the failure are released too.
        DestroyButtons();
        return false;
    }
    return true;
}

void CSetupForm::DestroyButtons()
{
    m_install.reset();
    m_moreInfo.reset();
    m_exit.reset();
}

// ----------------------------------------------------------------- tree and panes

int CSetupForm::GetSelectedProduct() const
{
    // Only child items count as products; a group item, no selection or no tree gives -1.
    if (!m_tree)
        return -1;
    HTREEITEM selected = TreeView_GetSelection(m_tree);
    if (!selected || !TreeView_GetParent(m_tree, selected))
        return -1;
    TVITEMA item = {};
    item.mask = TVIF_PARAM;
    item.hItem = selected;
    if (!TreeView_GetItem(m_tree, &item))
        return -1;
    return static_cast<int>(item.lParam);
}

HTREEITEM CSetupForm::FindProductItem(int productIndex) const
{
    if (!m_tree)
        return nullptr;
    // Linear scan over every group's children; an index found in no group gives null, and
    // SetProductState then does nothing.
    for (HTREEITEM group = TreeView_GetRoot(m_tree); group; group = TreeView_GetNextSibling(m_tree, group)) {
        for (HTREEITEM child = TreeView_GetChild(m_tree, group); child;
             child = TreeView_GetNextSibling(m_tree, child)) {
            TVITEMA item = {};
            item.mask = TVIF_PARAM;
            item.hItem = child;
            if (TreeView_GetItem(m_tree, &item) && item.lParam == productIndex)
                return child;
        }
    }
    return nullptr;
}

void CSetupForm::SetProductState(int productIndex, int stateImage)
{
    HTREEITEM found = FindProductItem(productIndex);
    if (!found)
        return;
    TVITEMA item = {};
    item.mask = TVIF_STATE;
    item.hItem = found;
    // INDEXTOSTATEIMAGEMASK moves the state image index into the item's state-image bits; only
    // those bits change, because of stateMask.
    item.state = INDEXTOSTATEIMAGEMASK(stateImage);
    item.stateMask = TVIS_STATEIMAGEMASK;
    TreeView_SetItem(m_tree, &item);
}

void CSetupForm::OnSelChanged(const NMTREEVIEWA& change)
{
    HTREEITEM selected = change.itemNew.hItem;
    if (!selected)
        return;
    TVITEMA item = {};
    item.mask = TVIF_PARAM;
    item.hItem = selected;
    if (!TreeView_GetItem(m_tree, &item))
        return;
    int index = static_cast<int>(item.lParam);
    const CProduct* product = m_executive->Product(index);
    // An item with a parent is a product. Otherwise lParam is a group index into GroupRTFTexts,
    // and an index out of range gives empty text, which ShowInstructions replaces with the
    // default.
    if (product && TreeView_GetParent(m_tree, selected)) {
        ShowInstructions(product->InstructionText());
        ShowLogo(&product->Logo());
        ShowDiskSpace(product->DiskSpaceRequired());
        return;
    }
    const auto& groupTexts = m_executive->GroupRTFTexts();
    ShowInstructions(index >= 0 && static_cast<size_t>(index) < groupTexts.size() ? groupTexts[index] : std::string());
    ShowLogo(m_executive->GroupLogo(index));
    ShowDiskSpace(0);
}

void CSetupForm::ShowInstructions(const std::string& rtf)
{
    if (!m_instructions)
        return;
    std::string text = rtf;
    // Fallback order: the given text, then the catalog's default RTF, then the default
    // instruction.
    if (text.empty())
        text = m_executive->DefaultRTFText();
    if (text.empty())
        text = m_executive->DefaultInstruction();
    // Redraw is off while streaming and turned back on afterwards, so the pane repaints once, with
    // the new text.
    SendMessageA(m_instructions, WM_SETREDRAW, FALSE, 0);
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&text);
    stream.pfnCallback = RichEditStreamCallback;
    SendMessageA(m_instructions, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    SendMessageA(m_instructions, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(m_instructions, nullptr, TRUE);
}

void CSetupForm::ShowLogo(const DibPicture* logo)
{
    // A null or unloaded logo falls back to the suite logo; only the logo rectangle is
    // invalidated, without erasing.
    m_logo = logo && logo->IsLoaded() ? logo : &m_executive->SuiteLogo();
    InvalidateRect(m_hwnd, &m_logoRect, FALSE);
}

void CSetupForm::ShowDiskSpace(int kilobytes)
{
    // On the Win95 platform code the number gets four leading spaces; e.g. 1200 shows as "
    // 1200".
    if (m_diskSpace)
        SetWindowTextA(m_diskSpace, FormatText(m_platformCode == kPlatformWin95 ? "    %d" : "%d", kilobytes).c_str());
}

// ----------------------------------------------------------------- painting

void CSetupForm::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hwnd, &paint);
    {
        // The palette is realised in both the paint DC and the memory DC, so the blit maps colours
        // through it.
        RealizedPalette realized(dc, m_frame.Palette());
        if (m_background) {
            win::MemoryDC memory(CreateCompatibleDC(dc));
            if (memory) {
                RealizedPalette memoryPalette(memory.get(), m_frame.Palette(), true);
                win::SelectedObject selected(memory.get(), m_background.get());
                // The background is copied at its own size from the origin; WM_ERASEBKGND is not
                // erased, so this blit is all the background painting.
                BitBlt(dc, 0, 0, m_backgroundSize.cx, m_backgroundSize.cy, memory.get(), 0, 0, SRCCOPY);
            }
        } else {
            // Without a background, only the update rectangle is filled light grey.
            FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
        }
        if (m_logo && m_logo->IsLoaded())
            m_logo->Draw(dc, m_logoRect.left, m_logoRect.top);
    }
    EndPaint(m_hwnd, &paint);
}

// ----------------------------------------------------------------- keys, mouse, focus

bool CSetupForm::PreTranslateMessage(const MSG& message)
{
    // Acts only on key-downs sent to the form or its descendants, and only once the Install button
    // exists.
    if (message.message != WM_KEYDOWN || !m_install)
        return false;
    if (message.hwnd != m_hwnd && !IsChild(m_hwnd, message.hwnd))
        return false;
    HWND focus = GetFocus();
    // Enter acts on the focused button; anywhere else, the tree included, it means Install.
    // Returning true keeps the key from being dispatched.
    if (message.wParam == VK_RETURN) {
        if (m_moreInfo && focus == m_moreInfo->Hwnd())
            OnMoreInfo();
        else if (m_exit && focus == m_exit->Hwnd())
            OnExit();
        else
            OnInstall();
        return true;
    }
    if (message.wParam == VK_TAB) {
        // Tab goes Install → More Info → Exit → tree; from the tree or any other window it goes
        // back to Install.
        HWND next = m_install->Hwnd();
        if (focus == m_install->Hwnd() && m_moreInfo)
            next = m_moreInfo->Hwnd();
        else if (m_moreInfo && focus == m_moreInfo->Hwnd() && m_exit)
            next = m_exit->Hwnd();
        else if (m_exit && focus == m_exit->Hwnd() && m_tree)
            next = m_tree;
        SetFocus(next);
        return true;
    }
    return false;
}

void CSetupForm::OnActivateView()
{
    if (m_install)
        SetFocus(m_install->Hwnd());
}

bool CSetupForm::OnSetCursor(HWND over)
{
    // The first of the four controls under the cursor gets the focus if it is enabled and not
    // focused yet. The result is false, and WM_SETCURSOR still goes to default handling.
    for (HWND control : {m_tree, m_install ? m_install->Hwnd() : nullptr, m_moreInfo ? m_moreInfo->Hwnd() : nullptr,
                         m_exit ? m_exit->Hwnd() : nullptr}) {
        if (control && over == control && GetFocus() != control && IsWindowEnabled(control)) {
            SetFocus(control);
            break;
        }
    }
    return false;
}

void CSetupForm::OnDoubleClick()
{
    // Group items are ignored; a disabled Install button is taken to mean an install is running.
    if (GetSelectedProduct() < 0)
        return;
    if (m_install && IsWindowEnabled(m_install->Hwnd()))
        OnInstall();
    else
        MessageBoxText("Please complete the installation in progress\nbefore launching another installer.", MB_OK);
}

LRESULT CSetupForm::OnNotify(const NMHDR& header)
{
    if (header.idFrom != IDC_PRODUCT_TREE)
        return 0;
    if (header.code == TVN_SELCHANGEDA) {
        OnSelChanged(reinterpret_cast<const NMTREEVIEWA&>(header));
    } else if (header.code == NM_DBLCLK) {
        // Read before OnDoubleClick runs; returning 1 for a product item tells the tree its
        // default double-click handling is not wanted.
        bool productItem = GetSelectedProduct() >= 0;
        OnDoubleClick();
        return productItem ? 1 : 0;
    }
    return 0;
}

LRESULT CSetupForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // The background is left to OnPaint; returning 1 reports the erase as done.
        return 1;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case IDC_INSTALL: OnInstall(); return 0;
            case IDC_MOREINFO: OnMoreInfo(); return 0;
            case IDC_EXIT: OnExit(); return 0;
            default: break;
            }
        }
        break;
    case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Owner-drawn buttons are matched by handle; a draw for any other control goes to default
        // handling.
        for (const auto* button : {m_install.get(), m_moreInfo.get(), m_exit.get()}) {
            if (button && button->Hwnd() == item.hwndItem) {
                button->DrawItem(item, m_frame.Palette());
                return TRUE;
            }
        }
        break;
    }
    case WM_TIMER:
        OnTimer(wParam);
        break;  // the default handling runs after the watch as well
    case WM_LBUTTONDOWN: {
        POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // The click is posted to the frame as a caption hit, so the whole frame moves.
        if (ContainsPoint(kDragBand, at)) {
            ClientToScreen(m_hwnd, &at);
            PostMessageA(m_frame.Hwnd(), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
            return 0;
        }
        break;
    }
    case WM_SETCURSOR:
        OnSetCursor(reinterpret_cast<HWND>(wParam));
        break;
    case WM_QUERYENDSESSION:
        return OnQueryEndSession();
    default:
        break;
    }
    return Default(message, wParam, lParam);
}

// ----------------------------------------------------------------- install flow

int CSetupForm::MessageBoxText(const std::string& text, UINT type, const char* caption) const
{
    // Message boxes are owned by the frame and use its title unless a caption is given.
    return MessageBoxA(m_frame.Hwnd(), text.c_str(), caption ? caption : m_frame.Title().c_str(), type);
}

bool CSetupForm::ConfirmInstallMessage(const CProduct& product)
{
    if (product.InstallMessage().empty())
        return true;
    // the catalog's text is shown as it stands: a '%' in it is no format
    std::string text = product.InstallMessage() + "\n\nDo you want to continue?";
    // Any answer but No continues.
    return MessageBoxText(text, MB_YESNO | MB_ICONQUESTION) != IDNO;
}

bool CSetupForm::CheckPrerequisites(const CProduct& product)
{
    const char* title = product.Title().c_str();
    // Facts from the executive and the product are reduced to one outcome. Confirm continues
    // unless Cancel is chosen, refuse stops after a message, warn continues after a message, and
    // proceed continues without a message.
    switch (DecidePrerequisites(GatherPrerequisiteFacts(*m_executive, product))) {
    case PrerequisiteOutcome::ConfirmClientRunning:
        return MessageBoxText(FormatText("Before installing %s, there should be a check mark next to Corvex Pro 4.0, "
                                         "signifying that it's been installed, and Corvex Pro\xA0should not be "
                                         "running.\n\nDo you want to continue with the installation of %s?",
                                         title, title),
                              MB_OKCANCEL | MB_ICONWARNING) != IDCANCEL;
    case PrerequisiteOutcome::RefuseClientRequired:
        MessageBoxText(FormatText("Corvex Pro is required.\nPlease install Corvex Pro, then install %s.", title),
                       MB_OK | MB_ICONSTOP);
        return false;
    case PrerequisiteOutcome::WarnClientRecommended:
        MessageBoxText(FormatText("Corvex Pro is recommended.\nYou should install Corvex Pro, then install %s.", title),
                       MB_OK | MB_ICONINFORMATION);
        return true;
    case PrerequisiteOutcome::Proceed:
        break;
    }
    return true;
}

void CSetupForm::OnInstall()
{
    int index = GetSelectedProduct();
    if (index < 0)
        return;
    m_executive->SelectProduct(index);
    CProduct* product = m_executive->CurrentProduct();
    if (!product)
        return;
    if (!ConfirmInstallMessage(*product)) {
        // The selection is cleared on every refusal so no product stays current.
        m_executive->SelectProduct(-1);
        return;
    }
    // The wait cursor lasts through the prerequisite check and the launch and is restored on
    // return.
    WaitCursor wait;
    if (!CheckPrerequisites(*product)) {
        m_executive->SelectProduct(-1);
        return;
    }
    LaunchProduct(index);
}

// ----------------------------------------------------------------- More Info, exit

void CSetupForm::OnMoreInfo()
{
    try {
        // A held Shift key shows the built-in dialog instead of an outside program.
        if (GetKeyState(VK_SHIFT) < 0) {
            ShowMoreInfoDialog();
            return;
        }
        std::string value = ReadProfileString(m_executive->CatalogPath(), "GLOBAL", "MOREINFOFILE", "");
        std::string path = FormatText("%s..\\%s", m_executive->ProgramFolder().c_str(), value.c_str());
        if (value.empty())
            return;
        PathParts parts = SplitPath(path);
        std::string command = path;
        std::string arguments;
        // A document that is not an .EXE opens with its associated program, found by
        // FindExecutableA. Results of 32 or below mean failure and lead to the built-in dialog.
        if (UpperText(parts.ext) != ".EXE") {
            char program[MAX_PATH] = {};
            std::string folder = parts.drive + parts.dir;
            UINT_PTR found = reinterpret_cast<UINT_PTR>(FindExecutableA(path.c_str(), folder.c_str(), program));
            arguments = path;
            command = found > 32 ? program : "";
            if (command.empty()) {
                ShowMoreInfoDialog();
                return;
            }
        }
        // Both parts are quoted so paths with spaces stay whole; e.g. "C:\Viewer\v.exe"
        // "C:\App\..\Info.rtf".
        std::string line = FormatText("\"%s\" \"%s\"", command.c_str(), arguments.c_str());
        if (arguments.empty())
            line = FormatText("\"%s\"", command.c_str());
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started = {};
        std::string folder = parts.drive + parts.dir;
        // The program starts in the document's folder; if it fails to start, the built-in dialog
        // is shown.
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                            folder.c_str(), &startup, &started)) {
            ShowMoreInfoDialog();
            return;
        }
        win::Handle process(started.hProcess);
        win::Handle thread(started.hThread);
        // Blocks this thread until the new program is ready for input; both handles are closed at
        // the end of the scope.
        WaitForInputIdle(process.get(), INFINITE);
    } catch (const std::exception&) {
        ReportApiError("CSetupForm::OnMoreInfo");
    }
}

void CSetupForm::ShowMoreInfoDialog()
{
    CMoreInfoDlg dialog(m_executive->CatalogPath(), m_executive->ProgramFolder());
    dialog.DoModal(m_frame.Hwnd());
}

void CSetupForm::OnExit()
{
    // WM_CLOSE is posted, not sent, so the timer is stopped and the buttons destroyed before the
    // frame handles it.
    PostMessageA(m_frame.Hwnd(), WM_CLOSE, 0, 0);
    KillTimer(m_hwnd, launch::kInstallWatchTimer);
    InvalidateRect(m_hwnd, nullptr, TRUE);
    DestroyButtons();
}

}  // namespace ui
