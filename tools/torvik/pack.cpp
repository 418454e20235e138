// torvik pack: files and folders into a new Zip or Torvik archive.
#include <sys/stat.h>

#include <cstring>

#include "cli.h"

namespace cli {

namespace {

struct PackRun {
    Progress progress;
    int leftOut = 0;
    explicit PackRun(bool quiet) : progress(quiet) {}
};

PackRun& runOf(ArchiveWriter* w) { return *reinterpret_cast<PackRun*>(getWriterUserData(w)); }

TvBool TORVIK_CALL onError(TvError code, ArchiveWriter* w)
{
    fail(getWriterFileName(w), reasonOf(code, getWriterExtError(w)));
    ++runOf(w).leftOut;
    return 1;  // the others are still stored; the run ends as a failure
}
void TORVIK_CALL onSizeBegin(uint32_t total, ArchiveWriter* w) { runOf(w).progress.begin(total); }
TvBool TORVIK_CALL onSizeMove(uint32_t done, ArchiveWriter* w)
{
    runOf(w).progress.move(done);
    return 1;
}
void TORVIK_CALL onChangedName(const char* name, ArchiveWriter*)
{
    say(std::string("archive exists: writing ") + name + " instead");
}

// Which file is under a name: 0 when none. An archive is renamed into place
// when complete, so a new archive under an old name is a new file.
ino_t fileIdOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool endsWith(const std::string& s, const char* tail)
{
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

int pack(const std::vector<std::string>& args)
{
    bool quiet = false, overwrite = false;
    std::string formatName;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-q") quiet = true;
        else if (a == "-o") overwrite = true;
        else if (a == "-f" && i + 1 < args.size()) formatName = args[++i];
        else if (a.size() > 1 && a[0] == '-') usageError("pack: unknown option '" + a + "'");
        else rest.push_back(a);
    }
    // the earlier form: pack <zip|trv> <archive> <paths...>
    if (formatName.empty() && rest.size() >= 3 && (rest[0] == "zip" || rest[0] == "trv")) {
        formatName = rest[0];
        rest.erase(rest.begin());
    }
    if (rest.size() < 2) usageError("pack: an archive and at least one file or folder are needed");
    const std::string archive = rest[0];
    if (formatName.empty()) formatName = endsWith(archive, ".trv") ? "trv" : endsWith(archive, ".zip") ? "zip" : "";
    TvFormat format;
    if (formatName == "zip") format = formatZip;
    else if (formatName == "trv") format = formatTorvik;
    else usageError("pack: say which format with -f zip or -f trv (or name the archive .zip or .trv)");

    ArchiveWriter* w = newArchiveWriter();
    if (!w) {
        fail("", reasonOf(engineErrorNoMemory));
        return kItemFailed;
    }
    PackRun run(quiet);
    activeProgress = &run.progress;
    setWriterUserData(reinterpret_cast<TvOpaque>(&run), w);
    setWriterError(onError, w);
    setWriterProgressSizeBegin(onSizeBegin, w);
    setWriterProgressSizeMove(onSizeMove, w);
    setWriterArchiveChangedName(onChangedName, w);
    setWriterArchiveFormat(format, w);
    setWriterArchiveName(archive.c_str(), w);
    setWriterOnConflict(overwrite ? 0 : 1, w);
    std::vector<const char*> paths;
    for (size_t i = 1; i < rest.size(); ++i) paths.push_back(rest[i].c_str());
    paths.push_back(nullptr);

    const ino_t before = fileIdOf(archive);
    bool ok = createArchive(paths.data(), w);
    run.progress.clear();
    const std::string written = getWriterArchiveName(w);
    int result = kOk;
    if (ok) {
        say(written);
    } else if (run.leftOut && !written.empty() && fileIdOf(written) != 0 && fileIdOf(written) != before) {
        // the archive was made, without the sources named above
        say(written);
        fail(written, "made without " + std::to_string(run.leftOut) + " source(s) that could not be read");
        result = kItemFailed;
    } else {
        TvError code = getWriterError(w);
        // a source already named by the Error callback is not named again
        if (!(run.leftOut && (code == engineErrorInputScan || code == engineErrorInputOpen)))
            fail(written.empty() ? archive : written, reasonOf(code, getWriterExtError(w)));
        fail(archive, "no archive was made");
        result = kItemFailed;
    }
    activeProgress = nullptr;
    deleteArchiveWriter(w);
    return result;
}

}  // namespace cli
