// Starting a product's setup program and following it: the dispatch on the
// product's launch mode, the window probes of the install watch and the RunOnce
// entry that brings the shell back after a restart. The form owns the watch
// timer and the end of a launch; these are the parts it calls.
#pragma once

#include <windows.h>

#include <string>

#include "catalog/executive.h"

namespace launch {

// Starts the current product's setup program in its launch mode: "CREATEPROCESS"
// through CExecutive::Launch, "CREATEPROCESSANDWAIT" through
// CExecutive::BeginLaunchThread (the worker disables the form while it runs).
// Any other mode starts nothing. Returns 1 when started, else 0.
int DispatchLaunch(CExecutive& executive, HWND form, int productIndex);

// The twelve window probes of the install watch: true when a window of a known
// installer, or one the product names by class and caption, exists. A probe
// made only of empty texts counts as not found.
bool InstallerWindowPresent(const CProduct& product);

// Writes the default value of HKLM "Software\Microsoft\Windows\CurrentVersion\RunOnce"
// as programFolder + programName ("INSTALL.EXE" or "SETUP.EXE"). The key is not
// created. True when the value was written.
bool WriteRunOnce(const std::string& programFolder, const char* programName);

// Id of the form's install watch timer.
constexpr UINT kInstallWatchTimer = 1101;
// Name of the registered window message that ends the launch being followed.
constexpr const char* kLaunchFinishedMessageName = "orchidmoon";

constexpr const char* kRunOnceKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* kInstallProgram = "INSTALL.EXE";
constexpr const char* kSetupProgram = "SETUP.EXE";

}  // namespace launch
