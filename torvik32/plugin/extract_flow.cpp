// The extract tool: open dialog, destination dialog, reader, progress window.
#include <windows.h>

#include <commdlg.h>

#include <vector>

#include "destination_dialog.h"
#include "flows.h"
#include "plugin_util.h"
#include "progress_window.h"
#include "resource_ids.h"

namespace cms {

namespace {

// The open dialog's name buffer size in chars, NUL included; when a selection does not fit,
// GetOpenFileNameA returns false and the flow stops.
constexpr size_t kArchiveNameSize = 1024;

bool chooseArchive(PluginModule& module, std::string& archive)
{
    const std::string title = module.loadString(IDS_SELECT_COMPRESSED_FILE);
    const std::string filter = dialogFilter(module.loadString(IDS_COMPRESSED_FILTER));
    std::vector<char> name(kArchiveNameSize, '\0');
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = module.ownerWindow();
    dialog.hInstance = module.resources();
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrTitle = title.c_str();
    // The notice template comes from the module set in hInstance, and OFN_ENABLETEMPLATE makes the
    // dialog add it to the Explorer dialog.
    dialog.lpTemplateName = MAKEINTRESOURCEA(IDD_FILE_DIALOG_NOTICE);
    dialog.Flags = OFN_EXPLORER | OFN_SHAREAWARE | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLETEMPLATE;
    if (!GetOpenFileNameA(&dialog))
        return false;
    archive = name.data();
    return true;
}

}  // namespace

void runExtractFlow(PluginModule& module)
{
    std::string archive;
    if (!chooseArchive(module, archive))
        return;
    // The destination dialog opens in the archive's own folder.
    DestinationDialog destination(module, module.ownerWindow(), folderPart(archive));
    if (!destination.run())
        return;

    ReaderPtr reader(newArchiveReader());
    if (!reader)
        return;
    // An open failure is shown with the engine's short error name, whereas a reader that could not
    // be made stops the flow silently.
    if (!openArchive(archive.c_str(), reader.get())) {
        module.showEngineError(IDS_OPEN_ERROR, getReaderError(reader.get()));
        return;
    }
    setReaderDestination(destination.folder().c_str(), reader.get());

    bool decoded;
    {
        ProgressWindow progress(module, module.ownerWindow());
        WaitCursor wait;
        connectProgressHook(reader.get());
        decoded = decodeArchive(reader.get()) != 0;
    }
    if (!decoded)
        module.showEngineError(IDS_DECODE_ERROR, getReaderError(reader.get()));
}

}  // namespace cms
