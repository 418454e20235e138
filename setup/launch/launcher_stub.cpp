// TEMPORARY stand-in for the launcher until its real sources arrive from main;
// delete this file when they do. It starts nothing.
#include "launch/launcher.h"

#include "util/shell_utilities.h"

namespace launch {

int DispatchLaunch(CExecutive&, HWND, int) { return 0; }

bool InstallerWindowPresent(const CProduct& product)
{
    const std::string& caption = product.WindowCaption1();
    const std::string& cls = product.WindowClass1();
    if (caption.empty() && cls.empty())
        return false;
    return FindWindowA(cls.empty() ? nullptr : cls.c_str(), caption.empty() ? nullptr : caption.c_str()) != nullptr;
}

bool WriteRunOnce(const std::string& programFolder, const char* programName)
{
    return SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "",
                       programFolder + programName);
}

}  // namespace launch
