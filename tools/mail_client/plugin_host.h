// The stand-in mail client's side of the plug-in interface: loads every DLL of
// its PlugIns folder, asks each for its commands, runs their hooks and gives
// every block a plug-in hands over back to it through cms_free.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "cms_records.h"

namespace corvex {

struct PluginCommand {
    size_t plugin;     // index into PluginHost::plugins()
    int32_t id;        // the plug-in's own id of the command
    std::string text;  // menu text
    HICON icon;        // shared icon of the plug-in, may be null
};

struct LoadedPlugin {
    std::string file;
    HMODULE module = nullptr;
    int16_t version = 0;
    std::string description;
    int32_t pluginId = 0;
    HICON icon = nullptr;
    CmsPluginVersionProc pluginVersion = nullptr;
    CmsPluginInitProc pluginInit = nullptr;
    CmsAttacherInfoProc attacherInfo = nullptr;
    CmsAttacherHookProc attacherHook = nullptr;
    CmsSpecialInfoProc specialInfo = nullptr;
    CmsSpecialHookProc specialHook = nullptr;
    CmsPluginFinishProc pluginFinish = nullptr;
    CmsFreeProc free = nullptr;
};

class PluginHost {
public:
    using Log = std::function<void(const std::string&)>;
    explicit PluginHost(Log log) : m_log(std::move(log)) {}
    ~PluginHost() { finish(); }
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads every *.dll in folder that exports the eight entry points.
    void loadFolder(const std::string& folder);
    // cms_plugin_finish for every plug-in, then unloads them.
    void finish();

    const std::vector<LoadedPlugin>& plugins() const { return m_plugins; }
    const std::vector<PluginCommand>& attachers() const { return m_attachers; }
    const std::vector<PluginCommand>& tools() const { return m_tools; }

    // Runs attacher command n (0-based, menu order); the archive paths received
    // are appended to attached. Returns the hook's result.
    int32_t runAttacher(size_t n, std::vector<std::string>& attached);
    int32_t runTool(size_t n);

private:
    bool load(const std::string& path);
    // Copies a text block and gives it back.
    std::string takeText(const LoadedPlugin& plugin, char* text);
    HICON takeIcon(const LoadedPlugin& plugin, void* holder);

    Log m_log;
    std::vector<LoadedPlugin> m_plugins;
    std::vector<PluginCommand> m_attachers;
    std::vector<PluginCommand> m_tools;
};

}  // namespace corvex
