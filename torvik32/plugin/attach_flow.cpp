// The attach command: file dialog, writer, progress window, attachment record.
#include <windows.h>

#include <cderr.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "file_selection.h"
#include "flows.h"
#include "plugin_util.h"
#include "progress_window.h"
#include "resource_ids.h"

namespace cms {

namespace {

constexpr size_t kNameBufferSize = 4096;
constexpr char kAttachFilter[] = "All Files (*.*)|*.*||";

// The message for a common-dialog extended error other than 0.
UINT messageForDialogError(DWORD error)
{
    switch (error) {
    case CDERR_INITIALIZATION:
    case CDERR_MEMALLOCFAILURE:
    case CDERR_MEMLOCKFAILURE:
        return IDS_NO_MEMORY;
    case CDERR_LOADSTRFAILURE:
    case CDERR_FINDRESFAILURE:
    case CDERR_LOADRESFAILURE:
    case CDERR_LOCKRESFAILURE:
        return IDS_NO_RESOURCES;
    case FNERR_INVALIDFILENAME:
        return IDS_INVALID_FILENAME;
    case FNERR_BUFFERTOOSMALL:
        return IDS_SELECT_FEWER_FILES;
    default:
        return IDS_INTERNAL_ERROR;
    }
}

// Runs the save dialog until the user picks files or gives up. Returns the
// full paths, or nothing when the user cancelled.
bool chooseFiles(PluginModule& module, const AttacherEntry& row, std::vector<std::string>& paths)
{
    const std::string title = module.loadString(static_cast<UINT>(row.titleId));
    const std::string filter = dialogFilter(kAttachFilter);
    std::vector<char> names(kNameBufferSize, '\0');
    for (;;) {
        OPENFILENAMEA dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = module.ownerWindow();
        dialog.hInstance = module.resources();
        dialog.lpstrFilter = filter.c_str();
        dialog.lpstrFile = names.data();
        dialog.nMaxFile = static_cast<DWORD>(names.size());
        dialog.lpstrTitle = title.c_str();
        dialog.lpTemplateName = MAKEINTRESOURCEA(IDD_FILE_DIALOG_NOTICE);
        dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY |
                       OFN_ENABLETEMPLATE;
        UINT message;
        if (GetSaveFileNameA(&dialog)) {
            WaitCursor wait;
            if (readSelection(names.data(), names.size(), paths))
                return true;
            // the list did not fit the buffer: never work on part of it
            message = IDS_SELECT_FEWER_FILES;
        } else {
            DWORD error = CommDlgExtendedError();
            if (error == 0)
                return false;
            message = messageForDialogError(error);
        }
        if (message == IDS_SELECT_FEWER_FILES)
            std::fill(names.begin(), names.end(), '\0');  // what is left there is no file name
        if (module.messageBox(module.loadString(message), MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
            return false;
    }
}

// The one-element attachment list for the archive at path, all from the heap.
bool handOver(const std::string& path, int32_t* count, AttachmentRecord*** list)
{
    HeapPtr<AttachmentRecord*> array(static_cast<AttachmentRecord**>(std::calloc(1, sizeof(AttachmentRecord*))));
    HeapPtr<AttachmentRecord> record = heapNew<AttachmentRecord>();
    HeapPtr<char> text = heapCopy(path);
    if (!array || !record || !text)
        return false;
    record->size = sizeof(AttachmentRecord);
    record->path = text.release();
    array.get()[0] = record.release();
    *count = 1;
    *list = array.release();
    return true;
}

// A source that cannot be read stops the run: an attachment that silently lacks
// one of the files the user picked is worse than none.
TvBool TORVIK_CALL stopOnSourceError(TvError, ArchiveWriter*) { return 0; }

}  // namespace

int32_t runAttachFlow(PluginModule& module, const AttacherEntry& row, int32_t* count, AttachmentRecord*** list)
{
    std::vector<std::string> paths;
    if (!chooseFiles(module, row, paths))
        return cmsNothingDone;

    WaitCursor wait;
    std::vector<const char*> pathArray;
    for (const std::string& path : paths)
        pathArray.push_back(path.c_str());
    pathArray.push_back(nullptr);

    WriterPtr writer(newArchiveWriter());
    if (!writer)
        return cmsNothingDone;
    setWriterArchiveFormat(row.format, writer.get());
    setWriterError(stopOnSourceError, writer.get());

    bool created;
    {
        ProgressWindow progress(module, module.ownerWindow());
        connectProgressHook(writer.get());
        created = createArchive(pathArray.data(), writer.get()) != 0;
    }
    if (!created) {
        module.showEngineError(IDS_CREATE_ERROR, getWriterError(writer.get()));
        return cmsNothingDone;
    }
    // a run that found nothing to pack writes no archive: nothing to attach
    std::string archive = getWriterArchiveName(writer.get());
    DWORD attributes = archive.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(archive.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return cmsNothingDone;
    if (!handOver(archive, count, list)) {
        module.messageBox(module.loadString(IDS_NO_MEMORY), MB_OK | MB_ICONEXCLAMATION);
        return cmsNothingDone;
    }
    return cmsDone;
}

}  // namespace cms
