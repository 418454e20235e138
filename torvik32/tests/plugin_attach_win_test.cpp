// The attach flow through the real save dialog: files picked by a watcher
// thread, one archive attached, the progress bar, and the failures that must
// attach nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "plugin_gui_driver.h"
#include "plugin_test_dll.h"
#include "test_support.h"
#include "torvik32.h"

using tvplugin::PluginDll;

namespace {

constexpr int32_t kTorvikCommand = 1;
constexpr int32_t kZipCommand = 2;
const char* const kTitles[] = {"", "Create Torvik Archive", "Create Zip Archive"};
constexpr char kPluginCaption[] = "Pellane Torvik Plugin";

struct HookRun {
    int32_t result = -1;
    int32_t count = -7;                 // stays -7 when the plug-in hands nothing over
    std::vector<std::string> attached;
    std::string watcherFailure;
};

// Calls cms_attacher_hook for command id while script drives the dialogs.
HookRun attach(int32_t id, std::function<void(tvgui::Watcher&)> script, tvplugin::ProgressRecorder* progress = nullptr)
{
    PluginDll& dll = PluginDll::get();
    dll.init();
    ToolEntryRecord entry{};
    entry.id = id;
    HookRun run;
    AttachmentRecord** list = nullptr;
    tvgui::Watcher watcher;
    watcher.start(std::move(script));
    run.result = dll.attacherHook(0, &entry, 0, &run.count, &list);
    run.watcherFailure = watcher.finish();
    if (run.result == 0 && list) {
        for (int32_t i = 0; i < run.count; ++i) {
            EXPECT_EQ(list[i]->size, 20u);
            EXPECT_EQ(list[i]->reserved[0] | list[i]->reserved[1] | list[i]->reserved[2], 0u);
        }
        run.attached = tvplugin::takeAttachments(dll, run.count, list);
    }
    return run;
}

// Unpacks archive with the engine's reader into folder; true when it decoded.
bool unpack(const std::string& archive, const std::string& folder)
{
    TvArchiveReader* r = newArchiveReader();
    bool ok = openArchive(archive.c_str(), r) && (setReaderDestination(folder.c_str(), r), decodeArchive(r));
    deleteArchiveReader(r);
    return ok;
}

class PluginAttach : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::writeFile(dir / "a.txt", std::string("first file of the attachment\r\n"));
        tvtest::writeFile(dir / "b.txt", tvtest::randomBytes(300000, 7));
    }
    // Picks a.txt and b.txt in the dialog of command id.
    std::function<void(tvgui::Watcher&)> pickBoth(int32_t id)
    {
        std::string folder = dir.path();
        return [folder, id](tvgui::Watcher& w) { w.pickFiles(kTitles[id], folder, "\"a.txt\" \"b.txt\""); };
    }
    tvtest::TempDir dir;
};

}  // namespace

TEST_F(PluginAttach, TwoFilesGiveOneZipNamedAfterTheFirstThenANumberedOne)
{
    tvplugin::ProgressRecorder progress;
    HookRun run = attach(kZipCommand, pickBoth(kZipCommand));
    ASSERT_EQ(run.watcherFailure, "");
    ASSERT_EQ(run.result, 0);
    ASSERT_EQ(run.count, 1);
    EXPECT_EQ(run.attached, std::vector<std::string>{dir / "a.txt.zip"});

    // the bar runs 0..100 in steps of 2 and ends full
    EXPECT_EQ(progress.rangeLow, 0);
    EXPECT_EQ(progress.rangeHigh, 100);
    EXPECT_EQ(progress.step, 2);
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_EQ(progress.positions.back(), 100);
    for (size_t i = 1; i < progress.positions.size(); ++i)
        EXPECT_LE(progress.positions[i - 1], progress.positions[i]);

    tvtest::TempDir out;
    ASSERT_TRUE(unpack(run.attached[0], out.path()));
    EXPECT_EQ(tvtest::listTree(out.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(tvtest::readFile(out / "b.txt"), tvtest::readFile(dir / "b.txt"));

    // the native peers test this archive after this program (plugin_attach_peers)
    std::string peers = tvplugin::winePath(TV_PLUGIN_PEER_DIR);
    CreateDirectoryA(peers.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(run.attached[0].c_str(), (peers + "\\two_files.zip").c_str(), FALSE));

    HookRun second = attach(kZipCommand, pickBoth(kZipCommand));
    ASSERT_EQ(second.watcherFailure, "");
    ASSERT_EQ(second.result, 0);
    EXPECT_EQ(second.attached, std::vector<std::string>{dir / "a.txt_1.zip"});
}

TEST_F(PluginAttach, TorvikAttachmentUnpacksWithTheEngine)
{
    HookRun run = attach(kTorvikCommand, pickBoth(kTorvikCommand));
    ASSERT_EQ(run.watcherFailure, "");
    ASSERT_EQ(run.result, 0);
    ASSERT_EQ(run.attached, std::vector<std::string>{dir / "a.txt.trv"});
    tvtest::TempDir out;
    ASSERT_TRUE(unpack(run.attached[0], out.path()));
    EXPECT_EQ(tvtest::listTree(out.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(tvtest::readFile(out / "a.txt"), tvtest::readFile(dir / "a.txt"));
    EXPECT_EQ(tvtest::readFile(out / "b.txt"), tvtest::readFile(dir / "b.txt"));
}

TEST_F(PluginAttach, FailedCreationShowsTheEngineErrorAndAttachesNothing)
{
    // b.txt is held open without sharing: the Zip writer cannot read it, which the
    // scan already finds
    HANDLE lock = CreateFileA((dir / "b.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    std::string message;
    HookRun run = attach(kZipCommand, [&, folder = dir.path()](tvgui::Watcher& w) {
        w.pickFiles(kTitles[kZipCommand], folder, "\"a.txt\" \"b.txt\"");
        message = w.answerMessage(kPluginCaption, IDOK);
    });
    CloseHandle(lock);
    ASSERT_EQ(run.watcherFailure, "");
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.count, -7);
    EXPECT_NE(message.find("could not be created"), std::string::npos) << message;
    EXPECT_NE(message.find("(InputScan)"), std::string::npos) << message;
    EXPECT_FALSE(tvtest::fileExists(dir / "a.txt.zip"));  // no partial archive either
}

TEST_F(PluginAttach, CancelAttachesNothing)
{
    HookRun run = attach(kZipCommand, [](tvgui::Watcher& w) {
        HWND d = w.dialog(kTitles[kZipCommand]);
        w.press(d, IDCANCEL);
    });
    ASSERT_EQ(run.watcherFailure, "");
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.count, -7);
}

TEST_F(PluginAttach, SelectionLongerThanTheNameBufferAsksForFewerFiles)
{
    // 30 names of 150 characters do not fit 4096 bytes
    std::string names;
    for (int i = 0; i < 30; ++i) {
        std::string name = std::string(146, char('a' + i % 26)) + std::to_string(10 + i) + ".t";
        tvtest::writeFile(dir / name, std::string("x"));
        names += "\"" + name + "\" ";
    }
    std::vector<std::string> messages;
    HookRun run = attach(kZipCommand, [&, folder = dir.path()](tvgui::Watcher& w) {
        w.pickFiles(kTitles[kZipCommand], folder, names);
        messages.push_back(w.answerMessage(kPluginCaption, IDRETRY));
        HWND d = w.dialog(kTitles[kZipCommand]);  // a fresh dialog; this time give up
        w.press(d, IDCANCEL);
    });
    ASSERT_EQ(run.watcherFailure, "");
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.count, -7);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "There is insufficient memory to complete the operation. Please select fewer files.");
    EXPECT_EQ(tvtest::listTree(dir.path()).size(), 32u);  // no archive was made
}
