// The records and entry points of the mail client's plug-in interface (CMSAPI),
// as the Corvex mail client lays them out on 32-bit Windows: little-endian
// words and pointers, no padding. The plug-in reads or writes only the words
// named below; every other word belongs to the mail client.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  define CMS_CALL __stdcall
#else
#  define CMS_CALL
#endif

extern "C" {

// Filled by cms_plugin_init.
struct PluginInfoRecord {
    uint32_t hostWord0;       // 0: the mail client's; never touched
    int32_t word4;            // 4: set to 0
    int32_t attacherCount;    // 8: number of attacher commands
    int32_t specialCount;     // 12: number of special tools
    char* description;        // 16: text owned by the plug-in's heap
    int32_t pluginId;         // 20: plug-in identifier
    void* iconHolder;         // 24: 4-byte block holding an HICON, plug-in's heap
};

// Passed to the info and hook calls.
struct ToolEntryRecord {
    uint32_t hostWord0;       // 0: the mail client's; never touched
    int32_t id;               // 4: set by the mail client
    char* text;               // 8: set by the info calls, plug-in's heap
    void* iconHolder;         // 12: set by cms_attacher_info, plug-in's heap
    uint32_t flags;           // 16: set by cms_attacher_info
};

// One attachment handed back by cms_attacher_hook.
struct AttachmentRecord {
    uint32_t size;            // 0: 20
    uint32_t reserved[3];     // 4, 8, 12: 0
    char* path;               // 16: full path of the archive, plug-in's heap
};

// Entry point types, for hosts that look them up by name.
typedef int32_t(CMS_CALL* CmsPluginVersionProc)(int16_t* version);
typedef int32_t(CMS_CALL* CmsPluginInitProc)(uint32_t, uint32_t, uint32_t, PluginInfoRecord* info);
typedef int32_t(CMS_CALL* CmsAttacherInfoProc)(uint32_t, ToolEntryRecord* entry);
typedef int32_t(CMS_CALL* CmsAttacherHookProc)(uint32_t, ToolEntryRecord* entry, uint32_t, int32_t* count,
                                               AttachmentRecord*** list);
typedef int32_t(CMS_CALL* CmsSpecialInfoProc)(uint32_t, ToolEntryRecord* entry);
typedef int32_t(CMS_CALL* CmsSpecialHookProc)(uint32_t, ToolEntryRecord* entry);
typedef int32_t(CMS_CALL* CmsPluginFinishProc)(uint32_t);
typedef int32_t(CMS_CALL* CmsFreeProc)(void* block);

}  // extern "C"

// Results of every entry point.
enum CmsResult : int32_t { cmsDone = 0, cmsNothingDone = 1, cmsIdOutOfRange = 3 };

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PluginInfoRecord) == 28 && offsetof(PluginInfoRecord, word4) == 4 &&
                  offsetof(PluginInfoRecord, attacherCount) == 8 && offsetof(PluginInfoRecord, specialCount) == 12 &&
                  offsetof(PluginInfoRecord, description) == 16 && offsetof(PluginInfoRecord, pluginId) == 20 &&
                  offsetof(PluginInfoRecord, iconHolder) == 24,
              "PluginInfoRecord layout");
static_assert(sizeof(ToolEntryRecord) == 20 && offsetof(ToolEntryRecord, id) == 4 &&
                  offsetof(ToolEntryRecord, text) == 8 && offsetof(ToolEntryRecord, iconHolder) == 12 &&
                  offsetof(ToolEntryRecord, flags) == 16,
              "ToolEntryRecord layout");
static_assert(sizeof(AttachmentRecord) == 20 && offsetof(AttachmentRecord, reserved) == 4 &&
                  offsetof(AttachmentRecord, path) == 16,
              "AttachmentRecord layout");
#endif
