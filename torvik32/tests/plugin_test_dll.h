// Torvik32.dll as the mail client sees it: loaded by path, entry points looked
// up by their plain names. Also records what the plug-in does to progress bars
// on the calling thread.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cms_records.h"

namespace tvplugin {

// A Unix path of the build tree as Wine reaches it.
inline std::string winePath(std::string path)
{
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

struct PluginDll {
    HMODULE module = nullptr;
    CmsPluginVersionProc pluginVersion = nullptr;
    CmsPluginInitProc pluginInit = nullptr;
    CmsAttacherInfoProc attacherInfo = nullptr;
    CmsAttacherHookProc attacherHook = nullptr;
    CmsSpecialInfoProc specialInfo = nullptr;
    CmsSpecialHookProc specialHook = nullptr;
    CmsPluginFinishProc pluginFinish = nullptr;
    CmsFreeProc free = nullptr;

    // The library loaded once per test program.
    static PluginDll& get()
    {
        static PluginDll dll = load(winePath(TV_PLUGIN_DLL));
        return dll;
    }

    static PluginDll load(const std::string& path)
    {
        PluginDll d;
        d.module = LoadLibraryA(path.c_str());
        if (!d.module)
            throw std::runtime_error("cannot load " + path);
        d.lookUp("cms_plugin_version", d.pluginVersion);
        d.lookUp("cms_plugin_init", d.pluginInit);
        d.lookUp("cms_attacher_info", d.attacherInfo);
        d.lookUp("cms_attacher_hook", d.attacherHook);
        d.lookUp("cms_special_info", d.specialInfo);
        d.lookUp("cms_special_hook", d.specialHook);
        d.lookUp("cms_plugin_finish", d.pluginFinish);
        d.lookUp("cms_free", d.free);
        return d;
    }

    // cms_plugin_init without a record, as every hook test needs it first.
    void init() { pluginInit(0, 0, 0, nullptr); }

private:
    template <typename Proc>
    void lookUp(const char* name, Proc& proc)
    {
        proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        if (!proc)
            throw std::runtime_error(std::string("no export ") + name);
    }
};

// Records PBM_* messages sent to progress bars of this thread while alive.
class ProgressRecorder {
public:
    ProgressRecorder()
    {
        s_current = this;
        m_hook = SetWindowsHookExA(WH_CALLWNDPROC, hookProc, nullptr, GetCurrentThreadId());
    }
    ~ProgressRecorder()
    {
        UnhookWindowsHookEx(m_hook);
        s_current = nullptr;
    }
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;

    std::vector<int> positions;  // every PBM_SETPOS, in order
    int rangeLow = -1, rangeHigh = -1, step = -1;

private:
    static LRESULT CALLBACK hookProc(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && s_current && isProgressBar(m->hwnd)) {
            if (m->message == PBM_SETPOS)
                s_current->positions.push_back(static_cast<int>(m->wParam));
            else if (m->message == PBM_SETRANGE) {
                s_current->rangeLow = LOWORD(m->lParam);
                s_current->rangeHigh = HIWORD(m->lParam);
            } else if (m->message == PBM_SETSTEP)
                s_current->step = static_cast<int>(m->wParam);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static bool isProgressBar(HWND window)
    {
        char name[64] = {};
        GetClassNameA(window, name, sizeof name);
        return lstrcmpiA(name, PROGRESS_CLASSA) == 0;
    }

    static inline ProgressRecorder* s_current = nullptr;
    HHOOK m_hook = nullptr;
};

// Gives an attachment list back the way a mail client does; returns the paths.
inline std::vector<std::string> takeAttachments(PluginDll& dll, int32_t count, AttachmentRecord** list)
{
    std::vector<std::string> paths;
    for (int32_t i = 0; i < count; ++i) {
        paths.push_back(list[i]->path);
        dll.free(list[i]->path);
        dll.free(list[i]);
    }
    dll.free(list);
    return paths;
}

}  // namespace tvplugin
