// Path, folder and name helpers shared by both back ends.
#include <algorithm>
#include <cstdio>

#include "file/engine_file.h"

namespace torvik {

// ---- Path operations ---------------------------------------------------

int32_t getCreationTime(const std::string& path, int64_t* time)
{
    // The modification time goes into a local that is thrown away, so only the creation time
    // reaches the caller; a false from statTimes becomes kFileInfo.
    int64_t modified = 0;
    return plat::statTimes(path, time, &modified) ? kFileOk : kFileInfo;
}

int32_t getModificationTime(const std::string& path, int64_t* time)
{
    // Same as getCreationTime, with the two out-parameters swapped.
    int64_t created = 0;
    return plat::statTimes(path, &created, time) ? kFileOk : kFileInfo;
}

int32_t setFileTime(const std::string& path, int64_t time)
{
    return plat::setTimes(path, time) ? kFileOk : kFileInfo;
}

namespace {

// A path whose attributes cannot be read lacks every bit, so the is* queries answer false for a
// missing path instead of testing the bits of kNoAttributes.
bool hasAttribute(const std::string& path, uint32_t bit)
{
    uint32_t a = plat::attributesOf(path);
    return a != plat::kNoAttributes && (a & bit) != 0;
}

// Bits in add are set and then bits in remove are cleared, so a bit in both ends up cleared. A
// missing path is left alone and no error is reported.
void changeAttributes(const std::string& path, uint32_t add, uint32_t remove)
{
    uint32_t a = plat::attributesOf(path);
    if (a == plat::kNoAttributes) return;
    plat::setAttributesOf(path, (a | add) & ~remove);
}

}  // namespace

// Each query and setter is a one-bit wrapper. The setters only add a bit and clearArchive only
// removes one, so the path's other attributes are kept.
bool isReadOnly(const std::string& path) { return hasAttribute(path, kAttrReadOnly); }
bool isHidden(const std::string& path) { return hasAttribute(path, kAttrHidden); }
bool isSystem(const std::string& path) { return hasAttribute(path, kAttrSystem); }
bool isArchive(const std::string& path) { return hasAttribute(path, kAttrArchive); }
void setReadOnly(const std::string& path) { changeAttributes(path, kAttrReadOnly, 0); }
void setHidden(const std::string& path) { changeAttributes(path, kAttrHidden, 0); }
void setSystem(const std::string& path) { changeAttributes(path, kAttrSystem, 0); }
void setArchive(const std::string& path) { changeAttributes(path, kAttrArchive, 0); }
void clearArchive(const std::string& path) { changeAttributes(path, 0, kAttrArchive); }

// Any readable attributes, whether of a file or a folder, mean the path exists.
bool pathExists(const std::string& path) { return plat::attributesOf(path) != plat::kNoAttributes; }

// The size comes through a read open, so a file that cannot be opened returns openRead's non-zero
// code unchanged and no size.
int32_t fileSize(const std::string& path, uint64_t* size)
{
    EngineFile f;
    if (int32_t r = f.openRead(path)) return r;
    return f.size(size);
}

int32_t deleteFile(const std::string& path) { return plat::deletePath(path) ? kFileOk : kFileDelete; }

// A read-only destination has only its read-only bit cleared first, so the replace can write over
// it; its other bits stay.
int32_t replaceFile(const std::string& from, const std::string& to)
{
    uint32_t attrs = plat::attributesOf(to);
    if (attrs != plat::kNoAttributes && (attrs & kAttrReadOnly))
        plat::setAttributesOf(to, attrs & ~uint32_t(kAttrReadOnly));
    return plat::replacePath(from, to) ? kFileOk : kFileWrite;
}

// ---- Folder operations -------------------------------------------------

bool isFolder(const std::string& path)
{
    // An empty path stands for the current folder and counts as a folder without asking the
    // platform.
    if (path.empty()) return true;
    return hasAttribute(path, kAttrFolder);
}

// Failures of both calls are reported as kFileOpenRead.
int32_t getCurrentFolder(std::string* out) { return plat::currentDir(out) ? kFileOk : kFileOpenRead; }
int32_t setCurrentFolder(const std::string& path) { return plat::changeDir(path) ? kFileOk : kFileOpenRead; }

// '/' separates on every platform, and '\' does so only where the platform's own separator is a
// backslash.
bool isPathSeparator(char c) { return c == '/' || (plat::kPathSep == '\\' && c == '\\'); }

namespace {

// A bare drive such as "C:" on platforms that have drives; there is no folder to create for it.
bool isDriveOnly(const std::string& path)
{
    return plat::kHasDrives && path.size() == 2 && path[1] == ':';
}

// Examples: "C:\a\\" becomes "C:\a", "C:\" stays whole, and "///" becomes "/".
std::string withoutTrailingSeparators(std::string s)
{
    // keep a root ("/", "\" or "X:\") whole
    while (s.size() > 1 && isPathSeparator(s.back()) && !(plat::kHasDrives && s.size() == 3 && s[1] == ':'))
        s.pop_back();
    return s;
}

}  // namespace

// Creates each missing level from the top down by recursing on the parent first. Example: "/a/b/"
// is stripped to "/a/b" and cut at index 2. The recursion on "/a" finds only the leading
// separator, which the search skips, so it creates "/a" directly. Then "/a/b" is made.
bool createFolderPath(const std::string& path)
{
    // Returns true at once when there is nothing to create: an empty path (the current folder), a
    // bare drive, or a folder that already exists.
    if (path.empty() || isDriveOnly(path) || isFolder(path)) return true;
    std::string p = withoutTrailingSeparators(path);
    // A root on its own, left over after stripping, needs no creation.
    if (p.size() == 1 && isPathSeparator(p[0])) return true;
    // the parent is everything before the last separator; a leading one does not count
    size_t cut = std::string::npos;
    // The test i-- > 1 visits indexes size-1 down to 1 and never 0, so a leading separator is
    // never the cut and "/a" has no parent to create.
    for (size_t i = p.size(); i-- > 1;) {
        if (isPathSeparator(p[i])) { cut = i; break; }
    }
    bool ok = true;
    if (cut != std::string::npos) ok = createFolderPath(p.substr(0, cut));
    // makeDir runs even when the parent failed, and ok keeps the earlier failure. The closing
    // isFolder check makes a name held by a file give false.
    if (!isFolder(p)) ok = plat::makeDir(p) && ok;
    return ok && isFolder(p);
}

// Returns the drive and directory from splitPath without trailing separators, or the drive alone
// (empty when there is none) when there is no directory. Examples: "name.txt" gives "", "/x" gives
// "/", and on drive platforms "C:x" gives "C:".
std::string folderPart(const std::string& path)
{
    PathParts parts = splitPath(path);
    std::string folder = withoutTrailingSeparators(parts.drive + parts.dir);
    if (parts.dir.empty()) return parts.drive;
    return folder;
}

// A bare file name has an empty folder part, which isFolder treats as the existing current folder,
// so nothing is created for it.
bool createFolderOf(const std::string& fullPath)
{
    std::string folder = folderPart(fullPath);
    if (isFolder(folder)) return true;
    return createFolderPath(folder);
}

// entries is cleared only after the listing succeeds, so on failure the caller's vector is left
// untouched.
bool listFolder(const std::string& folder, std::vector<FolderEntry>* entries)
{
    std::vector<plat::DirItem> items;
    if (!plat::listDir(folder, &items)) return false;
    entries->clear();
    for (auto& item : items) {
        if (item.name == "." || item.name == "..") continue;
        entries->push_back({std::move(item.name), item.isFolder});
    }
    return true;
}

// ---- Name operations ---------------------------------------------------

std::string joinPath(const std::string& folder, const std::string& name)
{
    // No separator is added after one that is already there or after a bare drive, because "C:" +
    // "x" names x relative to that drive. Example: ("a", "b") gives "a", kPathSep, "b".
    if (folder.empty()) return name;
    if (isPathSeparator(folder.back()) || (plat::kHasDrives && folder.size() == 2 && folder[1] == ':'))
        return folder + name;
    return folder + kPathSep + name;
}

// Splits into a drive, a dir that ends in its separator, a base, and an ext that starts at the
// last dot of the name. Example on a drive platform: "C:\d\x.tar.gz" gives "C:", "\d\", "x.tar"
// and ".gz". A name such as ".rc" gives an empty base and the ext ".rc".
PathParts splitPath(const std::string& path)
{
    PathParts parts;
    size_t pos = 0;
    if (plat::kHasDrives && path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        pos = 2;
    }
    size_t lastSep = std::string::npos;
    for (size_t i = pos; i < path.size(); ++i)
        if (isPathSeparator(path[i])) lastSep = i;
    size_t nameStart = pos;
    if (lastSep != std::string::npos) {
        // dir keeps its last separator, so drive + dir + base + ext rebuilds the path.
        parts.dir = path.substr(pos, lastSep + 1 - pos);
        nameStart = lastSep + 1;
    }
    std::string name = path.substr(nameStart);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        parts.base = name;
    } else {
        parts.base = name.substr(0, dot);
        parts.ext = name.substr(dot);
    }
    return parts;
}

std::string baseAndExtension(const std::string& path)
{
    PathParts parts = splitPath(path);
    return parts.base + parts.ext;
}

// out is written only on success; a resolved path longer than kMaxPath counts as a failure.
bool fullPath(const std::string& name, std::string* out)
{
    std::string result;
    if (!plat::resolveFullPath(name, &result) || result.size() > kMaxPath) return false;
    *out = std::move(result);
    return true;
}

// Only the first kMaxPath bytes are kept. The result tells whether any byte among them was
// removed. Backslash, colon and byte 0 are not removed.
bool cleanName(std::string* name)
{
    // bytes 128 to 255 are letters (UTF-8 sequences, code page characters): they stay
    auto unwanted = [](unsigned char c) {
        if ((c >= 1 && c <= 31) || c == 127) return true;
        switch (c) {
        case '"': case '*': case '/': case ';': case '<': case '>': case '?': case '|': return true;
        default: return false;
        }
    };
    size_t looked = std::min(name->size(), kMaxPath);
    std::string cleaned;
    cleaned.reserve(looked);
    for (size_t i = 0; i < looked; ++i)
        if (!unwanted(static_cast<unsigned char>((*name)[i]))) cleaned.push_back((*name)[i]);
    bool changed = cleaned.size() != looked;
    *name = std::move(cleaned);
    return changed;
}

// Input past maxLength is cut off before substitution. A to of '\0' deletes each from instead of
// replacing it; for example ("a b", 10, ' ', '\0') gives "ab".
std::string substituteChar(std::string_view name, size_t maxLength, char from, char to)
{
    std::string out;
    name = name.substr(0, std::min(name.size(), maxLength));
    for (char c : name) {
        if (c != from) out.push_back(c);
        else if (to != '\0') out.push_back(to);
    }
    return out;
}

// Tries base_1 up to base_999, with the number placed before the extension: "/d/x.txt" becomes
// "/d/x_1.txt". With acceptFolder, an existing folder of that name is also taken. *path changes
// only when Changed is returned.
NumberedName uniqueNumberedName(std::string* path, bool acceptFolder)
{
    if (!pathExists(*path)) return NumberedName::Unchanged;
    PathParts parts = splitPath(*path);
    for (int n = 1; n <= 999; ++n) {
        std::string candidate = parts.drive + parts.dir + parts.base + "_" + std::to_string(n) + parts.ext;
        if (!pathExists(candidate) || (acceptFolder && isFolder(candidate))) {
            *path = std::move(candidate);
            return NumberedName::Changed;
        }
    }
    return NumberedName::Exhausted;
}

namespace {

// The first n bytes of s, moved back so that no UTF-8 sequence is cut in two.
std::string_view headOf(std::string_view s, size_t n)
{
    if (n >= s.size()) return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

}  // namespace

// Names under 31 bytes pass unchanged. Longer ones are cut to at most 31 bytes, keeping a suffix
// of at most 25. Example: 40 bytes with one dot at 36 and the suffix ".txt" keeps a stem of
// min(36, 27) = 27 bytes, for 31 in all.
std::string shortName31(std::string_view name)
{
    constexpr size_t kMax = 31, kMaxSuffix = 25;
    if (name.size() < kMax) return std::string(name);
    size_t dot = name.find('.');
    if (dot == std::string_view::npos) return std::string(headOf(name, kMax));
    // the suffix from the first dot, moving on to later dots while it is too long
    std::string_view suffix = name.substr(dot);
    // Example: "x." + 30 letters + ".gz" has a 33-byte suffix from the first dot, so the suffix
    // moves on to ".gz". With no later dot, the long suffix stays and headOf cuts it to 25 bytes.
    while (suffix.size() > kMaxSuffix) {
        size_t next = suffix.find('.', 1);
        if (next == std::string_view::npos) break;
        suffix = suffix.substr(next);
    }
    suffix = headOf(suffix, kMaxSuffix);
    // The stem gives up room to the suffix and never reaches past the first dot, so when the
    // suffix moved to a later dot, the middle of the name is dropped.
    std::string_view stem = headOf(name, std::min(dot, kMax - suffix.size()));
    return std::string(stem) + std::string(suffix);
}

}  // namespace torvik
