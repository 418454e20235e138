// setup/launch/launcher.h  (owned by the launch helper)
#pragma once
#include <string>
#include "catalog/executive.h"
namespace launch {
// Step 2 of the dispatch: mode "CREATEPROCESS" -> CExecutive::Launch, "CREATEPROCESSANDWAIT" -> CExecutive::BeginLaunchThread(form,...); anything else 0. Returns 1 when started.
int DispatchLaunch(CExecutive& executive, HWND form, int productIndex);
// The twelve window probes of the watch; true when an installer window exists. A probe made only of empty texts counts as not found.
bool InstallerWindowPresent(const CProduct& product);
// Writes HKLM "Software\Microsoft\Windows\CurrentVersion\RunOnce" default value = programFolder + programName ("INSTALL.EXE" / "SETUP.EXE"); key not created. True when written.
bool WriteRunOnce(const std::string& programFolder, const char* programName);
constexpr UINT kInstallWatchTimer = 1101;
constexpr const char* kLaunchFinishedMessageName = "orchidmoon";
}
