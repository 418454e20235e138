// Copying a plug-in product's files into the mail client's PlugIns folder through
// the LZ expansion functions, so that compressed files arrive expanded.
#include <windows.h>
#include <lzexpand.h>

#include <cstring>

#include "catalog/executive.h"
#include "util/shell_utilities.h"
#include "util/win_handles.h"

namespace {

constexpr const char* kPlugInFolderName = "PlugIns";

// Copies a path into a MAX_PATH buffer; false when it does not fit (a cut path
// would name some other file).
bool ToPathBuffer(const std::string& path, char (&buffer)[MAX_PATH])
{
    if (path.size() >= MAX_PATH)
        return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

std::string CExecutive::PlugInDestinationFolder() const
{
    return FormatText("%s%s", m_mailClientFolder.c_str(), kPlugInFolderName);
}

int CExecutive::CopyPlugInFiles()
{
    if (m_currentProduct == nullptr)
        return 0;
    return CopyPlugInFiles(*m_currentProduct);
}

int CExecutive::CopyPlugInFiles(const CProduct& product)
{
    const TextList& files = product.PlugInFiles();
    if (files.empty())
        return 0;
    std::string destination = PlugInDestinationFolder();
    for (const std::string& name : files) {
        if (CopyOneFile(product.PlugInSourceFolder(), name, destination, name) == 1)
            continue;
        std::string text =
            FormatText("Error installing plugin file:  %s\nPlease close the Corvex application and retry.", name.c_str());
        MessageBoxA(nullptr, text.c_str(), kAppTitle, MB_OK);
        return 0;
    }
    return 1;
}

// The expanded bytes go into a new file beside the destination, which replaces the
// destination only once the whole copy has succeeded: a source that cannot be read
// or expanded leaves the file already in place as it was.
int CExecutive::CopyOneFile(const std::string& sourceFolder, const std::string& sourceName,
                            const std::string& destinationFolder, const std::string& destinationName)
{
    int result = 0;
    char partPath[MAX_PATH] = {};
    try {
        char sourcePath[MAX_PATH];
        char destinationPath[MAX_PATH];
        if (!ToPathBuffer(FormatText("%s\\%s", sourceFolder.c_str(), sourceName.c_str()), sourcePath) ||
            !ToPathBuffer(FormatText("%s\\%s", destinationFolder.c_str(), destinationName.c_str()), destinationPath))
            return 0;
        OFSTRUCT open = {};
        win::LzFile source(LZOpenFileA(sourcePath, &open, OF_READ));
        if (!source)
            return 0;
        if (destinationFolder.size() + 14 >= MAX_PATH || !GetTempFileNameA(destinationFolder.c_str(), "cvx", 0, partPath))
            return 0;
        LONG written = 0;
        {
            win::LzFile part(LZOpenFileA(partPath, &open, OF_CREATE));
            if (part)
                written = LZCopy(source.get(), part.get());
        }
        if (written > 0 && MoveFileExA(partPath, destinationPath, MOVEFILE_REPLACE_EXISTING))
            result = 1;
    } catch (...) {
        ReportApiError("CExecutive::CopyPlugInFiles");
    }
    if (result == 0 && partPath[0] != '\0')
        DeleteFileA(partPath);
    return result;
}
