// The suite catalog: the INI file beside the program, read once into groups,
// logos, instruction texts, icons, the mail client's facts and the products.
// The launcher and plug-in copying (implemented in launch/) work on its current
// product.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/dib_picture.h"
#include "catalog/product.h"
#include "util/win_handles.h"

// Where the catalog is looked for. By default the program's own folder and the
// running system's platform code; a test can name a folder and a code.
struct ExecutiveSite {
    std::string programFolder;  // empty: the folder of the running program
    int platformCode = 0;       // 0: GetPlatformCode()
};

// "CONFIG95.INI" on the Windows 95 family (code 4), "CONFIGNT.INI" otherwise.
std::string CatalogFileName(int platformCode);

class CExecutive {
public:
    CExecutive() = default;
    explicit CExecutive(const ExecutiveSite& site) : m_site(site) {}
    virtual ~CExecutive();
    CExecutive(const CExecutive&) = delete;
    CExecutive& operator=(const CExecutive&) = delete;

    // Reads the whole catalog; every step keeps what it collected when it fails.
    int Initialize();
    // Makes products[index] the current product; -1 (or any index out of range) for none.
    void SelectProduct(int index);
    // One value of the catalog, at most 4095 characters.
    std::string ReadCatalogValue(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const;

    CProduct* CurrentProduct() const { return m_currentProduct; }
    int OsPlatformCode() const { return m_osPlatformCode; }
    const std::string& ProgramDrive() const { return m_programDrive; }
    const std::string& ProgramFolder() const { return m_programFolder; }
    const std::string& CatalogPath() const { return m_catalogPath; }
    const std::string& DefaultInstruction() const { return m_defaultInstruction; }
    const std::string& DefaultRTFPath() const { return m_defaultRTFPath; }
    const std::string& DefaultRTFText() const { return m_defaultRTFText; }

    const std::vector<std::string>& GroupRTFPaths() const { return m_groupRTFPaths; }
    const std::vector<std::string>& GroupRTFTexts() const { return m_groupRTFTexts; }
    int GroupRTFCount() const { return m_groupRTFCount; }
    const std::vector<std::string>& GroupNames() const { return m_groupNames; }
    int GroupCount() const { return m_groupCount; }
    const std::vector<std::string>& ProductSectionNames() const { return m_productSectionNames; }
    int ProductCount() const { return m_productCount; }

    bool MailClientPresent() const { return m_mailClientPresent; }
    const std::string& MailClientFolder() const { return m_mailClientFolder; }
    const std::string& MailClientPath() const { return m_mailClientPath; }
    const std::string& MailClientVersion() const { return m_mailClientVersion; }

    const std::string& SuiteLogoPath() const { return m_suiteLogoPath; }
    const DibPicture& SuiteLogo() const { return m_suiteLogo; }
    // Number of entries in the group logo array and the logo of one (null when none).
    int GroupLogoCount() const { return static_cast<int>(m_groupLogos.size()); }
    const DibPicture* GroupLogo(int index) const;

    const std::string& SuiteIconPath() const { return m_suiteIconPath; }
    HICON SuiteIcon() const { return m_suiteIcon.get(); }
    int SuiteIconIndex() const { return m_suiteIconIndex; }
    const std::string& DemoIconPath() const { return m_demoIconPath; }
    HICON DemoIcon() const { return m_demoIcon.get(); }
    int DemoIconIndex() const { return m_demoIconIndex; }

    // The product at index (null when out of range or not created).
    CProduct* Product(int index) const;

    // Launching (launch/). Launch starts the current product's setup program on
    // the calling thread and waits until it waits for input; 1 when started, 0
    // otherwise (at once for index -1). The window is not used.
    int Launch(HWND window, int productIndex);
    // Starts the worker that copies plug-in files, starts the current product's
    // setup program, waits for its temporary files to go and may register the
    // installer to run after a restart. The worker disables the form while it
    // runs and enables it again at its end. 1 when the worker was started.
    int BeginLaunchThread(HWND form, int productIndex);
    // The last worker started (null before any); it stays open after the worker ends.
    HANDLE LaunchThreadHandle() const { return m_launchThread.get(); }

    // Copies the current product's plug-in files into the mail client's PlugIns
    // folder, expanding compressed ones. Stops at the first failure with a message
    // naming the file. 1 when every file was copied; 0 for an empty list or a failure.
    int CopyPlugInFiles();
    int CopyPlugInFiles(const CProduct& product);
    // Copies one file through the LZ expansion functions; 1 when at least one byte
    // was written, else 0.
    int CopyOneFile(const std::string& sourceFolder, const std::string& sourceName,
                    const std::string& destinationFolder, const std::string& destinationName);
    // The folder plug-in files are copied into: the mail client's folder followed by "PlugIns".
    std::string PlugInDestinationFolder() const;

    // Registry key and value of the mail client's command line (under HKEY_CURRENT_USER).
    static constexpr const char* kMailClientKey = "Software\\Vantorel\\Corvex\\CommandLine";
    static constexpr const char* kMailClientValue = "Current";
    // The application title: caption of the shell's frame and its message boxes.
    static constexpr const char* kAppTitle = "Corvex Shell Installer";

private:
    void InitializeGlobals();
    void InitializeProductGroups();
    void InitializeGroupRTF();
    void InitializeGroupLogos();
    void InitializeProductNames();
    void InitializeProducts();
    void SetDefaultRTFInstruction();
    std::string LoadGroupRTF(const std::string& path);
    void DetectMailClient();
    std::string ReadGlobal(const std::string& key) const;
    // Values of key1, key2, ... up to the first missing or empty one.
    void ReadNumberedGlobals(const char* baseName, std::vector<std::string>& list) const;

    ExecutiveSite m_site;

    CProduct* m_currentProduct = nullptr;
    int m_osPlatformCode = 0;
    std::string m_programDrive;
    std::string m_programFolder;
    std::string m_catalogPath;
    std::string m_defaultInstruction;
    std::string m_defaultRTFPath;
    std::string m_defaultRTFText;
    std::vector<std::string> m_groupRTFPaths;
    std::vector<std::string> m_groupRTFTexts;
    int m_groupRTFCount = 0;
    std::vector<std::string> m_groupNames;
    int m_groupCount = 0;
    std::vector<std::string> m_productSectionNames;
    int m_productCount = 0;
    bool m_mailClientPresent = false;
    std::string m_mailClientFolder;
    std::string m_mailClientPath;
    std::string m_mailClientVersion;
    std::string m_suiteLogoPath;
    DibPicture m_suiteLogo;
    std::vector<std::unique_ptr<DibPicture>> m_groupLogos;
    std::string m_suiteIconPath;
    win::Icon m_suiteIcon;
    int m_suiteIconIndex = 0;
    std::string m_demoIconPath;
    win::Icon m_demoIcon;
    int m_demoIconIndex = 0;
    std::vector<std::unique_ptr<CProduct>> m_products;
    win::Handle m_launchThread;
};
