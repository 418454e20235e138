// The worker of a launch in mode "CREATEPROCESSANDWAIT", and the command line
// both launch modes build.
#pragma once

#include <windows.h>

#include <string>

#include "catalog/executive.h"

namespace launch {

// Handed to the worker, which owns and releases it. The product is the one
// current when the launch began: the form may make no product current before
// the worker has ended.
struct LaunchThreadParams {
    CExecutive* executive = nullptr;
    const CProduct* product = nullptr;
    HWND form = nullptr;
};

// Outcome bits of the worker (its exit code).
constexpr DWORD kOutcomeInstalled = 1;
constexpr DWORD kOutcomeReboot = 4;

// Capacity of the command-line buffer, terminating NUL included.
constexpr size_t kCommandLineCapacity = 260;

// The command line that starts the product's setup program: the program in
// double quotes, a blank and the parameters. A document (anything but ".EXE")
// is started by its associated program with the document in front of the
// parameters. Empty when there is nothing to start: no program, no program
// associated with the document, or a line longer than the buffer holds.
std::string BuildCommandLine(const CProduct& product);

// Starts the command line with the shell's folder as current directory and waits
// until the new process waits for input. True when it was started.
bool StartAndWaitForIdle(const std::string& commandLine, const std::string& currentFolder);

// The worker's start-and-wait step: 1 when the program was started (and, with
// the product's Wait flag, no installer temporary file is left), else 0.
int CreateProcessAndWait(const LaunchThreadParams& params);

// The worker routine (run by _beginthreadex); takes ownership of a
// LaunchThreadParams made with new. Its exit code is the outcome bits.
unsigned WINAPI LaunchThread(void* params);

// The temporary folder the installers write to, ending in a backslash.
std::string InstallerTempFolder();
// The pattern of installer temporary files in that folder.
std::string InstallerTempPattern();

}  // namespace launch
