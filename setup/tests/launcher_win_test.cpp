// The launcher against real processes, windows, the registry and the temporary
// folder: stand-in installers are started, watched and waited for.
#include <gtest/gtest.h>

#include "launch/launch_thread.h"
#include "launch/launcher.h"
#include "launch_test_support.h"
#include "util/shell_utilities.h"

using namespace shelltest;

namespace {

// The form the launcher is given: a plain window of this test.
struct Form : TestWindow {
    Form() : TestWindow("CorvexLauncherTestForm", "Launcher test form") {}
};

// One product in a fresh medium, loaded and made current, with the plain
// stand-in as DIST\SETUP.EXE. "%LOG%" in a key stands for the path of a log file
// in the medium.
struct OneProduct {
    SuiteMedium medium;
    std::string log = medium.Root() + "\\installer.log";
    std::unique_ptr<CExecutive> executive;

    explicit OneProduct(std::vector<std::string> keys)
    {
        for (std::string& key : keys)
            for (size_t at; (at = key.find("%LOG%")) != std::string::npos;)
                key.replace(at, 5, log);
        medium.AddInstaller("DIST");
        medium.AddProduct("Product", keys);
        executive = medium.Load();
        executive->SelectProduct(0);
    }
    const CProduct& Product() const { return *executive->CurrentProduct(); }
    launch::LaunchThreadParams Params(HWND form = nullptr)
    {
        return {executive.get(), executive->CurrentProduct(), form};
    }
};

}  // namespace

TEST(Launcher, StartsAProgramWithItsParametersInTheShellFolder)
{
    SuiteMedium medium;
    medium.AddInstaller("DIST");
    std::string log = medium.Root() + "\\installer.log";
    // the mode is upper-cased when the catalog is read
    medium.AddProduct("Viewer", {"Title=Viewer", "DistDir=DIST", "SetupEXE=setup.exe", "WinAPIProc=CreateProcess",
                                 "Param=/log=" + log + " alpha beta"});
    auto executive = medium.Load();
    executive->SelectProduct(0);
    Form form;

    EXPECT_EQ(launch::DispatchLaunch(*executive, form.Get(), 0), 1);
    InstallerLog run = ReadInstallerLog(log);
    ASSERT_TRUE(run.written);
    EXPECT_EQ(_stricmp(run.currentFolder.c_str(), medium.Shell().c_str()), 0) << run.currentFolder;
    EXPECT_EQ(run.commandLine, "\"" + executive->CurrentProduct()->SetupProgram() + "\" /log=" + log + " alpha beta");
    EXPECT_EQ(run.args, (std::vector<std::string>{"/log=" + log, "alpha", "beta"}));

    EXPECT_EQ(executive->Launch(form.Get(), -1), 0);
}

TEST(Launcher, StartsADocumentWithItsAssociatedProgram)
{
    SuiteMedium medium;
    std::string program = medium.AddInstaller("VIEWER", "VIEW.EXE");
    FileAssociation association(".cvxdoc", program);
    WriteFile(medium.Folder("DOCS") + "\\README.CVXDOC", std::string("read me"));
    std::string log = medium.Root() + "\\viewer.log";
    medium.AddProduct("Docs", {"Title=Read me", "DistDir=DOCS", "SetupEXE=README.CVXDOC",
                               "WinAPIProc=CREATEPROCESS", "Param=/log=" + log + " gamma"});
    auto executive = medium.Load();
    executive->SelectProduct(0);
    Form form;

    EXPECT_EQ(launch::DispatchLaunch(*executive, form.Get(), 0), 1);
    InstallerLog run = ReadInstallerLog(log);
    ASSERT_TRUE(run.written);
    std::string document = executive->CurrentProduct()->SetupProgram();
    EXPECT_EQ(run.args, (std::vector<std::string>{document, "/log=" + log, "gamma"}));
    EXPECT_EQ(_stricmp(run.currentFolder.c_str(), medium.Shell().c_str()), 0) << run.currentFolder;
}

// Nothing starts: the launch fails and no stand-in writes its log.
TEST(Launcher, RefusesWhatCannotBeStarted)
{
    struct Case {
        const char* what;
        std::string setupExe;
        std::string mode;
        size_t padding;  // length of an extra parameter
    };
    const Case cases[] = {
        {"missing program", "NOTHERE.EXE", "CREATEPROCESS", 0},
        {"document without a program", "README.CVXNONE", "CREATEPROCESS", 0},
        {"missing document", "GONE.CVXDOC", "CREATEPROCESS", 0},
        {"command line over 260 bytes", "SETUP.EXE", "CREATEPROCESS", 260},
        {"unknown mode", "SETUP.EXE", "RUNDLL", 0},
        {"no mode", "SETUP.EXE", "", 0},
    };
    Form form;
    for (const Case& c : cases) {
        SuiteMedium medium;
        medium.AddInstaller("DIST");
        WriteFile(medium.Folder("DIST") + "\\README.CVXNONE", std::string("no program opens this"));
        std::string log = medium.Root() + "\\installer.log";
        medium.AddProduct("P", {"Title=P", "DistDir=DIST", "SetupEXE=" + c.setupExe, "WinAPIProc=" + c.mode,
                                "Param=/log=" + log + " /pad=" + std::string(c.padding, 'x')});
        auto executive = medium.Load();
        executive->SelectProduct(0);
        EXPECT_EQ(launch::DispatchLaunch(*executive, form.Get(), 0), 0) << c.what;
        Sleep(200);
        EXPECT_FALSE(PathExists(log)) << c.what;
    }
}

TEST(Launcher, CommandLineFillsTheBufferToTheLastByte)
{
    OneProduct fits({"DistDir=DIST", "SetupEXE=SETUP.EXE", "Param=p"});
    std::string line = launch::BuildCommandLine(fits.Product());
    ASSERT_FALSE(line.empty());
    size_t room = launch::kCommandLineCapacity - 1 - line.size();  // what the parameter may still grow by
    OneProduct longest({"DistDir=DIST", "SetupEXE=SETUP.EXE", "Param=p" + std::string(room, 'y')});
    EXPECT_EQ(launch::BuildCommandLine(longest.Product()).size(), launch::kCommandLineCapacity - 1);
    OneProduct over({"DistDir=DIST", "SetupEXE=SETUP.EXE", "Param=p" + std::string(room + 1, 'y')});
    EXPECT_EQ(launch::BuildCommandLine(over.Product()), "");
}

TEST(Launcher, WaitsUntilNoInstallerFileIsLeft)
{
    RemoveInstallerTempFiles();
    InstallerRun run;
    run.tempFiles = 2;
    run.caption = "Corvex Waited Installer";
    run.showMs = 1500;
    OneProduct waited({"DistDir=DIST", "SetupEXE=SETUP.EXE", "Wait=1", "Param=" + run.Text()});

    DWORD start = GetTickCount();
    EXPECT_EQ(launch::CreateProcessAndWait(waited.Params()), 1);
    EXPECT_GE(GetTickCount() - start, 1500u);
    EXPECT_EQ(InstallerTempFiles(), std::vector<std::string>{});
    EXPECT_FALSE(launch::InstallerWindowPresent(waited.Product()));
}

TEST(Launcher, WithoutWaitReturnsOnceTheInstallerAnswers)
{
    RemoveInstallerTempFiles();
    InstallerRun run;
    run.tempFiles = 1;
    run.windowClass = "CorvexStandInClass";
    run.caption = "Corvex Quick Installer";
    run.showMs = 2000;
    OneProduct quick({"DistDir=DIST", "SetupEXE=SETUP.EXE", "MainWindowClass=CorvexStandInClass",
                      "MainWindowCaption=Corvex Quick Installer", "Param=" + run.Text()});

    EXPECT_EQ(launch::CreateProcessAndWait(quick.Params()), 1);
    // the installer still runs: its file and its window are there
    EXPECT_EQ(InstallerTempFiles().size(), 1u);
    EXPECT_TRUE(launch::InstallerWindowPresent(quick.Product()));
    EXPECT_TRUE(PumpUntil([&] { return !launch::InstallerWindowPresent(quick.Product()); }, 10000));
    EXPECT_TRUE(PumpUntil([] { return InstallerTempFiles().empty(); }, 10000));
}

TEST(Launcher, DeletesAStaleInstallerFileBeforeTheStart)
{
    RemoveInstallerTempFiles();
    std::string stale = launch::InstallerTempFolder() + "_INSSTALE._MP";
    WriteFile(stale, std::string("left from an earlier run"));
    OneProduct product({"DistDir=DIST", "SetupEXE=SETUP.EXE", "Param=/log=%LOG%"});

    EXPECT_EQ(launch::CreateProcessAndWait(product.Params()), 1);
    EXPECT_FALSE(PathExists(stale));
    InstallerLog log = ReadInstallerLog(product.log);
    ASSERT_TRUE(log.written);
    EXPECT_EQ(log.installerFiles, 0);
}

// The probes, each against a window of this test.
TEST(Launcher, ProbesFindInstallerWindows)
{
    struct Case {
        const char* windowClass;
        const char* caption;
        std::vector<std::string> productKeys;
        bool found;
    };
    const Case cases[] = {
        {"InstallShield_Win", "Anything", {}, true},
        {"CorvexProbePlain", "Setup", {}, true},
        {"CorvexProbePlain", "InstallShield Self-extracting EXE", {}, true},
        {"GLBSInstall", "", {}, true},
        {"CorvexProbeOwn", "Own Installer", {"MainWindowClass=CorvexProbeOwn", "MainWindowCaption=Own Installer"}, true},
        {"CorvexProbePlain", "Own Installer", {"MainWindowCaption=Own Installer"}, true},
        {"CorvexProbePlain", "Second Step", {"MainWindowCaption=Own Installer", "MainWindowCaption2=Second Step"}, true},
        {"CorvexProbeOther", "", {"MainWindowClass=CorvexProbeOwn", "MainWindowClass2=CorvexProbeOther"}, true},
        // a class with an empty caption is still a probe
        {"CorvexProbeOwn", "", {"MainWindowClass=CorvexProbeOwn"}, true},
        {"CorvexProbePlain", "Other Installer", {"MainWindowCaption=Own Installer"}, false},
        // probes made only of empty texts must not find untitled windows
        {"CorvexProbePlain", "", {}, false},
        {"CorvexProbePlain", "", {"MainWindowCaption2=Gone Step"}, false},
    };
    for (const Case& c : cases) {
        OneProduct product(c.productKeys);
        {
            TestWindow window(c.windowClass, c.caption);
            EXPECT_EQ(launch::InstallerWindowPresent(product.Product()), c.found)
                << c.windowClass << " / " << c.caption;
        }
        EXPECT_FALSE(launch::InstallerWindowPresent(product.Product())) << c.windowClass << " / " << c.caption;
    }
}

// A reboot product detected installed registers INSTALL.EXE to run after the
// restart; one not detected installed writes nothing. The form is disabled
// while the worker runs and enabled again when it ends.
TEST(Launcher, WorkerRegistersInstallAfterAnInstalledRebootProduct)
{
    RemoveInstallerTempFiles();
    SavedRegistryValue runOnce(HKEY_LOCAL_MACHINE, launch::kRunOnceKey, "");
    runOnce.Write("untouched");
    RegistryKey installed(HKEY_LOCAL_MACHINE);
    Form form, otherForm;

    // Not installed afterwards: started first, it ends well before the other
    // worker writes, so that a value it wrote would show.
    OneProduct notInstalled({"DistDir=DIST", "SetupEXE=SETUP.EXE", "WinAPIProc=CREATEPROCESSANDWAIT", "Reboot=1",
                             "RegistryLocalMachine1=" + installed.Path() + "::Missing",
                             "InstallFileVersion=4.9.0.0", "Param=/log=%LOG%"});
    ASSERT_EQ(launch::DispatchLaunch(*notInstalled.executive, otherForm.Get(), 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return PathExists(notInstalled.log); }, 10000));

    InstallerRun installs;
    installs.tempFiles = 1;
    installs.showMs = 2500;
    installs.values = {installed.Path() + "::Program=" + StandIn("standin_4_9_0_0")};
    OneProduct reboot({"DistDir=DIST", "SetupEXE=SETUP.EXE", "WinAPIProc=CREATEPROCESSANDWAIT", "Wait=1",
                       "Reboot=1", "RegistryLocalMachine1=" + installed.Path() + "::Program",
                       "InstallFileVersion=4.9.0.0", "Param=" + installs.Text()});
    ASSERT_EQ(launch::DispatchLaunch(*reboot.executive, form.Get(), 0), 1);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowEnabled(form.Get()); }, 5000));

    ASSERT_TRUE(PumpUntilSignaled(notInstalled.executive->LaunchThreadHandle(), 60000));
    DWORD outcome = 99;
    GetExitCodeThread(notInstalled.executive->LaunchThreadHandle(), &outcome);
    EXPECT_EQ(outcome, 0u);
    EXPECT_EQ(runOnce.Read(), "untouched");
    EXPECT_TRUE(IsWindowEnabled(otherForm.Get()));
    EXPECT_FALSE(IsWindowEnabled(form.Get()));

    ASSERT_TRUE(PumpUntilSignaled(reboot.executive->LaunchThreadHandle(), 60000));
    GetExitCodeThread(reboot.executive->LaunchThreadHandle(), &outcome);
    EXPECT_EQ(outcome, launch::kOutcomeInstalled | launch::kOutcomeReboot);
    EXPECT_EQ(runOnce.Read(), reboot.executive->ProgramFolder() + "INSTALL.EXE");
    EXPECT_TRUE(IsWindowEnabled(form.Get()));
}

TEST(Launcher, WritesRunOnceForTheShell)
{
    SavedRegistryValue runOnce(HKEY_LOCAL_MACHINE, launch::kRunOnceKey, "");
    EXPECT_TRUE(launch::WriteRunOnce("C:\\SUITE\\SHELL\\", launch::kSetupProgram));
    EXPECT_EQ(runOnce.Read(), "C:\\SUITE\\SHELL\\SETUP.EXE");
}

// Any program can end the launch being followed with the registered message.
TEST(Launcher, StandInSendsTheLaunchFinishedMessage)
{
    struct Receiver {
        static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l)
        {
            if (message == RegisterWindowMessageA(launch::kLaunchFinishedMessageName))
                SetPropA(window, "finished", reinterpret_cast<HANDLE>(1));
            return DefWindowProcA(window, message, w, l);
        }
    };
    Form form;
    SetWindowLongPtrA(form.Get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Receiver::Proc));
    InstallerRun run;
    run.notifyCaption = "Launcher test form";
    OneProduct product({"DistDir=DIST", "SetupEXE=SETUP.EXE", "WinAPIProc=CREATEPROCESS", "Param=" + run.Text()});
    ASSERT_EQ(launch::DispatchLaunch(*product.executive, form.Get(), 0), 1);
    EXPECT_TRUE(PumpUntil([&] { return GetPropA(form.Get(), "finished") != nullptr; }, 10000));
    RemovePropA(form.Get(), "finished");
}
