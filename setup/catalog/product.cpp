#include "catalog/product.h"

#include <cstdlib>
#include <new>

#include "util/shell_exceptions.h"
#include "util/shell_file.h"
#include "util/shell_utilities.h"

namespace {

constexpr size_t kInstructionLimit = 4096;  // bytes of a product's instruction file

int NumberOf(const std::string& text) { return std::atoi(text.c_str()); }

}  // namespace

CProduct::~CProduct() = default;

int CProduct::Create(int index, const std::string& catalogPath, const std::string& programDrive,
                     const std::string& programFolder, const std::string& section)
{
    m_index = index;
    m_catalogPath = catalogPath;
    m_programDrive = programDrive;
    m_programFolder = programFolder;
    m_section = section;
    try {
        ReadKeys();
    } catch (const std::bad_alloc&) {
        ReportApiError(FormatText("CProduct::Create(%d)", index));
    }
    return 1;
}

std::string CProduct::ReadKey(const std::string& key, const std::string& defaultValue) const
{
    return ReadProfileString(m_catalogPath, m_section, key, defaultValue);
}

bool CProduct::ReadFlag(const std::string& key) const { return ReadKey(key, "0") == "1"; }

// The keys in the order the path rules need them: DistDir before every path
// that lies in the distribution folder, PlugIn before PlugInDistDir, IconIndex
// before IconFile.
void CProduct::ReadKeys()
{
    m_title = ReadKey("Title", "NO TITLE");
    m_groupName = ReadKey("ProductGroup", "");
    m_description = ReadKey("Description", "NO DESCRIPTION");
    m_distributionFolder = m_programFolder + "..\\" + ReadKey("DistDir", "");
    m_setupProgram = UpperText(m_distributionFolder + "\\" + ReadKey("SetupEXE", ""));
    m_programName = UpperText(ReadKey("RunEXE", ""));
    m_parameters = ReadKey("Param", "");
    m_reboot = ReadFlag("Reboot");
    m_installMessage = ReadKey("InstallMsg", "");

    std::string rtfFile = ReadKey("RTFFile", "");
    if (!rtfFile.empty()) {
        m_instructionPath = m_distributionFolder + "\\" + rtfFile;
        if (!m_instructionPath.empty())
            SetRTFInstruction();
    }
    m_url = ReadKey("URL", "");

    m_plugIn = !ReadKey("PlugIn", "").empty();
    std::string plugInDistDir = ReadKey("PlugInDistDir", "");
    if (m_plugIn || !plugInDistDir.empty()) {
        m_plugInSourceFolder = m_programFolder + "..\\" + plugInDistDir;
        if (m_plugIn)
            SetPlugInFiles();
    }

    m_requiredVersion = ReadKey("InstallFileVersion", "");
    m_clientRequired = ReadFlag("CorvexRequired");
    m_clientRecommended = ReadFlag("CorvexRecommended");
    m_sequence = NumberOf(ReadKey("Sequence", "2"));
    m_wait = ReadFlag("Wait");
    m_timerInterval = NumberOf(ReadKey("TimerInterval", "0"));
    m_justRun = ReadFlag("JustRun");
    m_apiProcedure = UpperText(ReadKey("WinAPIProc", ""));
    m_windowCaption1 = ReadKey("MainWindowCaption", "");
    m_windowClass1 = ReadKey("MainWindowClass", "");
    m_windowCaption2 = ReadKey("MainWindowCaption2", "");
    m_windowClass2 = ReadKey("MainWindowClass2", "");

    ReadNumberedList("RegistryCurrentUser", m_currentUserEntries, "CProduct::SetRegistryCurrentUser");
    ReadNumberedList("RegistryLocalMachine", m_localMachineEntries, "CProduct::SetRegistryLocalMachine");
    ReadNumberedList("RegistryUninstall", m_uninstallEntries, "CProduct::SetRegistryUninstall");
    m_uninstallMarker = UpperText(ReadKey("RegistryUninstallParse", ""));
    m_uninstallIsFolder = ReadKey("RegistryUninstallIsPath", "") == "1";
    m_uninstallCheckFile = ReadKey("RegistryUninstallFileExist", "");

    std::string diskSpace = ReadKey("DiskspaceRequired", "0");
    m_diskSpaceRequired = diskSpace.empty() ? 0 : NumberOf(diskSpace);
    std::string iconIndex = ReadKey("IconIndex", "0");
    m_iconIndex = iconIndex.empty() ? 0 : NumberOf(iconIndex);
    std::string iconFile = ReadKey("IconFile", "");
    if (!iconFile.empty()) {
        m_iconPath = m_distributionFolder + "\\" + iconFile;
        if (win::Icon icon = ExtractFirstIcon(m_iconPath, m_iconIndex))
            m_icon = std::move(icon);
    }
    std::string logoFile = ReadKey("LogoFile", "");
    if (!logoFile.empty()) {
        m_logoPath = m_distributionFolder + "\\" + logoFile;
        m_logo.Load(m_logoPath);
    }
    m_successMessage = ReadKey("SuccessMsg", "");
}

void CProduct::ReadNumberedList(const char* baseName, TextList& list, const char* context)
{
    try {
        for (int n = 1;; ++n) {
            std::string value = ReadKey(FormatText("%s%d", baseName, n), "");
            if (value.empty())
                break;
            list.push_back(value);
        }
    } catch (const std::bad_alloc&) {
        ReportApiError(context);
    }
}

void CProduct::SetRTFInstruction()
{
    try {
        if (m_instructionPath.empty() || !FileExists(m_instructionPath))
            return;
        ShellFile file;
        file.OpenForReading(m_instructionPath);
        std::string buffer(kInstructionLimit, '\0');
        size_t got = file.Read(buffer.data(), buffer.size());
        if (got == 0)
            return;
        buffer.resize(got);
        m_instructionText = buffer.c_str();
        m_instructionLoaded = true;
    } catch (const CFileException&) {
        ReportApiError("CProduct::SetRTFInstruction - File Exception");
    } catch (const std::bad_alloc&) {
        ReportApiError("CProduct::SetRTFInstruction - Memory Allocation Exception");
    } catch (...) {
        ReportApiError("CProduct::SetRTFInstruction - Misc Exception");
    }
}

void CProduct::SetPlugInFiles()
{
    try {
        std::string pattern = m_plugInSourceFolder + "\\*.*";
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        struct Closer {
            HANDLE h;
            ~Closer() { FindClose(h); }
        } closer{search};
        do {
            std::string name = found.cFileName;
            if (name != "." && name != "..")
                m_plugInFiles.push_back(name);
        } while (FindNextFileA(search, &found));
    } catch (const std::bad_alloc&) {
        ReportApiError("CProduct::SetPlugInFiles");
    }
}

RegistryEntry SplitRegistryEntry(const std::string& entry)
{
    size_t split = entry.find("::", 1);
    if (entry.empty() || split == std::string::npos)
        return {entry, ""};
    return {entry.substr(0, split), entry.substr(split + 2)};
}
