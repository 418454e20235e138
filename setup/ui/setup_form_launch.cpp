// The form's side of launching a product: the dispatch around the launcher,
// the watch timer, the end of a launch and the shutdown hook.
#include "launch/launcher.h"
#include "ui/setup_form.h"
#include "util/shell_utilities.h"

namespace ui {

// The title is copied before dispatch because the failure message below uses it after
// OnLaunchFinished has cleared the selection.
void CSetupForm::LaunchProduct(int productIndex)
{
    CProduct* product = m_executive->Product(productIndex);
    if (!product)
        return;
    std::string title = product->Title();
    if (product->Wait()) {
        SetProductState(productIndex, kStateInstalling);
        if (m_install)
            EnableWindow(m_install->Hwnd(), FALSE);
    }
    // Only a result of 1 counts as started; any other result ends the launch at once and reports
    // the product as not found.
    if (launch::DispatchLaunch(*m_executive, m_hwnd, productIndex) == 1) {
        if (product->Wait() && product->TimerInterval() != 0)
            SetTimer(m_hwnd, launch::kInstallWatchTimer, static_cast<UINT>(product->TimerInterval()), nullptr);
        return;
    }
    OnLaunchFinished(0, 0);
    MessageBoxText(FormatText("Unable to locate %s\nPlease make sure the CD is in the drive.", title.c_str()),
                   MB_OK | MB_ICONEXCLAMATION);
}

void CSetupForm::OnTimer(UINT_PTR id)
{
    if (id != launch::kInstallWatchTimer)
        return;
    const CProduct* product = m_executive->CurrentProduct();
    // A tick that still finds the installer window just waits; it does not reset the miss count.
    if (product && launch::InstallerWindowPresent(*product))
        return;
    // With the limit at 1, the first miss raises the count to 1 and the second miss ends the
    // launch.
    if (m_missedWatchTicks >= kMissedWatchTickLimit) {
        KillTimer(m_hwnd, launch::kInstallWatchTimer);
        m_missedWatchTicks = 0;
        OnLaunchFinished(0, 0);
    } else {
        ++m_missedWatchTicks;
    }
}

void CSetupForm::OnLaunchFinished(WPARAM, LPARAM)
{
    if (m_install)
        EnableWindow(m_install->Hwnd(), TRUE);
    // a threaded launch disables the whole form; it comes back with the launch's end
    EnableWindow(m_hwnd, TRUE);
    if (CProduct* product = m_executive->CurrentProduct()) {
        product->UpdateInstalledState();
        SetProductState(product->Index(), product->Installed() ? kStateInstalled : kStateNotInstalled);
        // The reboot flag is set only for a product that ended installed and asks for a reboot;
        // OnQueryEndSession reads it.
        if (product->Installed() && product->Reboot())
            m_rebootPending = true;
        if (!product->SuccessMessage().empty())
            MessageBoxText(product->SuccessMessage(), MB_OK | MB_ICONINFORMATION);
    }
    // The timer is killed here too because the end can also come from a failed start or the
    // registered message.
    m_executive->SelectProduct(-1);
    KillTimer(m_hwnd, launch::kInstallWatchTimer);
}

BOOL CSetupForm::OnQueryEndSession()
{
    if (!Default(WM_QUERYENDSESSION, 0, 0))
        return FALSE;
    // RunOnce is written only when the default handling lets the session end and a reboot is
    // pending.
    if (m_rebootPending)
        launch::WriteRunOnce(m_executive->ProgramFolder(), "SETUP.EXE");
    return TRUE;
}

}  // namespace ui
