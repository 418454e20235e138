/*
 * Loads plug-in DLLs from a folder, asks each one about itself and its commands, runs those
 * commands' hooks, and shuts every plug-in down at the end. loadFolder collects the DLL names and
 * passes each path to load. load binds eight named exports into a LoadedPlugin, calls its version
 * and init entry points, and adds the plug-in's attacher and tool commands to m_attachers and
 * m_tools. Each command holds its plug-in's index in m_plugins. Every text, icon holder and
 * attachment block a plug-in returns is copied and then handed back to that same plug-in's
 * cms_free. finish calls each plug-in's finish entry point before unloading it, and empties all
 * three lists.
 */
#include "plugin_host.h"

namespace corvex {

namespace {

// Binds one export by name into a typed function pointer; going through void* converts the FARPROC
// result to Proc. A missing name leaves proc null and returns false.
template <typename Proc>
bool lookUp(HMODULE module, const char* name, Proc& proc)
{
    proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return proc != nullptr;
}

}  // namespace

void PluginHost::loadFolder(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    // A folder that does not exist and a folder without any .dll both end here, with one log line.
    HANDLE search = FindFirstFileA((folder + "\\*.dll").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        m_log("No plug-ins in " + folder);
        return;
    }
    // All names are collected and the search handle closed before any DLL is loaded.
    std::vector<std::string> names;
    do {
        // Directories whose names end in .dll are skipped.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string& name : names)
        load(folder + "\\" + name);
}

bool PluginHost::load(const std::string& path)
{
    LoadedPlugin plugin;
    // find_last_of gives npos when there is no backslash, and npos + 1 wraps to 0, so a bare
    // "x.dll" keeps its whole name.
    plugin.file = path.substr(path.find_last_of('\\') + 1);
    plugin.module = LoadLibraryA(path.c_str());
    if (!plugin.module) {
        m_log("Could not load " + plugin.file);
        return false;
    }
    HMODULE m = plugin.module;
    // All eight exports must be present. The || chain stops at the first missing one, and the
    // module is released with nothing recorded.
    if (!lookUp(m, "cms_plugin_version", plugin.pluginVersion) || !lookUp(m, "cms_plugin_init", plugin.pluginInit) ||
        !lookUp(m, "cms_attacher_info", plugin.attacherInfo) || !lookUp(m, "cms_attacher_hook", plugin.attacherHook) ||
        !lookUp(m, "cms_special_info", plugin.specialInfo) || !lookUp(m, "cms_special_hook", plugin.specialHook) ||
        !lookUp(m, "cms_plugin_finish", plugin.pluginFinish) || !lookUp(m, "cms_free", plugin.free)) {
        m_log(plugin.file + " is no CMSAPI plug-in");
        FreeLibrary(m);
        return false;
    }
    plugin.pluginVersion(&plugin.version);
    PluginInfoRecord info{};
    // The info record starts zeroed, so counts the plug-in leaves unset read as 0 and the loops
    // below do nothing.
    int32_t result = plugin.pluginInit(0, 0, 0, &info);
    if (result != cmsDone) {
        m_log(plugin.file + ": cms_plugin_init answered " + std::to_string(result));
        FreeLibrary(m);
        return false;
    }
    plugin.description = takeText(plugin, info.description);
    plugin.pluginId = info.pluginId;
    plugin.icon = takeIcon(plugin, info.iconHolder);
    // index is the position the plug-in takes in m_plugins, because it is appended only after its
    // commands. PluginCommand.plugin stores this index.
    size_t index = m_plugins.size();
    m_log("Loaded " + plugin.file + ": " + plugin.description + " (interface " + std::to_string(plugin.version) +
          ", id " + std::to_string(plugin.pluginId) + ", " + std::to_string(info.attacherCount) + " attacher(s), " +
          std::to_string(info.specialCount) + " tool(s))");

    // Command ids run from 1 to count, and an id the plug-in refuses is skipped, so a menu
    // position and an id can differ. For example, if id 2 of 3 is refused, id 3 sits one place
    // after id 1.
    for (int32_t id = 1; id <= info.attacherCount; ++id) {
        ToolEntryRecord entry{};
        entry.id = id;
        if (plugin.attacherInfo(0, &entry) != cmsDone)
            continue;
        m_attachers.push_back({index, id, takeText(plugin, entry.text), takeIcon(plugin, entry.iconHolder)});
    }
    for (int32_t id = 1; id <= info.specialCount; ++id) {
        ToolEntryRecord entry{};
        entry.id = id;
        if (plugin.specialInfo(0, &entry) != cmsDone)
            continue;
        m_tools.push_back({index, id, takeText(plugin, entry.text), takeIcon(plugin, entry.iconHolder)});
    }
    m_plugins.push_back(plugin);
    return true;
}

std::string PluginHost::takeText(const LoadedPlugin& plugin, char* text)
{
    // A null text gives an empty string. The pointer is passed to cms_free in either case.
    std::string copy = text ? text : "";
    plugin.free(text);
    return copy;
}

HICON PluginHost::takeIcon(const LoadedPlugin& plugin, void* holder)
{
    // The holder points at an HICON. Only the handle value is kept, and the holder block is given
    // back.
    HICON icon = holder ? *static_cast<HICON*>(holder) : nullptr;
    plugin.free(holder);
    return icon;
}

int32_t PluginHost::runAttacher(size_t n, std::vector<std::string>& attached)
{
    // n is a menu position, not the plug-in's id. A position past the end returns cmsIdOutOfRange
    // without calling any plug-in.
    if (n >= m_attachers.size())
        return cmsIdOutOfRange;
    const PluginCommand& command = m_attachers[n];
    const LoadedPlugin& plugin = m_plugins[command.plugin];
    ToolEntryRecord entry{};
    entry.id = command.id;
    int32_t count = 0;
    AttachmentRecord** list = nullptr;
    // The hook fills count and an array of count record pointers. Each block belongs to the
    // plug-in until it is handed back through cms_free.
    int32_t result = plugin.attacherHook(0, &entry, 0, &count, &list);
    if (result == cmsDone && list) {
        for (int32_t i = 0; i < count; ++i) {
            AttachmentRecord* record = list[i];
            if (!record)
                continue;
            // Only records whose declared size covers a whole AttachmentRecord and that carry a
            // path are taken. Either way, the path and the record go back to the plug-in.
            if (record->size >= sizeof(AttachmentRecord) && record->path)
                attached.push_back(record->path);
            plugin.free(record->path);
            plugin.free(record);
        }
        // The array itself is returned last, after each record it points to.
        plugin.free(list);
    }
    return result;
}

int32_t PluginHost::runTool(size_t n)
{
    if (n >= m_tools.size())
        return cmsIdOutOfRange;
    const PluginCommand& command = m_tools[n];
    ToolEntryRecord entry{};
    entry.id = command.id;
    return m_plugins[command.plugin].specialHook(0, &entry);
}

void PluginHost::finish()
{
    for (LoadedPlugin& plugin : m_plugins) {
        // The finish result is only logged; the module is unloaded regardless.
        int32_t result = plugin.pluginFinish(0);
        m_log("Finished " + plugin.file + " (" + std::to_string(result) + ")");
        FreeLibrary(plugin.module);
    }
    // All three lists are emptied together, so no command keeps an index into a plug-in that is
    // gone.
    m_plugins.clear();
    m_attachers.clear();
    m_tools.clear();
}

}  // namespace corvex
