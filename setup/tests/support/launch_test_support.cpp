#include "launch_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "launch/launch_thread.h"
#include "util/shell_utilities.h"

namespace shelltest {

// ---- SuiteMedium

SuiteMedium::SuiteMedium() : m_shell(m_root / "SHELL") { MakeFolder(m_shell); }

// Creates the folder only on first use, so repeated calls with one name return the same path.
std::string SuiteMedium::Folder(const std::string& name) const
{
    std::string path = m_root / name;
    if (!PathExists(path))
        MakeFolder(path);
    return path;
}

std::string SuiteMedium::AddInstaller(const std::string& folder, const std::string& program) const
{
    // Goes through Folder so the product folder exists before the copy.
    std::string path = Folder(folder) + "\\" + program;
    CopyInto(StandIn("standin_plain"), path);
    return path;
}

void SuiteMedium::AddProduct(const std::string& section, const std::vector<std::string>& keys)
{
    // Order matters: the product added first becomes ProductName1 in WriteCatalog. A section added
    // twice is listed twice.
    m_productNames.push_back(section);
    m_sections += "[" + section + "]\r\n";
    for (const std::string& key : keys)
        m_sections += key + "\r\n";
    m_sections += "\r\n";
}

void SuiteMedium::WriteCatalog(const std::vector<std::string>& globalKeys) const
{
    std::string text = "[GLOBAL]\r\n";
    // With products "A" then "B" this writes ProductName1=A and ProductName2=B, then the global
    // keys, a blank line and the sections in the order they were added.
    for (size_t i = 0; i < m_productNames.size(); ++i)
        text += "ProductName" + std::to_string(i + 1) + "=" + m_productNames[i] + "\r\n";
    for (const std::string& key : globalKeys)
        text += key + "\r\n";
    text += "\r\n" + m_sections;
    WriteFile(m_shell + "\\CONFIGNT.INI", text);
    WriteFile(m_shell + "\\CONFIG95.INI", text);
}

std::unique_ptr<CExecutive> SuiteMedium::Load() const
{
    // Writes with no global keys, so it replaces a catalog written earlier with global keys.
    WriteCatalog();
    auto executive = std::make_unique<CExecutive>(ExecutiveSite{m_shell, kPlatformNTLater});
    executive->Initialize();
    return executive;
}

// ---- stand-in installer arguments and log

std::string InstallerRun::Text() const
{
    std::string text;
    // A value with blanks is quoted after the option's name: a catalog value that
    // begins and ends with quotes loses them when it is read.
    auto add = [&text](const std::string& arg) {
        // Arguments are joined by single blanks, with no blank before the first.
        if (!text.empty())
            text += ' ';
        size_t equals = arg.find('=');
        // "/caption=My Box" becomes /caption="My Box", "/log=C:\x" is left as is, and a text with
        // blanks but no '=' is added unquoted.
        if (arg.find(' ') == std::string::npos || equals == std::string::npos)
            text += arg;
        else
            text += arg.substr(0, equals + 1) + "\"" + arg.substr(equals + 1) + "\"";
    };
    // Options always come in this fixed order, and empty strings or zero counts are left out.
    if (!logPath.empty())
        add("/log=" + logPath);
    if (tempFiles > 0)
        add("/temp=" + std::to_string(tempFiles));
    if (!windowClass.empty())
        add("/class=" + windowClass);
    if (!caption.empty())
        add("/caption=" + caption);
    if (showMs > 0)
        add("/show=" + std::to_string(showMs));
    for (const std::string& value : values)
        add("/reg=" + value);
    if (!notifyCaption.empty())
        add("/notify=" + notifyCaption);
    return text;
}

InstallerLog ReadInstallerLog(const std::string& path)
{
    InstallerLog log;
    // A missing log leaves written false and installerFiles at -1, which tells "never ran" apart
    // from "found none".
    if (!PathExists(path))
        return log;
    Bytes bytes = ReadBytes(path);
    std::string text(bytes.begin(), bytes.end());
    log.written = true;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        // A last line with no CRLF after it is taken whole. Moving start past the end then ends
        // the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 2;
        // rfind from position 0 tests whether the line starts with the prefix. Lines with none of
        // these prefixes are ignored.
        if (line.rfind("cwd=", 0) == 0)
            log.currentFolder = line.substr(4);
        else if (line.rfind("cmdline=", 0) == 0)
            log.commandLine = line.substr(8);
        else if (line.rfind("ins=", 0) == 0)
            log.installerFiles = std::atoi(line.c_str() + 4);
        else if (line.rfind("arg=", 0) == 0)
            log.args.push_back(line.substr(4));
    }
    return log;
}

// ---- registry

SavedRegistryValue::SavedRegistryValue(HKEY root, const std::string& key, const std::string& name)
    : m_root(root), m_key(key), m_name(name)
{
    HKEY handle = nullptr;
    DWORD disposition = 0;
    // Creating the key when it is missing makes sure that Write can open it later.
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, &disposition) !=
        ERROR_SUCCESS)
        throw std::runtime_error("cannot open key " + key);
    // Only a key this object created is deleted whole in the destructor.
    m_keyCreated = disposition == REG_CREATED_NEW_KEY;
    DWORD size = 0;
    // The first query only learns the type and size. The second fills the buffer. A missing value
    // leaves m_hadValue false.
    if (RegQueryValueExA(handle, name.c_str(), nullptr, &m_type, nullptr, &size) == ERROR_SUCCESS) {
        m_data.resize(size);
        m_hadValue = RegQueryValueExA(handle, name.c_str(), nullptr, &m_type, m_data.data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(handle);
}

SavedRegistryValue::~SavedRegistryValue()
{
    // Deleting the key this object created also removes anything the test wrote into it.
    if (m_keyCreated) {
        RegDeleteKeyA(m_root, m_key.c_str());
        return;
    }
    HKEY handle = nullptr;
    // If the key has gone, there is nothing left to restore.
    if (RegOpenKeyExA(m_root, m_key.c_str(), 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS)
        return;
    // Puts back the original type and bytes, or removes a value that did not exist before.
    if (m_hadValue)
        RegSetValueExA(handle, m_name.c_str(), 0, m_type, m_data.data(), static_cast<DWORD>(m_data.size()));
    else
        RegDeleteValueA(handle, m_name.c_str());
    RegCloseKey(handle);
}

std::string SavedRegistryValue::Read() const
{
    char buffer[1024] = {};
    // One byte is held back so the buffer stays zero-terminated even when the stored data has no
    // terminator. Values that do not fit, a missing key or a missing value all give "".
    DWORD size = sizeof buffer - 1;
    HKEY handle = nullptr;
    if (RegOpenKeyExA(m_root, m_key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return "";
    LONG result = RegQueryValueExA(handle, m_name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    return result == ERROR_SUCCESS ? buffer : "";
}

void SavedRegistryValue::Write(const std::string& text) const
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(m_root, m_key.c_str(), 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS)
        throw std::runtime_error("cannot open key " + m_key);
    // The size counts the terminating zero. Text is always written as REG_SZ, and the destructor
    // brings back the original type.
    RegSetValueExA(handle, m_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(handle);
}

FileAssociation::FileAssociation(const std::string& extension, const std::string& program)
    : m_extension(HKEY_CLASSES_ROOT, extension),
      m_command(HKEY_CLASSES_ROOT, "CorvexShellTest" + extension + "\\shell\\open\\command")
{
    // For ".xyz" and C:\P.EXE the extension names CorvexShellTest.xyz, whose open command is
    // "C:\P.EXE" "%1".
    m_extension.SetValue("", "CorvexShellTest" + extension);
    m_command.SetValue("", "\"" + program + "\" \"%1\"");
}

MailClientAt::MailClientAt(const std::string& folder)
    : m_value(HKEY_CURRENT_USER, CExecutive::kMailClientKey, CExecutive::kMailClientValue)
{
    // Folder C:\M gives C:\M\CORVEX.EXE /mail. The old value comes back when m_value is destroyed.
    m_value.Write(folder + "\\CORVEX.EXE /mail");
}

// ---- windows and message boxes

TestWindow::TestWindow(const std::string& className, const std::string& caption)
{
    WNDCLASSA windowClass = {};
    // DefWindowProcA means the window does nothing of its own.
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className.c_str();
    RegisterClassA(&windowClass);  // fails harmlessly when registered already
    // No WS_VISIBLE is given, so the window stays hidden.
    m_window = CreateWindowA(className.c_str(), caption.c_str(), WS_POPUP | WS_BORDER, 10, 10, 200, 100,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!m_window)
        throw std::runtime_error("cannot create window " + className);
}

TestWindow::~TestWindow() { DestroyWindow(m_window); }

// m_thread is declared last, so the caption, mutex and flags are initialized before Run starts.
MessageBoxWatcher::MessageBoxWatcher(const std::string& caption)
    : m_caption(caption), m_thread([this] { Run(); })
{
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    m_stop = true;
    // Reading a window's text sends it a message when the window is this
    // process's: the watcher may be waiting for this thread to answer one,
    // so answer until it has stopped rather than block in the join.
    PumpUntil([this] { return m_stopped.load(); }, 10000);
    // If the pump gave up after 10 seconds, the join still waits for the thread.
    m_thread.join();
}

std::vector<std::string> MessageBoxWatcher::Texts() const
{
    // Returns a copy made under the lock, so the caller's vector does not change while the watcher
    // thread adds to it.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
}

namespace {

struct BoxSearch {
    const std::string* caption;
    std::vector<HWND> found;
};

// Callback for EnumWindows. Returning TRUE keeps the enumeration going and never stops it early.
BOOL CALLBACK CollectBoxes(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    // the caption last: reading it sends a message to the window's thread
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || std::string(className) != "#32770")
        return TRUE;
    char caption[256] = {};
    GetWindowTextA(window, caption, sizeof caption);
    // The caption must match exactly.
    if (*search->caption == caption)
        search->found.push_back(window);
    return TRUE;
}

BOOL CALLBACK FindBoxText(HWND child, LPARAM param)
{
    char className[64] = {};
    GetClassNameA(child, className, sizeof className);
    // The first non-empty Static child wins. FALSE ends the enumeration. A box with none is still
    // recorded, with empty text.
    if (_stricmp(className, "Static") != 0)
        return TRUE;
    char text[1024] = {};
    GetWindowTextA(child, text, sizeof text);
    if (text[0] == '\0')
        return TRUE;
    *reinterpret_cast<std::string*>(param) = text;
    return FALSE;
}

}  // namespace

void MessageBoxWatcher::Run()
{
    // Handles already answered are skipped, so a box that is still closing after the posted OK is
    // not recorded twice.
    std::set<HWND> answered;
    while (!m_stop) {
        BoxSearch search{&m_caption, {}};
        EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&search));
        for (HWND box : search.found) {
            if (answered.count(box))
                continue;
            std::string text;
            EnumChildWindows(box, FindBoxText, reinterpret_cast<LPARAM>(&text));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_texts.push_back(text);
            }
            answered.insert(box);
            // Posting rather than sending keeps this thread from waiting on the box's thread. The
            // message looks like an OK button click.
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        }
        // a box that went may give its handle to a later one
        for (auto it = answered.begin(); it != answered.end();)
            it = IsWindow(*it) ? std::next(it) : answered.erase(it);
        // Polls every 50 ms until m_stop is set.
        Sleep(50);
    }
    // Set only after the loop ends. This lets the destructor's pump finish and the join return.
    m_stopped = true;
}

bool PumpUntilSignaled(HANDLE handle, DWORD timeoutMs)
{
    // A zero timeout makes the wait a plain test, while PumpUntil does the waiting and the message
    // pumping.
    return PumpUntil([handle] { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }, timeoutMs);
}

// ---- temporary files of installers

std::vector<std::string> InstallerTempFiles()
{
    std::vector<std::string> files;
    // cFileName is a bare name. The folder is joined to it directly, with nothing in between.
    std::string folder = launch::InstallerTempFolder();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(launch::InstallerTempPattern().c_str(), &found);
    // No match gives an empty list.
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do
        files.push_back(folder + found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return files;
}

void RemoveInstallerTempFiles()
{
    // A file that cannot be deleted is skipped silently.
    for (const std::string& file : InstallerTempFiles())
        DeleteFileA(file.c_str());
}

// ---- compressed files

Bytes MakeSzdd(const Bytes& data)
{
    constexpr size_t kWindow = 4096;
    constexpr size_t kMaxMatch = 18;
    constexpr size_t kMinMatch = 3;
    // Data byte i sits at window position (4080 + i) % 4096. This is the position a match names.
    constexpr size_t kStart = kWindow - 16;  // where the first byte lands in the window
    constexpr size_t kReach = kWindow - kMaxMatch;
    // A fixed header, then the uncompressed size as four little-endian bytes: 0x0102 gives 02 01
    // 00 00.
    Bytes out = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 0};
    uint32_t size = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    size_t at = 0;
    while (at < data.size()) {
        // Placeholder control byte for up to eight items that follow it. A set bit marks a literal
        // byte and a clear bit marks a two-byte match.
        size_t control = out.size();
        out.push_back(0);
        for (int bit = 0; bit < 8 && at < data.size(); ++bit) {
            // longest earlier match still inside the window (the window's initial
            // blanks are not used)
            size_t bestLength = 0, bestFrom = 0;
            // The search looks back at most 4078 bytes, so every match start stays inside the
            // window.
            size_t first = at > kReach ? at - kReach : 0;
            for (size_t from = first; from < at; ++from) {
                size_t length = 0;
                // A match may run into the bytes it copies, for example "aaaa" after one "a". That
                // is allowed because the reader expands byte by byte.
                while (length < kMaxMatch && at + length < data.size() && data[from + length] == data[at + length])
                    ++length;
                // The comparison is strict, so on equal lengths the earliest start is kept.
                if (length > bestLength) {
                    bestLength = length;
                    bestFrom = from;
                }
            }
            if (bestLength >= kMinMatch) {
                size_t position = (kStart + bestFrom) % kWindow;
                out.push_back(static_cast<uint8_t>(position & 0xFF));
                // The position is 12 bits. For position 4085 (0xFF5) and length 18 the two bytes
                // are 0xF5 and 0xFF, the high nibble holding position bits 8 to 11 and the low
                // nibble holding length minus 3.
                out.push_back(static_cast<uint8_t>(((position >> 4) & 0xF0) | (bestLength - kMinMatch)));
                at += bestLength;
            } else {
                out[control] |= static_cast<uint8_t>(1 << bit);
                out.push_back(data[at++]);
            }
        }
    }
    return out;
}

Bytes ReadBytes(const std::string& path)
{
    Bytes bytes;
    // The sharing flags allow reading a file that another process still holds open for writing.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot read " + path);
    char buffer[4096];
    DWORD got = 0;
    // The loop stops at end of file or on a failed read. Either way it returns what was read so
    // far.
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(file);
    return bytes;
}

}  // namespace shelltest
