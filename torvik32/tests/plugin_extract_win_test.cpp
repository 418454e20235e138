// The extract tool through the real open dialog and DestinationDialog: Zip and
// Torvik archives unpacked into the folder chosen, a drive's root, and the two
// error messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <dlgs.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plugin_gui_driver.h"
#include "plugin_test_dll.h"
#include "test_support.h"
#include "torvik32.h"

using tvplugin::PluginDll;

namespace {

// The watcher finds each dialog by its exact caption, so a change of any of these texts makes
// dialog() time out after 30 seconds and report which captions were showing instead.
constexpr char kOpenTitle[] = "Select compressed file";
constexpr char kDestinationTitle[] = "Select a directory";
constexpr char kPluginCaption[] = "Pellane Torvik Plugin";

// What the watcher saw of DestinationDialog.
struct DestinationFacts {
    std::string okText, labelText;
    bool fileControlsHidden = false, treeVisible = false, treeMovedLeft = false;
};

// Converts the control's screen rectangle into the dialog's client coordinates. MapWindowPoints
// with a count of 2 maps both corners of the RECT, though only the left edge is returned.
int leftEdge(HWND dialog, int id)
{
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r.left;
}

// Answers DestinationDialog with folder (through its file-name box, as the
// classic dialog takes a typed path), or with the drive's root when folder is
// empty, and notes how it looked.
void chooseDestination(tvgui::Watcher& w, const std::string& folder, DestinationFacts* facts = nullptr)
{
    // Waits for the destination dialog to appear; the pause lets its controls settle before they
    // are read or filled.
    HWND d = w.dialog(kDestinationTitle);
    Sleep(300);
    if (facts) {
        facts->okText = tvgui::windowText(GetDlgItem(d, IDOK));
        // The label is the Static child whose id is -1, seen as 0xFFFF through LOWORD; if several
        // such children exist, the last one enumerated wins.
        for (HWND child : tvgui::children(d))
            if (LOWORD(GetDlgCtrlID(child)) == 0xFFFF && tvgui::className(child) == "Static")
                facts->labelText = tvgui::windowText(child);
        // Starts true and is ANDed with each control's hidden state, so a single visible file-list
        // control turns it false.
        facts->fileControlsHidden = true;
        for (int id : {stc3, edt1, lst1, stc2, cmb1})
            facts->fileControlsHidden = facts->fileControlsHidden && !IsWindowVisible(GetDlgItem(d, id));
        facts->treeVisible = IsWindowVisible(GetDlgItem(d, lst2)) && IsWindowVisible(GetDlgItem(d, cmb2));
        // Holds only when the folder list and the drive combo sit at exactly the left edges of the
        // hidden file list and file-type combo.
        facts->treeMovedLeft = leftEdge(d, lst2) == leftEdge(d, lst1) && leftEdge(d, cmb2) == leftEdge(d, cmb1);
        // An optional pause, taken from the environment, that holds the dialog open for
        // screenshots; a non-numeric value gives atoi 0 and so no pause.
        if (const char* pause = std::getenv("TV_SCREENSHOT_PAUSE_MS"))
            Sleep(static_cast<DWORD>(std::atoi(pause)));
    }
    if (folder.empty()) {
        // the drive's root: double-click the parent entry until there is none, as a user would
        HWND tree = GetDlgItem(d, lst2);
        // Each double-click on "[..]" climbs one level, and LB_ERR means there is no parent entry
        // left, which is the root. A folder four levels deep needs four climbs; 20 bounds the loop
        // if the entry never goes away.
        for (int up = 0; up < 20; ++up) {
            LRESULT parent = SendMessageA(tree, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>("[..]"));
            if (parent == LB_ERR)
                break;
            SendMessageA(tree, LB_SETCURSEL, static_cast<WPARAM>(parent), 0);
            // Sends the notification the list box itself would send on a double-click. SendMessage
            // returns only after the dialog has handled it.
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(lst2, LBN_DBLCLK), reinterpret_cast<LPARAM>(tree));
            Sleep(200);
        }
        // The typed name "A" is the file part; the test expects the archive's files in the folder
        // part before it, here the root, not in "A".
        w.typeFileName(d, "A");
    } else {
        w.typeFileName(d, folder + "\\A");
    }
    // press posts the click and returns at once; the test thread's hook returns only after the
    // dialog has closed.
    w.press(d, IDOK);
}

// Runs cms_special_hook while script drives the dialogs; the watcher's failure text.
std::string extract(std::function<void(tvgui::Watcher&)> script)
{
    PluginDll& dll = PluginDll::get();
    // The library is shared by every test; init must run before the hook will accept a tool id.
    dll.init();
    ToolEntryRecord entry{};
    // Id 1 is the extract tool; the records tests show that special ids 0, 2 and -1 are refused.
    entry.id = 1;
    tvgui::Watcher watcher;
    // The watcher starts first because specialHook runs the modal dialogs on this thread and does
    // not return until they close.
    watcher.start(std::move(script));
    EXPECT_EQ(dll.specialHook(0, &entry), 0);
    // Joins the watcher; an empty string means the script ran through without throwing.
    return watcher.finish();
}

// An archive of the given format holding the files named, made by the engine.
void makeArchive(const std::string& archive, TvFormat format, const std::vector<std::string>& files)
{
    std::vector<const char*> paths;
    for (const std::string& f : files)
        paths.push_back(f.c_str());
    // createArchive takes a null-terminated list. The pointers point into files, which must
    // outlive the call.
    paths.push_back(nullptr);
    ArchiveWriter* w = newArchiveWriter();
    setWriterArchiveFormat(format, w);
    setWriterArchiveName(archive.c_str(), w);
    ASSERT_TRUE(createArchive(paths.data(), w)) << getWriterError(w);
    deleteArchiveWriter(w);
}

class PluginExtract : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::makeFolders(dir / "src");
        tvtest::writeFile(dir / "src/report.txt", std::string("quarterly figures\r\n"));
        tvtest::writeFile(dir / "src/data.bin", tvtest::randomBytes(200000, 3));
        // data.bin is 200000 random bytes, so a lost or reordered block changes its contents.
        sources = {dir / "src/report.txt", dir / "src/data.bin"};
    }
    tvtest::TempDir dir;
    std::vector<std::string> sources;
};

}  // namespace

TEST_F(PluginExtract, ZipAndTorvikUnpackIntoTheChosenFolder)
{
    struct Case {
        const char* archive;
        TvFormat format;
    } cases[] = {{"pack.zip", formatZip}, {"pack.trv", formatTorvik}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        // Each archive is written to dir, the folder the open dialog is sent to below.
        makeArchive(dir / c.archive, c.format, sources);
        // A separate destination per case keeps the first case's output from satisfying the second
        // case's listing.
        std::string dest = dir / (std::string("out_") + c.archive);
        tvtest::makeFolders(dest);
        DestinationFacts facts;
        tvplugin::ProgressRecorder progress;
        // folder is copied because the script runs on the watcher thread; c, dest and facts are
        // taken by reference and stay alive because extract joins that thread before returning.
        std::string failure = extract([&, folder = dir.path()](tvgui::Watcher& w) {
            w.pickFiles(kOpenTitle, folder, c.archive);
            chooseDestination(w, dest, &facts);
        });
        ASSERT_EQ(failure, "");
        // Exactly the two sources are expected, with no archive copy and no extra files.
        EXPECT_EQ(tvtest::listTree(dest), (std::vector<std::string>{"data.bin", "report.txt"}));
        EXPECT_EQ(tvtest::readFile(dest + "\\data.bin"), tvtest::readFile(sources[1]));
        ASSERT_FALSE(progress.positions.empty());
        // The recorder gathers the progress positions reported during the hook, and the last one
        // must reach 100.
        EXPECT_EQ(progress.positions.back(), 100);

        EXPECT_EQ(facts.okText, "Extract Here");
        EXPECT_EQ(facts.labelText, "Destination:");
        EXPECT_TRUE(facts.fileControlsHidden);
        EXPECT_TRUE(facts.treeVisible);
        EXPECT_TRUE(facts.treeMovedLeft);
    }
}

TEST_F(PluginExtract, DriveRootIsADestination)
{
    // The process id keeps this name apart from files that other runs leave at the root.
    std::string name = "tvroot_" + std::to_string(GetCurrentProcessId()) + ".txt";
    tvtest::writeFile(dir / name, std::string("at the root\r\n"));
    makeArchive(dir / "root.zip", formatZip, {dir / name});
    std::string atRoot = "C:\\" + name;
    // A leftover from an earlier run could make the check pass, so any copy is removed first.
    DeleteFileA(atRoot.c_str());
    std::string failure = extract([&, folder = dir.path()](tvgui::Watcher& w) {
        w.pickFiles(kOpenTitle, folder, "root.zip");
        // The empty folder makes chooseDestination climb to the drive's root.
        chooseDestination(w, "");
    });
    ASSERT_EQ(failure, "");
    EXPECT_TRUE(tvtest::fileExists(atRoot));
    DeleteFileA(atRoot.c_str());
}

TEST_F(PluginExtract, NoArchiveAndUnreadableFileGiveTheirMessages)
{
    tvtest::writeFile(dir / "notes.txt", std::string("these are plain notes, no archive at all\r\n"));
    makeArchive(dir / "locked.zip", formatZip, sources);
    // A share mode of 0 keeps every other open of the archive failing until CloseHandle, which
    // produces the InputOpen case.
    HANDLE lock = CreateFileA((dir / "locked.zip").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    std::string dest = dir / "out";
    tvtest::makeFolders(dest);

    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"notes.txt", "There has been an error decoding the selected file.\n(FormatNotSupported)"},
        {"locked.zip", "There has been an error opening the selected file.\n(InputOpen)"},
    };
    for (const Case& c : cases) {
        std::string message;
        std::string failure = extract([&, folder = dir.path()](tvgui::Watcher& w) {
            w.pickFiles(kOpenTitle, folder, c.file);
            // The destination is chosen before the error box appears, so the file is read only
            // after both dialogs.
            chooseDestination(w, dest);
            message = w.answerMessage(kPluginCaption, IDOK);
        });
        EXPECT_EQ(failure, "") << c.file;
        EXPECT_EQ(message, c.message);
    }
    CloseHandle(lock);
    // Neither failing file may leave anything in the destination.
    EXPECT_TRUE(tvtest::listTree(dest).empty());
}

TEST_F(PluginExtract, CancellingEitherDialogEndsQuietly)
{
    makeArchive(dir / "pack.zip", formatZip, sources);
    EXPECT_EQ(extract([](tvgui::Watcher& w) { w.press(w.dialog(kOpenTitle), IDCANCEL); }), "");
    EXPECT_EQ(extract([&, folder = dir.path()](tvgui::Watcher& w) {
                  w.pickFiles(kOpenTitle, folder, "pack.zip");
                  w.press(w.dialog(kDestinationTitle), IDCANCEL);
                  // Gives the plug-in time to close; any dialog still showing then is turned into
                  // a failure by throwing.
                  Sleep(500);
                  if (!tvgui::dialogsOf(w.pid()).empty())
                      throw std::runtime_error("still showing " + w.showing());
              }),
              "");
    EXPECT_EQ(tvtest::listTree(dir.path()).size(), 3u);  // pack.zip and the two sources
}
