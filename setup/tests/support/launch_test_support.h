// Helpers for tests that launch products: a distribution medium with a catalog
// and stand-in installers, the arguments that steer a stand-in installer, saved
// registry values, file associations, plain windows, a watcher that answers
// message boxes, message pumping while waiting, and compressed (SZDD) files.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalog/executive.h"
#include "shell_test_support.h"

namespace shelltest {

// A distribution medium in a scratch folder: the shell's folder SHELL with its
// catalog, and product folders beside it. Products are added as catalog text.
class SuiteMedium {
public:
    SuiteMedium();

    const std::string& Root() const { return m_root.Path(); }
    // The shell's folder, without a trailing backslash.
    const std::string& Shell() const { return m_shell; }
    // A folder beside SHELL, created when missing.
    std::string Folder(const std::string& name) const;
    // Copies the plain stand-in program to <name>\<program> beside SHELL; returns its path.
    std::string AddInstaller(const std::string& folder, const std::string& program = "SETUP.EXE") const;

    // Adds a product section (keys as "Key=Value" lines) and lists it in GLOBAL.
    void AddProduct(const std::string& section, const std::vector<std::string>& keys);
    // Writes CONFIGNT.INI and CONFIG95.INI with the products added so far.
    void WriteCatalog(const std::vector<std::string>& globalKeys = {}) const;
    // An executive for the NT family, loaded from the catalog (written first).
    std::unique_ptr<CExecutive> Load() const;

private:
    TempFolder m_root;
    std::string m_shell;
    std::vector<std::string> m_productNames;
    std::string m_sections;
};

// The arguments of a stand-in installer (see tools/installers/stand_in.cpp).
struct InstallerRun {
    std::string logPath;
    int tempFiles = 0;
    std::string windowClass;
    std::string caption;
    DWORD showMs = 0;
    std::vector<std::string> values;  // "key::name=data" below HKEY_LOCAL_MACHINE
    std::string notifyCaption;
    std::string Text() const;
};

// What a stand-in installer wrote to its log: its current folder, its whole
// command line and its arguments; installerFiles is how many "_INS*._MP" files
// it found when it started.
struct InstallerLog {
    bool written = false;
    std::string currentFolder;
    std::string commandLine;
    std::vector<std::string> args;
    int installerFiles = -1;
};
InstallerLog ReadInstallerLog(const std::string& path);

// Remembers one registry value (and whether its key existed) and puts it back:
// the test may change it freely. The key is created when missing.
class SavedRegistryValue {
public:
    SavedRegistryValue(HKEY root, const std::string& key, const std::string& name);
    ~SavedRegistryValue();
    SavedRegistryValue(const SavedRegistryValue&) = delete;
    SavedRegistryValue& operator=(const SavedRegistryValue&) = delete;

    std::string Read() const;
    void Write(const std::string& text) const;

private:
    HKEY m_root;
    std::string m_key;
    std::string m_name;
    bool m_keyCreated = false;
    bool m_hadValue = false;
    DWORD m_type = REG_SZ;
    std::vector<BYTE> m_data;
};

// Registers an extension (".xyz") whose documents open with the program, for
// the life of the object.
class FileAssociation {
public:
    FileAssociation(const std::string& extension, const std::string& program);

private:
    RegistryKey m_extension;
    RegistryKey m_command;
};

// Sets the mail client's registered command line so that its folder is the given
// one, for the life of the object.
class MailClientAt {
public:
    explicit MailClientAt(const std::string& folder);

private:
    SavedRegistryValue m_value;
};

// A plain top-level window of a class registered for it, destroyed with the
// object. It stays hidden: FindWindowA finds hidden windows too, and a shown
// one takes Wine seconds to destroy.
class TestWindow {
public:
    TestWindow(const std::string& className, const std::string& caption);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND Get() const { return m_window; }

private:
    HWND m_window = nullptr;
};

// Answers the message boxes of this process that carry the caption: records each
// one's text and presses OK. Stops with the object.
class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(const std::string& caption);
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    std::vector<std::string> Texts() const;

private:
    void Run();

    std::string m_caption;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stopped{false};
    std::thread m_thread;
};

// Answers this thread's messages until the handle is signalled; false on timeout.
bool PumpUntilSignaled(HANDLE handle, DWORD timeoutMs);
// Answers this thread's messages until the condition holds; false on timeout.
template <typename Condition>
bool PumpUntil(Condition condition, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return true;
}

// The files of the temporary folder that match "_INS*._MP".
std::vector<std::string> InstallerTempFiles();
// Deletes them (left behind by an earlier failed run).
void RemoveInstallerTempFiles();

// The file in the compress tool's format that the LZ expansion functions read
// ("SZDD", method A: LZSS over a 4096-byte window), holding data.
Bytes MakeSzdd(const Bytes& data);
Bytes ReadBytes(const std::string& path);

}  // namespace shelltest
