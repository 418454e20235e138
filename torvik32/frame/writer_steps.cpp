// Steps shared by the format writers: source walk, scan, archive name, notifications.
#include "frame/writer_steps.h"

#include <vector>

#include "file/engine_file.h"

namespace torvik {

// ---- Walking the sources -------------------------------------------------

namespace {

// True for "", "." and a path ending in a separator followed by "." (such as "a/."). "a." is false
// because the character before the dot is not a separator.
bool namesCurrentFolder(const std::string& p)
{
    return p.empty() || p == "." || (p.size() >= 2 && p.back() == '.' && isPathSeparator(p[p.size() - 2]));
}

// Child names extend the parent's: in folder "src/", a subfolder "lib" becomes "src/lib/". A
// folder at depth 64 is treated like one that cannot be listed. When listingFailed answers 0, the
// walk goes on with no entries, so leaveFolder still fires.
int32_t walkFolder(const SourceItem& folder, SourceVisitor& visitor)
{
    if (int32_t r = visitor.enterFolder(folder)) return r;
    std::vector<FolderEntry> entries;
    if (folder.depth >= kMaxWalkDepth || !listFolder(folder.path, &entries)) {
        if (int32_t r = visitor.listingFailed(folder)) return r;
        entries.clear();
    }
    for (const FolderEntry& entry : entries) {
        SourceItem item;
        item.path = joinPath(folder.path, entry.name);
        item.name = folder.name + entry.name;
        item.isFolder = entry.isFolder;
        item.depth = folder.depth + 1;
        int32_t r;
        if (entry.isFolder) {
            item.name += '/';
            r = walkFolder(item, visitor);
        } else {
            r = visitor.file(item);
        }
        // The first non-zero result returns at once through every level of the recursion;
        // leaveFolder is skipped for the folders that are still open.
        if (r) return r;
    }
    return visitor.leaveFolder(folder);
}

}  // namespace

// Trailing separators are stripped first, so "docs/" gives "docs". When the last part is ".." or
// empty, the full path is resolved and its last part is used instead. If that resolution fails,
// the result is empty.
std::string sourceRootName(const std::string& source)
{
    std::string p = withoutTrailingSeparators(source);
    if (namesCurrentFolder(p)) return {};
    std::string last = lastComponent(p);
    if (last.empty() || last == "..") {
        std::string full;
        if (!fullPath(p, &full)) return {};
        last = lastComponent(withoutTrailingSeparators(full));
    }
    // A root, or a name that still resolves to a dot form, is stored without a prefix.
    if (last == "." || last == "..") return {};
    return last;
}

int32_t walkSource(const std::string& source, SourceVisitor& visitor)
{
    SourceItem root;
    root.path = source;
    root.isFolder = isFolder(source);
    root.name = sourceRootName(source);
    // A source that is not a folder is a single file at depth 0, stored under its root name.
    if (!root.isFolder) return visitor.file(root);
    if (!root.name.empty()) root.name += '/';
    return walkFolder(root, visitor);
}

// ---- Scan ------------------------------------------------------------------

namespace {

class ScanVisitor final : public SourceVisitor {
public:
    ScanVisitor(ArchiveWriter& writer, const ScanRules& rules, ScanTotals& totals)
        : writer_(writer), rules_(rules), totals_(totals)
    {
    }

    int32_t file(const SourceItem& item) override
    {
        writer_.setFileName(item.path);
        // The field keeps at most kMaxText characters. The copy is taken so that, after the
        // callback, an unchanged field can be told apart from one the callback rewrote.
        std::string shown = writer_.fileName();  // cut to the field's 260 characters
        if (!writer_.callFileScan()) return engineErrorAborted;
        // a longer path than the field holds is read whole unless the callback put another there
        const std::string& path = writer_.fileName() == shown ? item.path : writer_.fileName();
        EngineFile f;
        if (int32_t r = f.openRead(path)) {
            // The system error is read at once, before any further call can overwrite it.
            int systemError = plat::lastSystemError();
            if (!rules_.askOnOpenFailure) return engineErrorFromFile(r);
            if (!reportLeftOut(writer_, path, engineErrorInputScan, systemError)) return engineErrorInputScan;
            // The original path is recorded, not the one the callback supplied, because wasLeftOut
            // is later matched against walked paths. Only the first left-out code is kept.
            totals_.leftOut.push_back(item.path);
            if (!totals_.leftOutError) totals_.leftOutError = engineErrorInputScan;
            return noEngineError;
        }
        uint64_t size = 0;
        if (int32_t r = f.size(&size)) {
            if (rules_.reportSizeFailure) return engineErrorFromFile(r);
            size = 0;
        }
        // The size limit is checked before counting, so a file that is too big never enters the
        // totals.
        if (size > rules_.maxFileSize) return rules_.tooBigError;
        ++totals_.files;
        totals_.bytes += size;
        return noEngineError;
    }

    int32_t listingFailed(const SourceItem& item) override
    {
        int systemError = plat::lastSystemError();
        // Without asking, a folder that cannot be listed ends the scan with engineErrorInputOpen.
        if (!rules_.askOnOpenFailure) return engineErrorInputOpen;
        // a folder whose contents cannot be listed is reported, never silently left empty
        if (!reportLeftOut(writer_, item.path, engineErrorInputScan, systemError)) return engineErrorInputScan;
        totals_.leftOut.push_back(item.path);
        if (!totals_.leftOutError) totals_.leftOutError = engineErrorInputScan;
        return noEngineError;
    }

private:
    ArchiveWriter& writer_;
    const ScanRules& rules_;
    ScanTotals& totals_;
};

}  // namespace

// A linear search that needs an exact string match.
bool ScanTotals::wasLeftOut(const std::string& path) const
{
    for (const std::string& p : leftOut)
        if (p == path) return true;
    return false;
}

// The file name and the extended error are set before the Error callback, so the callback can read
// both. A true answer means the item is left out.
bool reportLeftOut(ArchiveWriter& writer, const std::string& path, int32_t code, int systemError)
{
    writer.setFileName(path);
    writer.extError = systemError;
    return writer.callError(code);
}

// Totals are reset on every call. paths is walked up to its null entry, and the first error stops
// the remaining sources.
int32_t scanSources(ArchiveWriter& writer, const char* const* paths, const ScanRules& rules, ScanTotals* totals)
{
    *totals = {};
    ScanVisitor visitor(writer, rules, *totals);
    for (const char* const* p = paths; *p; ++p) {
        if (rules.nameTopLevel) writer.setFileName(*p);
        if (int32_t r = walkSource(*p, visitor)) return r;
    }
    return noEngineError;
}

// ---- Archive name ------------------------------------------------------------

int32_t settleArchiveName(ArchiveWriter& writer, const char* firstSource, const char* extension)
{
    // With no name set, the name is built from the first source ("." if there is none).
    // "/data/photos" with ".zip" becomes "/data/photos.zip". Trailing dots are dropped, and
    // "archive" is appended when only a root or drive remains.
    std::string name = writer.archiveName();
    if (name.empty()) {
        std::string source = firstSource && *firstSource ? firstSource : ".";
        std::string full;
        if (!fullPath(source, &full)) return engineErrorPathnameTooLong;
        full = withoutTrailingSeparators(full);
        while (!full.empty() && full.back() == '.') full.pop_back();
        if (full.empty() || isPathSeparator(full.back()) || full.back() == ':') full += "archive";
        name = full + extension;
    }
    std::string full;
    if (!fullPath(name, &full)) return engineErrorPathnameTooLong;
    bool renamed = false;
    // Only on-conflict 1 numbers the name. Any other value keeps the name even when that file
    // already exists.
    if (writer.onConflict == 1) {
        switch (uniqueNumberedName(&full)) {
        case NumberedName::Unchanged: break;
        case NumberedName::Changed: renamed = true; break;
        case NumberedName::Exhausted: return engineErrorOutputOpen;  // never reuse an existing file
        }
    }
    // The length is checked after numbering, because the numbered suffix makes the name longer.
    if (full.size() > kMaxPath) return engineErrorPathnameTooLong;
    if (!createFolderOf(full)) return engineErrorFolderCreate;
    writer.setArchiveName(full);
    // The callback fires only after the settled name is stored, so it sees the same name as the
    // field.
    if (renamed) writer.callArchiveChangedName(writer.archiveName());
    return noEngineError;
}

// The name is the archive's name plus ".partial", numbered when that is taken. An empty result
// means no free name was left, and callers must check for it.
std::string partialArchiveName(const std::string& archive)
{
    std::string partial = archive + ".partial";
    return uniqueNumberedName(&partial) == NumberedName::Exhausted ? std::string() : partial;
}

// ---- Notifications ------------------------------------------------------------

int32_t announceCreate(ArchiveWriter& writer, const ScanTotals& totals)
{
    // A false answer here returns before any progress callback fires.
    if (!writer.callArchiveCreateBegin()) return engineErrorAborted;
    writer.callProgressSizeBegin(totals.bytes);
    writer.callProgressFilesBegin(totals.files);
    // When this is declined, the three begin notifications have already fired but none of the end
    // notifications has.
    if (!writer.callProgressFilesDone(0)) return engineErrorAborted;
    return noEngineError;
}

// Closes the three notifications that announceCreate opened.
void announceEnd(ArchiveWriter& writer)
{
    writer.callProgressSizeEnd();
    writer.callProgressFilesEnd();
    writer.callArchiveCreateEnd();
}

}  // namespace torvik
