#include "launch/launcher.h"

#include "launch/launch_thread.h"
#include "util/shell_utilities.h"

namespace launch {

namespace {

constexpr const char* kModeCreateProcess = "CREATEPROCESS";
constexpr const char* kModeCreateProcessAndWait = "CREATEPROCESSANDWAIT";

// One window probe: a null text names nothing (FindWindowA's "any").
struct WindowProbe {
    const char* windowClass;
    const char* caption;
};

// FindWindowA with an empty text matches every window whose text is empty, so a
// probe whose texts are all empty would find some untitled window and hold the
// watch forever: it counts as not found.
bool ProbeFinds(const WindowProbe& probe)
{
    bool classEmpty = probe.windowClass == nullptr || probe.windowClass[0] == '\0';
    bool captionEmpty = probe.caption == nullptr || probe.caption[0] == '\0';
    if (classEmpty && captionEmpty)
        return false;
    return FindWindowA(probe.windowClass, probe.caption) != nullptr;
}

}  // namespace

int DispatchLaunch(CExecutive& executive, HWND form, int productIndex)
{
    const CProduct* product = executive.CurrentProduct();
    if (product == nullptr)
        return 0;
    const std::string& mode = product->ApiProcedure();
    if (mode == kModeCreateProcess)
        return executive.Launch(form, productIndex);
    if (mode == kModeCreateProcessAndWait)
        return executive.BeginLaunchThread(form, productIndex);
    return 0;
}

bool InstallerWindowPresent(const CProduct& product)
{
    const std::string& class1 = product.WindowClass1();
    const std::string& caption1 = product.WindowCaption1();
    const std::string& class2 = product.WindowClass2().empty() ? class1 : product.WindowClass2();
    const std::string& caption2 = product.WindowCaption2().empty() ? caption1 : product.WindowCaption2();

    // The dialog class text of the first and fourth probes is not the class that
    // standard dialogs register ("#32770"); the caption-only probes 6 and 7 find
    // those windows whatever their class.
    const WindowProbe probes[] = {
        {"#32770 (Dialog)", "InstallShield Self-extracting EXE"},
        {"Progress", "InstallShield Self-extracting EXE"},
        {"InstallShield_Win", "Setup"},
        {"#32770 (Dialog)", "Setup"},
        {"InstallShield_Win", nullptr},
        {nullptr, "InstallShield Self-extracting EXE"},
        {nullptr, "Setup"},
        {nullptr, caption1.c_str()},
        {nullptr, caption2.c_str()},
        {class1.c_str(), caption1.c_str()},
        {class2.c_str(), caption2.c_str()},
        {"GLBSInstall", nullptr},
    };
    for (const WindowProbe& probe : probes)
        if (ProbeFinds(probe))
            return true;
    return false;
}

bool WriteRunOnce(const std::string& programFolder, const char* programName)
{
    RegStatus status;
    return SetRegValue(HKEY_LOCAL_MACHINE, kRunOnceKey, "", FormatText("%s%s", programFolder.c_str(), programName),
                       status);
}

}  // namespace launch
