// The plug-in's records and entry points as the mail client sees them: 32-bit
// layouts read word by word, the words the plug-in must leave alone, ids out
// of range, missing records, and the library's resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin_gui_driver.h"
#include "plugin_test_dll.h"

using tvplugin::PluginDll;

namespace {

// Every spare word starts with this pattern, so any word the plug-in writes shows up as a
// different value.
constexpr uint32_t kUntouched = 0xA5A5A5A5u;

// A record of `words` words inside a larger block; every word starts as kUntouched.
struct Block {
    // Four extra words past the record catch writes beyond its end.
    explicit Block(size_t words) : w(words + 4, kUntouched) {}
    template <typename T>
    T* as() { return reinterpret_cast<T*>(w.data()); }
    uint32_t word(size_t i) const { return w[i]; }
    template <typename T>
    T pointer(size_t i) const { return reinterpret_cast<T>(static_cast<uintptr_t>(w[i])); }
    std::vector<uint32_t> w;
};

HICON heldIcon(uint32_t holderWord)
{
    // The record word holds the address of an HICON and not the handle itself, so the handle is
    // read through one more indirection.
    return *reinterpret_cast<HICON*>(static_cast<uintptr_t>(holderWord));
}

// Takes the size from the mask bitmap. A monochrome icon has no colour bitmap and its mask stacks
// the AND and XOR halves, so a 32x64 mask gives 32x32; the GetIconInfo bitmaps are deleted, and
// failure gives 0x0.
SIZE iconSize(HICON icon)
{
    ICONINFO info{};
    SIZE size{0, 0};
    if (!GetIconInfo(icon, &info))
        return size;
    BITMAP bitmap{};
    GetObjectA(info.hbmMask, sizeof bitmap, &bitmap);
    size.cx = bitmap.bmWidth;
    size.cy = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return size;
}

}  // namespace

static_assert(sizeof(void*) == 4, "the plug-in interface is 32-bit");

// Runs first: before cms_plugin_init no attacher id exists.
TEST(PluginRecords, AttacherIdsAreOutOfRangeBeforeInit)
{
    PluginDll& dll = PluginDll::get();
    Block entry(5);
    // Word 1 is the tool id; 1 is refused with 3 because no tool list exists before init.
    entry.w[1] = 1;
    EXPECT_EQ(dll.attacherInfo(0, entry.as<ToolEntryRecord>()), 3);
    for (size_t i : {0u, 2u, 3u, 4u, 5u})
        EXPECT_EQ(entry.word(i), kUntouched) << "word " << i;
}

TEST(PluginRecords, VersionAndInitFillOnlyTheirWords)
{
    PluginDll& dll = PluginDll::get();
    // Only the middle element is passed, so a write of more than one int16 changes a neighbour.
    int16_t version[3] = {-1, -1, -1};
    EXPECT_EQ(dll.pluginVersion(&version[1]), 0);
    EXPECT_EQ(version[0], -1);
    EXPECT_EQ(version[1], 4);
    EXPECT_EQ(version[2], -1);

    Block info(7);
    ASSERT_EQ(dll.pluginInit(11, 22, 33, info.as<PluginInfoRecord>()), 0);
    EXPECT_EQ(info.word(0), kUntouched);
    EXPECT_EQ(info.word(1), 0u);
    // Word 2 is the number of attacher tools, and AttacherInfoFillsTextIconAndFlags shows ids 1
    // and 2 are valid.
    EXPECT_EQ(info.word(2), 2u);  // Torvik and Zip; the engine writes no Arc
    EXPECT_EQ(info.word(3), 1u);
    EXPECT_STREQ(info.pointer<const char*>(4), "Pellane Torvik Plugin, v1.6.1");
    EXPECT_EQ(info.word(5), 1330u);
    HICON icon = heldIcon(info.word(6));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(iconSize(icon).cx, 32);
    // From word 7 on, both the rest of the block and the spare words must keep the pattern.
    for (size_t i = 7; i < info.w.size(); ++i)
        EXPECT_EQ(info.word(i), kUntouched) << "word " << i;
    // The name string and the icon holder are the plug-in's allocations, so they are released
    // through its own free, which returns 0.
    EXPECT_EQ(dll.free(info.pointer<void*>(4)), 0);
    EXPECT_EQ(dll.free(info.pointer<void*>(6)), 0);

    // a null record is accepted; a second init neither rebuilds nor extends the list
    EXPECT_EQ(dll.pluginInit(0, 0, 0, nullptr), 0);
    Block again(7);
    ASSERT_EQ(dll.pluginInit(0, 0, 0, again.as<PluginInfoRecord>()), 0);
    EXPECT_EQ(again.word(2), 2u);
    dll.free(again.pointer<void*>(4));
    dll.free(again.pointer<void*>(6));
    // If the second init had appended tools, id 3 would be accepted; a return of 3 shows the list
    // still ends at 2.
    Block third(5);
    third.w[1] = 3;
    EXPECT_EQ(dll.attacherInfo(0, third.as<ToolEntryRecord>()), 3);
}

TEST(PluginRecords, AttacherInfoFillsTextIconAndFlags)
{
    PluginDll& dll = PluginDll::get();
    dll.init();
    const char* texts[] = {"New Torvik Archive", "New Zip Archive"};
    for (int32_t id = 1; id <= 2; ++id) {
        Block entry(5);
        entry.w[1] = static_cast<uint32_t>(id);
        ASSERT_EQ(dll.attacherInfo(0, entry.as<ToolEntryRecord>()), 0) << id;
        EXPECT_EQ(entry.word(0), kUntouched);
        EXPECT_EQ(entry.word(1), static_cast<uint32_t>(id));
        EXPECT_STREQ(entry.pointer<const char*>(2), texts[id - 1]);
        HICON icon = heldIcon(entry.word(3));
        ASSERT_NE(icon, nullptr);
        // Tool icons are 16 pixels wide, while the init record's icon is 32.
        EXPECT_EQ(iconSize(icon).cx, 16);
        EXPECT_EQ(entry.word(4), 0x8000u);
        for (size_t i = 5; i < entry.w.size(); ++i)
            EXPECT_EQ(entry.word(i), kUntouched);
        dll.free(entry.pointer<void*>(2));
        dll.free(entry.pointer<void*>(3));
    }
}

TEST(PluginRecords, IdsOutOfRangeAndMissingRecordsShowNothing)
{
    PluginDll& dll = PluginDll::get();
    dll.init();
    // any dialog appearing here is a fault: the watcher cancels it and says so
    std::string dialogsSeen;
    tvgui::Watcher watcher;
    // Polls every 20 ms until finish sets the stop flag, records each caption and cancels the
    // dialog so the test thread never blocks.
    watcher.start([&](tvgui::Watcher& w) {
        while (!w.stopping()) {
            for (HWND d : tvgui::dialogsOf(w.pid())) {
                dialogsSeen += tvgui::windowText(d) + ";";
                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
            }
            Sleep(20);
        }
    });

    // These ids bracket the valid range of 1 to 2, with INT32_MIN as the most negative value.
    for (int32_t id : {0, 3, -1, INT32_MIN}) {
        Block entry(5);
        entry.w[1] = static_cast<uint32_t>(id);
        EXPECT_EQ(dll.attacherInfo(0, entry.as<ToolEntryRecord>()), 3) << id;
        int32_t count = -7;
        // A non-null value and a count of -7 that the plug-in must not overwrite when it refuses
        // the id.
        AttachmentRecord** list = reinterpret_cast<AttachmentRecord**>(uintptr_t{0x1234});
        EXPECT_EQ(dll.attacherHook(0, entry.as<ToolEntryRecord>(), 0, &count, &list), 3) << id;
        EXPECT_EQ(count, -7);
        for (size_t i = 0; i < entry.w.size(); ++i) {
            // Word 1 is skipped because the test wrote it.
            if (i != 1) {
                EXPECT_EQ(entry.word(i), kUntouched) << "id " << id << " word " << i;
            }
        }
    }
    for (int32_t id : {0, 2, -1}) {
        Block entry(5);
        entry.w[1] = static_cast<uint32_t>(id);
        EXPECT_EQ(dll.specialInfo(0, entry.as<ToolEntryRecord>()), 3) << id;
        // For special ids other than 1, specialInfo reports 3 but specialHook reports 1, and the
        // text slot in word 2 stays unset.
        EXPECT_EQ(dll.specialHook(0, entry.as<ToolEntryRecord>()), 1) << id;
        EXPECT_EQ(entry.word(2), kUntouched);
    }

    Block entry(5);
    entry.w[1] = 1;
    int32_t count = 0;
    AttachmentRecord** list = nullptr;
    // Each missing record or out-parameter is refused with 1 and not dereferenced; free of null is
    // accepted with 0.
    EXPECT_EQ(dll.attacherHook(0, nullptr, 0, &count, &list), 1);
    EXPECT_EQ(dll.attacherHook(0, entry.as<ToolEntryRecord>(), 0, nullptr, &list), 1);
    EXPECT_EQ(dll.attacherHook(0, entry.as<ToolEntryRecord>(), 0, &count, nullptr), 1);
    EXPECT_EQ(dll.attacherInfo(0, nullptr), 1);
    EXPECT_EQ(dll.specialInfo(0, nullptr), 1);
    EXPECT_EQ(dll.specialHook(0, nullptr), 1);
    EXPECT_EQ(dll.pluginVersion(nullptr), 1);
    EXPECT_EQ(dll.free(nullptr), 0);
    EXPECT_EQ(dll.pluginFinish(0), 0);
    // dialogsSeen is written by the watcher thread, so it is read only after finish has joined
    // that thread.
    watcher.finish();
    EXPECT_EQ(dialogsSeen, "");
}

TEST(PluginRecords, SpecialInfoSetsOnlyTheText)
{
    PluginDll& dll = PluginDll::get();
    dll.init();
    Block entry(5);
    entry.w[1] = 1;
    ASSERT_EQ(dll.specialInfo(0, entry.as<ToolEntryRecord>()), 0);
    // Only word 2 is filled; unlike attacherInfo, words 3 and 4 keep the pattern.
    EXPECT_STREQ(entry.pointer<const char*>(2), "Decompress Torvik or Zip archive");
    for (size_t i : {0u, 3u, 4u, 5u})
        EXPECT_EQ(entry.word(i), kUntouched) << "word " << i;
    dll.free(entry.pointer<void*>(2));
}

TEST(PluginResources, StringsDialogsIconsAndVersion)
{
    HMODULE dll = PluginDll::get().module;
    char text[512];
    struct {
        UINT id;
        const char* text;
    } strings[] = {
        {1, "v1.6.1"},
        {8, "There is insufficient memory to complete the operation. Please select fewer files."},
        {57350, "All Files (*.*)|*.*|"},
        {57354, "There has been an error opening the selected file.\n(%1)"},
        {57357, "Compressed Files (*.trv;*.zip)|*.trv;*.zip|Torvik Files (*.trv)|*.trv|Zip Files (*.zip)|*.zip|"
                "All Files (*.*)|*.*||"},
    };
    for (const auto& s : strings) {
        // LoadStringA returns the copied length, and 0 means the string is missing; 512 bytes
        // holds the longest text here.
        ASSERT_GT(LoadStringA(dll, s.id, text, sizeof text), 0) << s.id;
        EXPECT_STREQ(text, s.text);
    }
    for (int id : {137, 138})
        EXPECT_NE(FindResourceA(dll, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5) /* RT_DIALOG */), nullptr) << id;

    // icon groups: 131 has a 32x32 16-colour and a 32x32 256-colour image; the others one 16x16 256-colour
#pragma pack(push, 2)
    struct GroupEntry {
        BYTE width, height, colours, reserved;
        WORD planes, bits;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    auto group = [&](int id) {
        std::vector<std::pair<int, int>> images;  // (width, bits)
        HRSRC r = FindResourceA(dll, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
        // A missing group gives an empty list, so the comparison fails with a message instead of
        // crashing.
        if (!r)
            return images;
        const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(dll, r)));
        // The group header is three WORDs (reserved, type, count), so the count sits at offset 4
        // and the entries start at 6.
        WORD count = *reinterpret_cast<const WORD*>(data + 4);
        for (WORD i = 0; i < count; ++i) {
            const auto* e = reinterpret_cast<const GroupEntry*>(data + 6 + i * sizeof(GroupEntry));
            images.emplace_back(e->width, e->bits);
        }
        return images;
    };
    EXPECT_EQ(group(131), (std::vector<std::pair<int, int>>{{32, 4}, {32, 8}}));
    for (int id : {139, 140, 141})
        EXPECT_EQ(group(id), (std::vector<std::pair<int, int>>{{16, 8}})) << id;

    char path[MAX_PATH];
    GetModuleFileNameA(dll, path, MAX_PATH);
    DWORD handle = 0;
    // The size is 0 when the module has no version resource, leaving the vector empty for the
    // assert below.
    std::vector<char> version(GetFileVersionInfoSizeA(path, &handle));
    ASSERT_FALSE(version.empty());
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, static_cast<DWORD>(version.size()), version.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(version.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // MS holds major<<16 | minor, and LS holds build<<16 | revision: 0x00010006 is 1.6 and
    // 0x00010000 is 1.0, so the file version is 1.6.1.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010006u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010006u);
    struct {
        const char* key;
        const char* value;
    } fields[] = {{"FileVersion", "v1.6.1"},         {"ProductVersion", "v1.6.1"},
                  {"InternalName", "Attach"},        {"FileDescription", "Corvex CMSAPI Plugin"},
                  {"ProductName", "Attach Corvex Plugin"}, {"OriginalFilename", "Torvik32.dll"}};
    for (const auto& f : fields) {
        char* value = nullptr;
        // 040904B0 is the block for language 0409 (US English) with code page 04B0 (1200, UTF-16).
        std::string key = std::string("\\StringFileInfo\\040904B0\\") + f.key;
        ASSERT_TRUE(VerQueryValueA(version.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) << f.key;
        EXPECT_STREQ(value, f.value);
    }
}
