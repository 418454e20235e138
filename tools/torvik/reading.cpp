// torvik list, test, unpack and classify: the reader interface at work.
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

#include "cli.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// ---- Opening -------------------------------------------------------------------

// A reader open on a file that holds an archive this engine reads, scanned;
// null (the reason told) otherwise.
struct OpenArchive {
    // The destructor deletes the reader on every return path, including the early failures in
    // openAndClassify.
    TvArchiveReader* r = nullptr;
    ~OpenArchive()
    {
        if (r) deleteArchiveReader(r);
    }
};

// Opens the file, classifies it and checks that it can be read, in that order. At the first step
// that fails it names the file and the reason through fail. A false return can still leave a
// reader in a, which OpenArchive deletes.
bool openAndClassify(const std::string& path, OpenArchive* a)
{
    a->r = newArchiveReader();
    if (!a->r) {
        fail(path, reasonOf(engineErrorNoMemory));
        return false;
    }
    if (!openArchive(path.c_str(), a->r)) {
        // Only the open step passes errno for the system's message; the later steps pass none.
        fail(path, reasonOf(getReaderError(a->r), errno));
        return false;
    }
    if (!classifyArchive(a->r)) {
        fail(path, reasonOf(getReaderError(a->r)));
        return false;
    }
    TvFormat format = getReaderArchiveFormat(a->r);
    if (!canRead(format, a->r)) {
        // Unknown and empty formats get their own wording. Any other unreadable format is named by
        // the engine's long format text.
        const char* what = format == formatUnknown ? "not an archive this program reads"
                                                   : format == formatEmpty ? "an empty file, not an archive"
                                                                           : nullptr;
        fail(path, what ? what : std::string("a ") + getEngineFormatStringLong(format) + ", which this program cannot unpack");
        return false;
    }
    return true;
}

// Strips the folder and the slash after it: ("/tmp/x/a/b", "/tmp/x") gives "a/b". A path that only
// shares the prefix, such as "/tmp/xy/a", is returned whole.
std::string relativeTo(const std::string& path, const std::string& folder)
{
    if (!folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
        path[folder.size()] == '/')
        return path.substr(folder.size() + 1);
    return path;
}

// Makes the folder absolute and normalised, then drops trailing slashes while keeping a lone "/",
// so that relativeTo compares against the same form of the path.
std::string fullFolder(const std::string& folder)
{
    std::error_code ec;
    fs::path p = fs::absolute(folder, ec).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// ---- list ------------------------------------------------------------------------

struct ListRun {
    uint64_t size = 0, packed = 0;
    int files = 0, folders = 0;
};

// Called for each item during the scan. It prints one row and adds to the totals; folders are
// counted separately and add no sizes.
TvBool TORVIK_CALL listItem(uint32_t, TvArchiveReader* r)
{
    auto& run = *reinterpret_cast<ListRun*>(getReaderUserData(r));
    // The blank default keeps the column width when the item has no time or the time cannot be
    // converted.
    char date[32] = "                ";
    int64_t t = getReaderItemTime(r);
    if (t >= 0) {
        std::time_t tt = std::time_t(t);
        std::tm local{};
        if (localtime_r(&tt, &local)) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
    }
    bool folder = readerItemIsFolder(r);
    std::string path = getReaderItemPath(r);
    // A folder is always shown with a trailing slash.
    if (folder && (path.empty() || path.back() != '/')) path += '/';
    std::printf("%10u %10u  %-9s %s  %s\n", unsigned(getReaderItemSize(r)), unsigned(getReaderItemCompSize(r)),
                getReaderItemMethod(r), date, path.c_str());
    if (folder) {
        ++run.folders;
    } else {
        ++run.files;
        run.size += getReaderItemSize(r);
        run.packed += getReaderItemCompSize(r);
    }
    return 1;
}

// ---- test and unpack -------------------------------------------------------------

struct DecodeRun {
    explicit DecodeRun(bool quiet) : progress(quiet) {}
    Progress progress;
    std::string dest;        // full path of the destination, as the engine sees it
    std::string shownDest;   // as the user gave it ("" for a test)
    bool testing = false;
    bool skipExisting = false;
    std::vector<std::string> selection;
    // Filled by noteFolders during the scan, and emptied again unless the archive is Torvik.
    // onDecodeBegin uses it to tell folder items from file items.
    std::set<uint32_t> folderItems;   // Torvik folder items, from the scan
    // Unselected folders that did not exist before they were made. After decoding, each one that
    // is still empty is removed.
    std::vector<std::string> madeFolders;  // folders made only as a means to an end
    // the item being written: told once it is known to be complete
    bool pending = false;
    // pendingOriginal is the name the item was meant to have. pendingPath becomes the numbered
    // name when the engine reports a rename.
    std::string pendingPath, pendingOriginal;
    // failed and skipped feed the exit status, and together with written they feed the no-match
    // check in unpack.
    int written = 0, failed = 0, skipped = 0;

    std::string memberOf(const std::string& path) const { return relativeTo(path, dest); }
    std::string shown(const std::string& path) const
    {
        std::string m = memberOf(path);
        // Paths are shown under the destination as the user typed it. For a test, or for ".", only
        // the member path appears.
        return shownDest.empty() || shownDest == "." ? m : shownDest + "/" + m;
    }
    bool selected(const std::string& member) const
    {
        if (selection.empty()) return true;
        for (const std::string& s : selection) {
            // A member is selected by an exact match, a shell pattern, or by lying under a
            // selected folder: "docs" takes "docs/a.txt" but not "docsx". With flags 0, "*" also
            // matches across "/".
            if (member == s || fnmatch(s.c_str(), member.c_str(), 0) == 0) return true;
            if (member.size() > s.size() && member.compare(0, s.size(), s) == 0 && member[s.size()] == '/') return true;
        }
        return false;
    }
    // The previous item is reported as done only when the next item begins or the run ends,
    // because only then is it known that no error followed.
    void flush()
    {
        if (!pending) return;
        pending = false;
        ++written;
        if (testing) {
            std::error_code ec;
            // A tested item is deleted as soon as it is known to be complete.
            fs::remove(pendingPath, ec);  // nothing of a test stays behind
            return;
        }
        if (pendingPath != pendingOriginal)
            say("renamed  " + shown(pendingOriginal) + " -> " + shown(pendingPath) + " (the name was taken)");
        else
            say("written  " + shown(pendingPath));
    }
};

DecodeRun& decodeRunOf(TvArchiveReader* r) { return *reinterpret_cast<DecodeRun*>(getReaderUserData(r)); }

// Scan callback that records the number of each folder item.
TvBool TORVIK_CALL noteFolders(uint32_t item, TvArchiveReader* r)
{
    if (readerItemIsFolder(r)) decodeRunOf(r).folderItems.insert(item);
    return 1;
}

TvBool TORVIK_CALL onDecodeBegin(uint32_t item, TvArchiveReader* r)
{
    DecodeRun& run = decodeRunOf(r);
    // Beginning a new item settles the one before it.
    run.flush();
    std::string path = getReaderFileName(r);
    std::string member = run.memberOf(path);
    // A Torvik folder item is always made (return 1), even when it is not selected. An unselected
    // folder that did not exist yet is remembered so decode can remove it later if it stays empty.
    if (run.folderItems.count(item)) {
        // a Torvik folder: made whenever it is met; one that only led to
        // selected items, or to none, goes again if it stays empty
        if (!run.selected(member) && !fs::exists(path)) run.madeFolders.push_back(path);
        return 1;
    }
    // Returning 0 tells the engine to skip a file that is not selected.
    if (!run.selected(member)) return 0;
    // symlink_status makes a dangling link count as existing, so -n skips it too.
    if (run.skipExisting && fs::exists(fs::symlink_status(path))) {
        ++run.skipped;
        say("skipped  " + run.shown(path) + " (it exists)");
        return 0;
    }
    // The item stays pending until the next item begins, an error arrives or the run ends.
    run.pending = true;
    run.pendingPath = run.pendingOriginal = path;
    return 1;
}

void TORVIK_CALL onChangedName(const char* path, TvArchiveReader* r)
{
    DecodeRun& run = decodeRunOf(r);
    // Only the pending item can be renamed. The new path is the one flush will report.
    if (run.pending) run.pendingPath = path;
}

TvBool TORVIK_CALL onDecodeError(TvError code, TvArchiveReader* r)
{
    DecodeRun& run = decodeRunOf(r);
    std::string path = getReaderFileName(r);
    // An error for the pending item, under either of its names, cancels its success. An error
    // about anything else first settles the pending item.
    if (run.pending && (path == run.pendingPath || path == run.pendingOriginal)) {
        run.pending = false;  // its output is removed by the engine
    } else {
        run.flush();
    }
    ++run.failed;
    // The system's message is added only when the output file could not be opened.
    std::string reason = reasonOf(code, code == engineErrorOutputOpen ? getReaderExtError(r) : 0);
    fail(run.memberOf(path), reason);
    // Returning 0 stops decoding. A test stops at the first failure, while unpack goes on with the
    // other items.
    return run.testing ? 0 : 1;  // a test ends at the first damaged item
}

void TORVIK_CALL onSizeBegin(uint32_t total, TvArchiveReader* r) { decodeRunOf(r).progress.begin(total); }
TvBool TORVIK_CALL onSizeMove(uint32_t done, TvArchiveReader* r)
{
    decodeRunOf(r).progress.move(done);
    return 1;
}

int decode(const std::string& archive, DecodeRun& run, int onConflict)
{
    OpenArchive a;
    if (!openAndClassify(archive, &a)) return kItemFailed;
    TvArchiveReader* r = a.r;
    activeProgress = &run.progress;
    setReaderUserData(reinterpret_cast<TvOpaque>(&run), r);
    // The scan must run before decoding so that folderItems is complete when onDecodeBegin runs.
    setReaderFileInfo(noteFolders, r);
    if (!scanArchive(r)) {
        fail(archive, reasonOf(getReaderError(r)));
        return kItemFailed;
    }
    // Folder numbers are kept only for Torvik archives. For other formats every item goes through
    // the selection checks in onDecodeBegin.
    if (getReaderArchiveFormat(r) != formatTorvik) run.folderItems.clear();
    setReaderDestination(run.dest.c_str(), r);
    setReaderOnConflict(onConflict, r);
    setReaderFileDecodeBegin(onDecodeBegin, r);
    setReaderFileChangedName(onChangedName, r);
    setReaderError(onDecodeError, r);
    setReaderProgressSizeBegin(onSizeBegin, r);
    setReaderProgressSizeMove(onSizeMove, r);
    bool ok = decodeArchive(r);
    // After a successful run the last item is settled here. After a failure, the check below names
    // it instead.
    if (run.pending && ok) run.flush();
    run.progress.clear();
    // Folders are removed in reverse order of recording, so a folder recorded after its parent
    // goes first and the parent can then be found empty too.
    for (auto it = run.madeFolders.rbegin(); it != run.madeFolders.rend(); ++it) {
        std::error_code ec;
        if (fs::is_directory(*it, ec) && fs::is_empty(*it, ec)) fs::remove(*it, ec);
    }
    activeProgress = nullptr;
    // Without this step, a failed decode that no item callback reported would exit 1 without any
    // message.
    if (!ok && !run.failed) {
        // a failure that no item callback named: the pending item, else the archive
        TvError code = getReaderError(r);
        fail(run.pending ? run.memberOf(run.pendingPath) : archive, reasonOf(code, getReaderExtError(r)));
        std::error_code ec;
        // The half-written pending file is removed.
        if (run.pending) fs::remove(run.pendingPath, ec);
        ++run.failed;
    }
    return run.failed ? kItemFailed : kOk;
}

// Matches only the exact flag, so combined flags such as "-qo" are not split and are rejected by
// the caller as unknown.
bool takeFlag(const std::string& a, const char* flag, bool* value)
{
    if (a != flag) return false;
    *value = true;
    return true;
}

}  // namespace

int list(const std::vector<std::string>& args)
{
    // A lone "-" counts as an archive name; any other argument starting with a dash is a usage
    // error.
    if (args.size() != 1 || (!args[0].empty() && args[0][0] == '-' && args[0] != "-"))
        usageError("list: one archive is needed");
    const std::string& archive = args[0];
    OpenArchive a;
    if (!openAndClassify(archive, &a)) return kItemFailed;
    ListRun run;
    setReaderUserData(reinterpret_cast<TvOpaque>(&run), a.r);
    setReaderFileInfo(listItem, a.r);
    std::printf("%s: %s\n", archive.c_str(), getEngineFormatStringLong(getReaderArchiveFormat(a.r)));
    std::printf("%10s %10s  %-9s %-16s  %s\n", "Size", "Packed", "Method", "Date", "Name");
    std::printf("---------- ----------  --------- ----------------  ----\n");
    std::fflush(stdout);
    if (!scanArchive(a.r)) {
        fail(archive, reasonOf(getReaderError(a.r)));
        return kItemFailed;
    }
    std::printf("---------- ----------  --------- ----------------  ----\n");
    // The totals row uses the 64-bit sums over all files. Folders are mentioned only when the
    // archive had any.
    std::printf("%10llu %10llu  %-9s %-16s  %d file%s", (unsigned long long)run.size, (unsigned long long)run.packed,
                "", "", run.files, run.files == 1 ? "" : "s");
    if (run.folders) std::printf(", %d folder%s", run.folders, run.folders == 1 ? "" : "s");
    std::printf("\n");
    return kOk;
}

int test(const std::vector<std::string>& args)
{
    bool quiet = false;
    std::vector<std::string> rest;
    for (const std::string& a : args) {
        if (takeFlag(a, "-q", &quiet)) continue;
        if (a.size() > 1 && a[0] == '-') usageError("test: unknown option '" + a + "'");
        rest.push_back(a);
    }
    if (rest.size() != 1) usageError("test: one archive is needed");
    // every item is decoded into a private folder, checked and removed at once
    std::string pattern = (fs::temp_directory_path() / "torvik-test.XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        fail(pattern, reasonOf(engineErrorDestFolderCreate, errno));
        return kItemFailed;
    }
    DecodeRun run(quiet);
    run.testing = true;
    run.dest = fullFolder(pattern);
    // Conflict mode 0 is used because the new private folder cannot hold earlier files.
    int result = decode(rest[0], run, 0);
    std::error_code ec;
    // The whole test folder is removed, including anything a failed item left behind.
    fs::remove_all(run.dest, ec);
    // written is the count of items tested, since flush counts each item before deleting it.
    if (result == kOk) say(rest[0] + ": " + std::to_string(run.written) + " item(s) tested, no damage found");
    return result;
}

int unpack(const std::vector<std::string>& args)
{
    bool quiet = false, overwrite = false, skip = false;
    std::string dest = ".";
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (takeFlag(a, "-q", &quiet) || takeFlag(a, "-o", &overwrite) || takeFlag(a, "-n", &skip)) continue;
        if (a == "-C") {
            if (i + 1 >= args.size()) usageError("unpack: -C needs a folder");
            dest = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            usageError("unpack: unknown option '" + a + "'");
        } else {
            rest.push_back(a);
        }
    }
    if (rest.empty()) usageError("unpack: an archive is needed");
    if (overwrite && skip) usageError("unpack: -o and -n exclude each other");
    std::error_code ec;
    // The destination is created along with any missing parents; the error code is used only for
    // the message.
    fs::create_directories(dest, ec);
    if (!fs::is_directory(dest)) {
        fail(dest, reasonOf(engineErrorDestFolderCreate, ec ? ec.value() : 0));
        return kItemFailed;
    }
    DecodeRun run(quiet);
    run.dest = fullFolder(dest);
    run.shownDest = dest;
    while (run.shownDest.size() > 1 && run.shownDest.back() == '/') run.shownDest.pop_back();
    run.skipExisting = skip;
    run.selection.assign(rest.begin() + 1, rest.end());
    // Both -o and -n ask the engine for mode 0. With -n, onDecodeBegin skips existing files before
    // the engine sees a conflict. With neither flag, mode 1 keeps existing files and writes
    // numbered names.
    int result = decode(rest[0], run, overwrite || skip ? 0 : 1);
    // Names were given but no item was written, failed or skipped, which means nothing matched.
    if (!run.selection.empty() && run.written + run.failed + run.skipped == 0 && result == kOk) {
        fail(rest[0], "no member matches the names given");
        return kItemFailed;
    }
    return result;
}

int classify(const std::vector<std::string>& args)
{
    if (args.empty()) usageError("classify: at least one file is needed");
    int result = kOk;
    for (const std::string& path : args) {
        TvArchiveReader* r = newArchiveReader();
        // A reader that cannot be made ends the whole command at once.
        if (!r) return kItemFailed;
        if (!openArchive(path.c_str(), r)) {
            fail(path, reasonOf(getReaderError(r), errno));
            result = kItemFailed;
        } else if (!classifyArchive(r)) {
            fail(path, reasonOf(getReaderError(r)));
            result = kItemFailed;
        } else {
            TvFormat f = getReaderArchiveFormat(r);
            say(path + ": " + getEngineFormatStringLong(f) + (canRead(f, r) ? "" : " (not unpacked by this program)"));
            // Unknown and empty files are named but still count as failures in the exit status.
            if (f == formatUnknown || f == formatEmpty) result = kItemFailed;
        }
        deleteArchiveReader(r);
    }
    return result;
}

}  // namespace cli
