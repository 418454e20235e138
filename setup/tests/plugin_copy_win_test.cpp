// Copying plug-in files into the mail client's PlugIns folder through the LZ
// expansion functions, with real files, the real registry and real message boxes.
#include <gtest/gtest.h>

#include <algorithm>

#include "launch/launcher.h"
#include "launch_test_support.h"

using namespace shelltest;

namespace {

const char* const kFailureText = "Error installing plugin file:  %s\nPlease close the Corvex application and retry.";

std::string FailureText(const std::string& name)
{
    char text[512];
    snprintf(text, sizeof text, kFailureText, name.c_str());
    return text;
}

// A medium with one plug-in product whose files lie in PLUGDIST, and a mail
// client installed in CORVEX with its PlugIns folder.
struct PlugInSite {
    SuiteMedium medium;
    std::string source = medium.Folder("PLUGDIST");
    std::string client = medium.Folder("CORVEX");
    std::string plugIns = client + "\\PlugIns";
    std::unique_ptr<MailClientAt> mailClient;
    std::unique_ptr<CExecutive> executive;

    PlugInSite()
    {
        MakeFolder(plugIns);
        CopyInto(StandIn("standin_4_9_0_0"), client + "\\CORVEX.EXE");
        mailClient = std::make_unique<MailClientAt>(client);
    }
    // Loads the catalog (after the source files are in place) and selects the product.
    void Load(const std::vector<std::string>& extraKeys = {})
    {
        std::vector<std::string> keys = {"Title=Torvik", "PlugIn=1", "PlugInDistDir=PLUGDIST"};
        keys.insert(keys.end(), extraKeys.begin(), extraKeys.end());
        medium.AddProduct("Torvik", keys);
        executive = medium.Load();
        executive->SelectProduct(0);
    }
    const TextList& Files() const { return executive->CurrentProduct()->PlugInFiles(); }
    // Names in the PlugIns folder.
    std::vector<std::string> Copied() const
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((plugIns + "\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do
            if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
                names.push_back(found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
        std::sort(names.begin(), names.end());
        return names;
    }
};

Bytes SampleLibrary()
{
    Bytes bytes;
    for (int line = 0; line < 300; ++line) {
        std::string text = "Torvik32 plug-in line " + std::to_string(line % 17) + "\r\n";
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(static_cast<uint8_t>(line * 37));
    }
    return bytes;
}

}  // namespace

TEST(PlugInCopy, CompressedFilesArriveExpandedAndPlainOnesUnchanged)
{
    PlugInSite site;
    Bytes library = SampleLibrary();
    Bytes compressed = MakeSzdd(library);
    ASSERT_LT(compressed.size(), library.size() / 2);  // the writer really compresses
    WriteFile(site.source + "\\TORVIK32.DLL", compressed);
    Bytes plain = {'M', 'Z', 0, 1, 2, 0xFF, 'S', 'Z', 'D', 'D', '\r', '\n', 0x1A};
    WriteFile(site.source + "\\README.TXT", plain);
    WriteFile(site.plugIns + "\\TORVIK32.DLL", std::string("an older library"));
    site.Load();
    EXPECT_EQ(site.executive->PlugInDestinationFolder(), site.plugIns);

    MessageBoxWatcher boxes(CExecutive::kAppTitle);
    EXPECT_EQ(site.executive->CopyPlugInFiles(), 1);
    EXPECT_EQ(ReadBytes(site.plugIns + "\\TORVIK32.DLL"), library);
    EXPECT_EQ(ReadBytes(site.plugIns + "\\README.TXT"), plain);
    EXPECT_EQ(site.Copied(), (std::vector<std::string>{"README.TXT", "TORVIK32.DLL"}));  // nothing left beside them
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
}

// The second file fails (the mail client holds it open): one message names it,
// the first stays copied, the held file keeps its bytes, the third is never copied.
TEST(PlugInCopy, AFailureStopsTheCopyWithOneMessage)
{
    PlugInSite site;
    for (const char* name : {"ONE.DLL", "TWO.DLL", "THREE.DLL"})
        WriteFile(site.source + "\\" + name, std::string("new ") + name);
    site.Load();
    std::vector<std::string> order(site.Files().begin(), site.Files().end());
    ASSERT_EQ(order.size(), 3u);
    std::string held = site.plugIns + "\\" + order[1];
    WriteFile(held, std::string("in use"));
    HANDLE inUse = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);

    int result;
    std::vector<std::string> texts;
    {
        MessageBoxWatcher boxes(CExecutive::kAppTitle);
        result = site.executive->CopyPlugInFiles();
        texts = boxes.Texts();
    }
    CloseHandle(inUse);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(texts, std::vector<std::string>{FailureText(order[1])});
    EXPECT_EQ(ReadBytes(site.plugIns + "\\" + order[0]), ReadBytes(site.source + "\\" + order[0]));
    Bytes kept = ReadBytes(held);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "in use");
    EXPECT_FALSE(PathExists(site.plugIns + "\\" + order[2]));
    EXPECT_EQ(site.Copied().size(), 2u);
}

// Files that cannot be copied: each fails with the message naming it, and a file
// of that name already in the PlugIns folder stays as it was.
TEST(PlugInCopy, WhatCannotBeCopiedFailsWithTheMessage)
{
    struct Case {
        const char* what;
        const char* name;
        bool folder;
    };
    const Case cases[] = {
        {"a subfolder", "EXTRAS", true},
        {"an empty file", "EMPTY.DLL", false},
    };
    for (const Case& c : cases) {
        PlugInSite site;
        if (c.folder)
            MakeFolder(site.source + "\\" + c.name);
        else
            WriteFile(site.source + "\\" + c.name, std::string());
        if (!c.folder)
            WriteFile(site.plugIns + "\\" + c.name, std::string("installed before"));
        site.Load();
        ASSERT_EQ(site.Files(), TextList{c.name}) << c.what;

        MessageBoxWatcher boxes(CExecutive::kAppTitle);
        EXPECT_EQ(site.executive->CopyPlugInFiles(), 0) << c.what;
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{FailureText(c.name)}) << c.what;
        if (c.folder) {
            EXPECT_EQ(site.Copied(), std::vector<std::string>{}) << c.what;
        } else {
            EXPECT_EQ(site.Copied(), std::vector<std::string>{c.name}) << c.what;
            Bytes kept = ReadBytes(site.plugIns + "\\" + c.name);
            EXPECT_EQ(std::string(kept.begin(), kept.end()), "installed before") << c.what;
        }
    }
}

// A plug-in product copies its files before its setup program starts; one
// without files starts it all the same, and says nothing.
TEST(PlugInCopy, LaunchCopiesBeforeTheSetupProgramStarts)
{
    for (bool withFiles : {true, false}) {
        PlugInSite site;
        if (withFiles)
            WriteFile(site.source + "\\TORVIK32.DLL", MakeSzdd(SampleLibrary()));
        site.medium.AddInstaller("DIST");
        std::string log = site.medium.Root() + "\\installer.log";
        site.Load({"DistDir=DIST", "SetupEXE=SETUP.EXE", "WinAPIProc=CREATEPROCESS", "Param=/log=" + log});
        TestWindow form("CorvexPlugInTestForm", "Plug-in test form");

        MessageBoxWatcher boxes(CExecutive::kAppTitle);
        EXPECT_EQ(launch::DispatchLaunch(*site.executive, form.Get(), 0), 1);
        EXPECT_TRUE(ReadInstallerLog(log).written);
        EXPECT_EQ(site.Copied(), withFiles ? std::vector<std::string>{"TORVIK32.DLL"} : std::vector<std::string>{});
        if (withFiles) {
            EXPECT_EQ(ReadBytes(site.plugIns + "\\TORVIK32.DLL"), SampleLibrary());
        }
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
    }
}
