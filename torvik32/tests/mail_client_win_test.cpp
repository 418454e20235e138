// End to end: the stand-in Corvex mail client loads Torvik32.dll from its
// PlugIns folder, lists its commands and attaches a Zip archive through it,
// with the save dialog answered from this process.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "plugin_gui_driver.h"
#include "plugin_test_dll.h"
#include "test_support.h"
#include "torvik32.h"

namespace {

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

TEST(MailClient, AttachesAZipThroughThePlugInFromItsFolder)
{
    tvtest::TempDir dir;
    tvtest::writeFile(dir / "a.txt", std::string("minutes of the meeting\r\n"));
    tvtest::writeFile(dir / "b.txt", tvtest::randomBytes(50000, 11));
    std::string report = dir / "report.txt";
    std::string exe = tvplugin::winePath(TV_MAIL_CLIENT_DIR "/Corvex.exe");
    std::string command = "\"" + exe + "\" --attach 2 --report \"" + report + "\"";
    if (const char* pause = std::getenv("TV_SCREENSHOT_PAUSE_MS"))  // time to take a picture
        command += std::string(" --pause ") + pause;
    command += " --exit";

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    bool mainWindowSeen = false;
    tvgui::Watcher watcher(process.dwProcessId);
    watcher.start([&, folder = dir.path()](tvgui::Watcher& w) {
        w.dialog("Create Zip Archive");
        mainWindowSeen = FindWindowA("CorvexMainWindow", nullptr) != nullptr;
        w.pickFiles("Create Zip Archive", folder, "\"a.txt\" \"b.txt\"");
    });
    DWORD waited = WaitForSingleObject(process.hProcess, 120000);
    EXPECT_EQ(watcher.finish(), "");
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(mainWindowSeen);

    std::string archive = dir / "a.txt.zip";
    EXPECT_EQ(readLines(report), (std::vector<std::string>{
                                     "plugin Torvik32.dll version 4 id 1330 description Pellane Torvik Plugin, v1.6.1",
                                     "attacher 1 New Torvik Archive",
                                     "attacher 2 New Zip Archive",
                                     "tool 1 Decompress Torvik or Zip archive",
                                     "attach 2 result 0 count 1",
                                     "attachment " + archive,
                                     "finished",
                                 }));

    tvtest::TempDir out;
    TvArchiveReader* r = newArchiveReader();
    ASSERT_TRUE(openArchive(archive.c_str(), r));
    setReaderDestination(out.path().c_str(), r);
    EXPECT_TRUE(decodeArchive(r));
    deleteArchiveReader(r);
    EXPECT_EQ(tvtest::listTree(out.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}
