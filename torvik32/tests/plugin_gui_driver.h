// Drives real common dialogs and message boxes from a watcher thread while the
// test's own thread sits inside a plug-in entry point: finds a dialog by its
// caption, fills the file-name box, presses buttons and reads message texts.
// When a step fails, the watcher cancels every dialog it sees until the test
// thread has come back, so a failing test never hangs.
#pragma once

#include <windows.h>

#include <dlgs.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tvgui {

inline std::string windowText(HWND window)
{
    char text[4096] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

inline std::string className(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Visible top-level dialogs of one process.
inline std::vector<HWND> dialogsOf(DWORD pid)
{
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{pid, {}};
    EnumWindows(
        [](HWND window, LPARAM param) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->pid && IsWindowVisible(window) && className(window) == "#32770")
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline std::vector<HWND> children(HWND parent)
{
    std::vector<HWND> all;
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM param) CALLBACK -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

class Watcher {
public:
    explicit Watcher(DWORD pid = GetCurrentProcessId()) : m_pid(pid) {}
    ~Watcher() { finish(); }

    void start(std::function<void(Watcher&)> script)
    {
        m_thread = std::thread([this, script] {
            try {
                script(*this);
            } catch (const std::exception& e) {
                m_failure = e.what();
                while (!m_stop) {  // let the test thread come back
                    for (HWND dialog : dialogsOf(m_pid))
                        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                    Sleep(200);
                }
            }
        });
    }

    // Waits for the script; the text of its failure, empty when it ran through.
    std::string finish()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_failure;
    }

    // ---- steps for scripts ----

    HWND dialog(const std::string& title, int timeoutMs = 30000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            for (HWND window : dialogsOf(m_pid))
                if (windowText(window) == title)
                    return window;
            Sleep(50);
        }
        throw std::runtime_error("no dialog \"" + title + "\" appeared; showing: " + showing());
    }

    void waitGone(HWND window, int timeoutMs = 30000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            if (!IsWindow(window) || !IsWindowVisible(window))
                return;
            Sleep(50);
        }
        throw std::runtime_error("dialog \"" + windowText(window) + "\" did not close");
    }

    // The file-name box of an Explorer-style or classic file dialog.
    HWND fileNameBox(HWND dialog)
    {
        if (HWND combo = GetDlgItem(dialog, cmb13)) {
            if (HWND edit = FindWindowExA(combo, nullptr, "Edit", nullptr))
                return edit;
            return combo;
        }
        if (HWND edit = GetDlgItem(dialog, edt1))
            return edit;
        throw std::runtime_error("no file-name box in \"" + windowText(dialog) + "\"");
    }

    void typeFileName(HWND dialog, const std::string& text)
    {
        SendMessageA(fileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }

    void press(HWND dialog, int id)
    {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }

    // In an Explorer-style file dialog: go to folder, then pick the names
    // (one name, or several in quotes) and press OK.
    void pickFiles(const std::string& title, const std::string& folder, const std::string& names)
    {
        HWND d = dialog(title);
        Sleep(300);
        typeFileName(d, folder);
        press(d, IDOK);
        Sleep(700);
        typeFileName(d, names);
        press(d, IDOK);
    }

    // Waits for a message box, returns its text and answers it with button.
    std::string answerMessage(const std::string& title, int button)
    {
        HWND box = dialog(title);
        Sleep(100);
        std::string text;
        for (HWND child : children(box))
            if (className(child) == "Static" && windowText(child).size() > text.size())
                text = windowText(child);
        PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
        waitGone(box);
        return text;
    }

    // Captions of the dialogs showing now, for failure texts.
    std::string showing()
    {
        std::string list;
        for (HWND window : dialogsOf(m_pid))
            list += "\"" + windowText(window) + "\" ";
        return list.empty() ? "none" : list;
    }

    DWORD pid() const { return m_pid; }
    bool stopping() const { return m_stop; }

private:
    DWORD m_pid;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::string m_failure;
};

}  // namespace tvgui
