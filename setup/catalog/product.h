// One installable product of the suite, read once from its own section of the
// catalog, with the tests that tell whether it is installed.
#pragma once

#include <windows.h>

#include <list>
#include <string>

#include "catalog/dib_picture.h"
#include "util/win_handles.h"

using TextList = std::list<std::string>;

class CProduct {
public:
    CProduct() = default;
    virtual ~CProduct();
    CProduct(const CProduct&) = delete;
    CProduct& operator=(const CProduct&) = delete;

    // Reads the product's section of the catalog. Always returns 1; a failure
    // leaves the remaining fields as constructed.
    int Create(int index, const std::string& catalogPath, const std::string& programDrive,
               const std::string& programFolder, const std::string& section);

    // Installed-state tests: each reads the registry and the file system afresh.
    int GetRegistryLocalMachine() const;
    int GetRegistryUninstall() const;
    int GetRegistryCurrentUser() const;
    void UpdateInstalledState();

    const std::string& GroupName() const { return m_groupName; }
    int Index() const { return m_index; }
    const std::string& ProgramDrive() const { return m_programDrive; }
    const std::string& ProgramFolder() const { return m_programFolder; }
    const std::string& CatalogPath() const { return m_catalogPath; }
    const std::string& Description() const { return m_description; }
    const std::string& Title() const { return m_title; }
    const std::string& DistributionFolder() const { return m_distributionFolder; }
    const std::string& SetupProgram() const { return m_setupProgram; }
    const std::string& ProgramName() const { return m_programName; }
    const std::string& Parameters() const { return m_parameters; }
    const std::string& PlugInSourceFolder() const { return m_plugInSourceFolder; }
    const TextList& PlugInFiles() const { return m_plugInFiles; }
    const TextList& CurrentUserEntries() const { return m_currentUserEntries; }
    const TextList& LocalMachineEntries() const { return m_localMachineEntries; }
    const TextList& UninstallEntries() const { return m_uninstallEntries; }
    bool UninstallValueIsFolder() const { return m_uninstallIsFolder; }
    const std::string& UninstallMarker() const { return m_uninstallMarker; }
    const std::string& UninstallCheckFile() const { return m_uninstallCheckFile; }
    const std::string& Url() const { return m_url; }
    const std::string& InstallMessage() const { return m_installMessage; }
    bool InstructionLoaded() const { return m_instructionLoaded; }
    const std::string& InstructionPath() const { return m_instructionPath; }
    const std::string& InstructionText() const { return m_instructionText; }
    const std::string& RequiredVersion() const { return m_requiredVersion; }
    const std::string& WindowCaption1() const { return m_windowCaption1; }
    const std::string& WindowClass1() const { return m_windowClass1; }
    const std::string& WindowCaption2() const { return m_windowCaption2; }
    const std::string& WindowClass2() const { return m_windowClass2; }
    bool Installed() const { return m_installed; }
    bool ClientRequired() const { return m_clientRequired; }
    bool ClientRecommended() const { return m_clientRecommended; }
    int Sequence() const { return m_sequence; }
    bool PlugIn() const { return m_plugIn; }
    bool Reboot() const { return m_reboot; }
    bool Wait() const { return m_wait; }
    bool JustRun() const { return m_justRun; }
    int TimerInterval() const { return m_timerInterval; }
    const std::string& ApiProcedure() const { return m_apiProcedure; }
    int DiskSpaceRequired() const { return m_diskSpaceRequired; }
    const std::string& SuccessMessage() const { return m_successMessage; }
    const std::string& LogoPath() const { return m_logoPath; }
    const DibPicture& Logo() const { return m_logo; }
    const std::string& IconPath() const { return m_iconPath; }
    HICON Icon() const { return m_icon.get(); }
    int IconIndex() const { return m_iconIndex; }

private:
    std::string ReadKey(const std::string& key, const std::string& defaultValue) const;
    bool ReadFlag(const std::string& key) const;
    void ReadKeys();
    void SetRTFInstruction();
    void SetPlugInFiles();
    void ReadNumberedList(const char* baseName, TextList& list, const char* context);

    std::string m_section;

    std::string m_groupName;
    int m_index = 0;
    std::string m_programDrive;
    std::string m_programFolder;
    std::string m_catalogPath;
    std::string m_description;
    std::string m_title;
    std::string m_distributionFolder;
    std::string m_setupProgram;
    std::string m_programName;
    std::string m_parameters;
    std::string m_plugInSourceFolder;
    TextList m_plugInFiles;
    TextList m_currentUserEntries;
    TextList m_localMachineEntries;
    TextList m_uninstallEntries;
    bool m_uninstallIsFolder = false;
    std::string m_uninstallMarker;
    std::string m_uninstallCheckFile;
    std::string m_url;
    std::string m_installMessage;
    bool m_instructionLoaded = false;
    std::string m_instructionPath;
    std::string m_instructionText;
    std::string m_requiredVersion;
    std::string m_windowCaption1;
    std::string m_windowClass1;
    std::string m_windowCaption2;
    std::string m_windowClass2;
    bool m_installed = false;
    bool m_clientRequired = false;
    bool m_clientRecommended = false;
    int m_sequence = 0;
    bool m_plugIn = false;
    bool m_reboot = false;
    bool m_wait = false;
    bool m_justRun = false;
    int m_timerInterval = 0;
    std::string m_apiProcedure;
    int m_diskSpaceRequired = 0;
    std::string m_successMessage;
    std::string m_logoPath;
    DibPicture m_logo;
    std::string m_iconPath;
    win::Icon m_icon;
    int m_iconIndex = 0;
};

// A registry entry "key path[::value name]" split at the first "::" found after
// its first character; without one the value name is empty (the default value).
struct RegistryEntry {
    std::string keyPath;
    std::string valueName;
};
RegistryEntry SplitRegistryEntry(const std::string& entry);
