#include "catalog/executive.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "util/shell_exceptions.h"
#include "util/shell_file.h"
#include "util/shell_utilities.h"

namespace {

constexpr const char* kGlobalSection = "GLOBAL";
constexpr size_t kDefaultRTFLimit = 4096;   // bytes of the default instruction file
constexpr size_t kGroupRTFLimit = 131071;   // bytes of a group's instruction file

// The bytes read, up to the first NUL.
std::string TextUpToNul(const std::string& bytes) { return std::string(bytes.c_str()); }

// Reads at most limit bytes of a file as text; throws CFileException when the
// file cannot be opened or read.
std::string ReadTextFile(const std::string& path, size_t limit)
{
    ShellFile file;
    file.OpenForReading(path);
    std::string bytes(limit, '\0');
    bytes.resize(file.Read(bytes.data(), limit));
    return TextUpToNul(bytes);
}

}  // namespace

std::string CatalogFileName(int platformCode) { return platformCode == 4 ? "CONFIG95.INI" : "CONFIGNT.INI"; }

CExecutive::~CExecutive()
{
    m_currentProduct = nullptr;
    m_products.clear();
    m_groupLogos.clear();
}

int CExecutive::Initialize()
{
    InitializeGlobals();
    InitializeProductGroups();
    InitializeGroupRTF();
    InitializeGroupLogos();
    InitializeProductNames();
    m_products.clear();
    m_products.resize(static_cast<size_t>(m_productCount));
    InitializeProducts();
    return 1;
}

void CExecutive::SelectProduct(int index)
{
    m_currentProduct = Product(index);
}

CProduct* CExecutive::Product(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_products.size())
        return nullptr;
    return m_products[static_cast<size_t>(index)].get();
}

const DibPicture* CExecutive::GroupLogo(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_groupLogos.size())
        return nullptr;
    return m_groupLogos[static_cast<size_t>(index)].get();
}

std::string CExecutive::ReadCatalogValue(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) const
{
    return ReadProfileString(m_catalogPath, section, key, defaultValue);
}

std::string CExecutive::ReadGlobal(const std::string& key) const { return ReadCatalogValue(kGlobalSection, key, ""); }

void CExecutive::ReadNumberedGlobals(const char* baseName, std::vector<std::string>& list) const
{
    for (int n = 1;; ++n) {
        std::string value = ReadGlobal(FormatText("%s%d", baseName, n));
        if (value.empty())
            break;
        list.push_back(value);
    }
}

void CExecutive::InitializeGlobals()
{
    m_osPlatformCode = m_site.platformCode != 0 ? m_site.platformCode : GetPlatformCode();
    if (m_site.programFolder.empty()) {
        ModuleLocation module = GetModuleLocation();
        m_programDrive = module.drive;
        m_programFolder = module.folder;
    } else {
        m_programFolder = m_site.programFolder;
        if (m_programFolder.back() != '\\' && m_programFolder.back() != '/')
            m_programFolder += '\\';
        m_programDrive = SplitPath(m_programFolder).drive;
    }
    m_catalogPath = m_programFolder + CatalogFileName(m_osPlatformCode);
    m_defaultInstruction = ReadGlobal("DEFAULT_INST");

    m_defaultRTFPath = m_programFolder + ReadGlobal("RTFFILE");
    SetDefaultRTFInstruction();

    std::string logoFile = ReadGlobal("LOGOFILE");
    m_suiteLogoPath = m_programFolder + logoFile;
    if (!logoFile.empty())
        m_suiteLogo.Load(m_suiteLogoPath);

    std::string iconFile = ReadGlobal("ICONFILE");
    m_suiteIconPath = m_programFolder + iconFile;
    if (!iconFile.empty()) {
        m_suiteIconIndex = std::atoi(ReadGlobal("ICONINDEX").c_str());
        if (win::Icon icon = ExtractFirstIcon(m_suiteIconPath, m_suiteIconIndex))
            m_suiteIcon = std::move(icon);
    }

    std::string demoIconFile = ReadGlobal("DEMOICONFILE");
    m_demoIconPath = m_programFolder + demoIconFile;
    if (!demoIconFile.empty()) {
        m_demoIconIndex = std::atoi(ReadGlobal("DEMOICONINDEX").c_str());
        if (win::Icon icon = ExtractFirstIcon(m_demoIconPath, m_demoIconIndex))
            m_demoIcon = std::move(icon);
    }

    DetectMailClient();
}

void CExecutive::SetDefaultRTFInstruction()
{
    try {
        m_defaultRTFText = ReadTextFile(m_defaultRTFPath, kDefaultRTFLimit);
    } catch (const CFileException&) {
        ReportApiError("CExecutive::SetDefaultRTFInstruction - File Exception");
    } catch (const std::bad_alloc&) {
        ReportApiError("CExecutive::SetDefaultRTFInstruction - Memory Allocation Exception");
    }
}

void CExecutive::InitializeProductGroups()
{
    try {
        ReadNumberedGlobals("ProductGroup", m_groupNames);
    } catch (...) {
        ReportApiError("CExecutive::InitializeProductGroups");
    }
    m_groupNames.shrink_to_fit();
    m_groupCount = static_cast<int>(m_groupNames.size());
}

void CExecutive::InitializeGroupRTF()
{
    try {
        for (int n = 1;; ++n) {
            std::string value = ReadGlobal(FormatText("RTFGroup%d", n));
            if (value.empty())
                break;
            std::string path = m_programFolder + value;
            m_groupRTFPaths.push_back(path);
            // a path without its text would leave the two arrays out of step
            try {
                m_groupRTFTexts.push_back(LoadGroupRTF(path));
            } catch (...) {
                m_groupRTFPaths.pop_back();
                throw;
            }
        }
    } catch (...) {
        ReportApiError("CExecutive::InitializeGroupRTF");
    }
    m_groupRTFPaths.shrink_to_fit();
    m_groupRTFTexts.shrink_to_fit();
    m_groupRTFCount = static_cast<int>(m_groupRTFTexts.size());
}

std::string CExecutive::LoadGroupRTF(const std::string& path)
{
    try {
        if (path.empty() || !FileExists(path))
            return {};
        return ReadTextFile(path, kGroupRTFLimit);
    } catch (const CFileException&) {
        ReportApiError("CExecutive::LoadGroupRTF - File Exception");
    } catch (const std::bad_alloc&) {
        ReportApiError("CExecutive::LoadGroupRTF - Memory Allocation Exception");
    }
    return {};
}

void CExecutive::InitializeGroupLogos()
{
    try {
        m_groupLogos.clear();
        m_groupLogos.resize(static_cast<size_t>(m_groupCount));
        for (int n = 1;; ++n) {
            std::string value = ReadGlobal(FormatText("LogoGroup%d", n));
            if (value.empty())
                break;
            auto logo = std::make_unique<DibPicture>();
            if (!logo->Load(m_programFolder + value))
                continue;
            if (static_cast<size_t>(n) > m_groupLogos.size())
                m_groupLogos.resize(static_cast<size_t>(n));
            m_groupLogos[static_cast<size_t>(n - 1)] = std::move(logo);
        }
    } catch (const std::bad_alloc&) {
        ReportApiError("CExecutive::InitializeGroupLogos");
    } catch (...) {
        ReportApiError("CExecutive::InitializeGroupLogos");
    }
}

void CExecutive::InitializeProductNames()
{
    try {
        ReadNumberedGlobals("ProductName", m_productSectionNames);
    } catch (...) {
        ReportApiError("CExecutive::InitializeProductNames");
    }
    m_productSectionNames.shrink_to_fit();
    m_productCount = static_cast<int>(m_productSectionNames.size());
}

void CExecutive::InitializeProducts()
{
    try {
        for (int i = 0; i < m_productCount; ++i) {
            auto product = std::make_unique<CProduct>();
            product->Create(i, m_catalogPath, m_programDrive, m_programFolder,
                            m_productSectionNames[static_cast<size_t>(i)]);
            m_products[static_cast<size_t>(i)] = std::move(product);
        }
    } catch (const std::bad_alloc&) {
        ReportApiError("CExecutive::InitializeProducts");
    } catch (...) {
        ReportApiError("CExecutive::InitializeProducts");
    }
}

void CExecutive::DetectMailClient()
{
    std::string commandLine = GetRegValue(HKEY_CURRENT_USER, kMailClientKey, kMailClientValue);
    size_t space = commandLine.find(' ');
    m_mailClientPath = space != std::string::npos && space > 0 ? commandLine.substr(0, space) : std::string();
    if (m_mailClientPath.empty()) {
        m_mailClientFolder.clear();
    } else {
        PathParts parts = SplitPath(m_mailClientPath);
        m_mailClientFolder = parts.drive + parts.dir;
    }
    m_mailClientVersion = AppVersion(m_mailClientPath);
    m_mailClientPresent = !m_mailClientVersion.empty();
}
