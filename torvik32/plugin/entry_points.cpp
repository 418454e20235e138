// The eight cms_ entry points that the mail client calls. Each one makes the
// library's resources current for its duration, keeps every C++ exception
// inside the library and answers 0 (done), 1 (nothing done) or 3 (id out of
// range). Blocks handed out come from this library's C runtime heap.
#include <windows.h>

#include <cstdlib>
#include <new>

#include "cms_records.h"
#include "flows.h"
#include "plugin_module.h"
#include "plugin_util.h"
#include "resource_ids.h"

// The mail client may call with a stack aligned to 4 bytes only.
#define CMS_EXPORT extern "C" __declspec(dllexport) __attribute__((force_align_arg_pointer))

using cms::PluginModule;

namespace {

// A 4-byte block holding icon, from the heap.
cms::HeapPtr<void> iconHolder(HICON icon)
{
    // Gets sizeof(HICON) bytes from malloc so the mail client can hand the block back through
    // cms_free; the result is null when allocation fails.
    cms::HeapPtr<void> block(std::malloc(sizeof(HICON)));
    if (block)
        *static_cast<HICON*>(block.get()) = icon;
    return block;
}

template <typename Body>
int32_t guarded(Body body)
{
    // The scope is built before the body runs and destroyed after its return value is computed, so
    // every resource loaded inside comes from the library's own module.
    PluginModule::ResourceScope scope;
    try {
        return body(PluginModule::get());
    } catch (...) {
        return cmsNothingDone;
    }
}

}  // namespace

CMS_EXPORT int32_t CMS_CALL cms_plugin_version(int16_t* version)
{
    return guarded([&](PluginModule&) -> int32_t {
        if (!version)
            return cmsNothingDone;
        *version = TORVIK32_CMS_VERSION;
        return cmsDone;
    });
}

CMS_EXPORT int32_t CMS_CALL cms_plugin_init(uint32_t, uint32_t, uint32_t, PluginInfoRecord* info)
{
    return guarded([&](PluginModule& module) -> int32_t {
        // The list is built before the null check so attacher ids work even when the caller asks
        // for no info; after the first successful build, buildAttacherList returns at once.
        module.buildAttacherList();
        if (!info)
            return cmsDone;
        std::string description = module.loadString(IDS_PLUGIN_NAME) + ", " + module.loadString(IDS_VERSION_TEXT);
        cms::HeapPtr<char> text = cms::heapCopy(description);
        cms::HeapPtr<void> icon = iconHolder(module.loadIcon(IDI_PLUGIN, 32));
        // Both blocks are still owned here, so if either allocation failed the other is freed on
        // return and info stays untouched.
        if (!text || !icon)
            return cmsNothingDone;
        info->word4 = 0;
        info->attacherCount = module.attacherCount();
        info->specialCount = 1;
        // Ownership passes to the mail client only after every allocation has succeeded; the
        // client gives the blocks back through cms_free.
        info->description = text.release();
        info->pluginId = TORVIK32_PLUGIN_ID;
        info->iconHolder = icon.release();
        return cmsDone;
    });
}

CMS_EXPORT int32_t CMS_CALL cms_attacher_info(uint32_t, ToolEntryRecord* entry)
{
    return guarded([&](PluginModule& module) -> int32_t {
        if (!entry)
            return cmsNothingDone;
        // entry->id is 1-based over the active rows; e.g. id 2 is the second format the engine
        // could write.
        const cms::AttacherEntry* row = module.attacher(entry->id);
        if (!row)
            return cmsIdOutOfRange;
        cms::HeapPtr<char> text = cms::heapCopy(module.loadString(static_cast<UINT>(row->commandTextId)));
        cms::HeapPtr<void> icon = iconHolder(module.loadIcon(row->iconId, 16));
        if (!text || !icon)
            return cmsNothingDone;
        entry->text = text.release();
        entry->iconHolder = icon.release();
        entry->flags = 0x8000;
        return cmsDone;
    });
}

CMS_EXPORT int32_t CMS_CALL cms_attacher_hook(uint32_t, ToolEntryRecord* entry, uint32_t, int32_t* count,
                                              AttachmentRecord*** list)
{
    return guarded([&](PluginModule& module) -> int32_t {
        if (!entry)
            return cmsNothingDone;
        const cms::AttacherEntry* row = module.attacher(entry->id);
        if (!row)
            return cmsIdOutOfRange;
        // This check comes after the id check, so an unknown id answers 3 even when the output
        // pointers are null.
        if (!count || !list)
            return cmsNothingDone;
        return cms::runAttachFlow(module, *row, count, list);
    });
}

CMS_EXPORT int32_t CMS_CALL cms_special_info(uint32_t, ToolEntryRecord* entry)
{
    return guarded([&](PluginModule& module) -> int32_t {
        if (!entry)
            return cmsNothingDone;
        // There is a single special tool, id 1, which matches the specialCount of 1 set in
        // cms_plugin_init.
        if (entry->id != 1)
            return cmsIdOutOfRange;
        cms::HeapPtr<char> text = cms::heapCopy(module.loadString(IDS_DECOMPRESS_TOOL));
        if (!text)
            return cmsNothingDone;
        entry->text = text.release();
        return cmsDone;
    });
}

CMS_EXPORT int32_t CMS_CALL cms_special_hook(uint32_t, ToolEntryRecord* entry)
{
    return guarded([&](PluginModule& module) -> int32_t {
        if (!entry || entry->id != 1)
            return cmsNothingDone;
        // Done is answered whether the user cancelled or the engine failed; runExtractFlow shows
        // engine failures itself in message boxes.
        cms::runExtractFlow(module);
        return cmsDone;
    });
}

CMS_EXPORT int32_t CMS_CALL cms_plugin_finish(uint32_t)
{
    return guarded([](PluginModule&) -> int32_t { return cmsDone; });
}

CMS_EXPORT int32_t CMS_CALL cms_free(void* block)
{
    return guarded([&](PluginModule&) -> int32_t {
        // Frees blocks made by heapCopy and iconHolder; std::free of null does nothing.
        std::free(block);
        return cmsDone;
    });
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // Thread notifications are turned off, so DllMain acts only on process attach and detach.
        DisableThreadLibraryCalls(instance);
        // Records the instance as both the library and the current resource module before any
        // entry point can run.
        PluginModule::get().start(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        // Deletes the dialog brush that dialogColour makes on first use.
        PluginModule::get().stop();
    }
    return TRUE;
}
