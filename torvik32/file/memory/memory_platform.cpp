/*
 * Provides two plat::Platform tables: one keeps a whole tree of files and folders in memory, and
 * the other counts calls and fails a chosen one. The memory functions reach their State through
 * the context of the table in use and take its single lock. They normalize every path to a
 * '/'-joined absolute key into a sorted map of nodes. File contents live in shared vectors, so
 * open handles keep their data after a remove or a rename. The fault functions reach their
 * FaultInjector the same way; the failable ones ask failNow and pass the rest to the layer that
 * was current when the injector was built.
 */
#include "file/memory/memory_platform.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "file/engine_file.h"

namespace torvik::plat {

struct MemoryFileSystem::Node {
    bool folder = false;
    std::shared_ptr<std::vector<uint8_t>> data;  // files; shared with open handles
    int64_t created = 0;
    int64_t modified = 0;
    uint32_t attributes = 0;  // kAttrReadOnly ... kAttrArchive, without the folder bit
    // Taken from nextIndex at creation and reported as the file index by memFacts. It is unique
    // per node and never reused; the root takes the first one.
    uint64_t index = 0;
};

struct MemoryFileSystem::OpenFile {
    std::shared_ptr<std::vector<uint8_t>> data;
    // May lie past the end after a seek. A read there then gives 0 bytes, and a write fills the
    // gap with zero bytes through resize.
    uint64_t position = 0;
    bool writable = false;
};

struct MemoryFileSystem::State {
    mutable std::mutex lock;
    // Sorted keys keep all descendants of a folder together right after its "/"-ended prefix,
    // which memListDir and files rely on.
    std::map<std::string, Node> nodes;  // by full path ("/a/b"); "/" is the root
    std::map<Handle, OpenFile> open;
    std::string cwd = "/";
    Handle nextHandle = 3;
    uint64_t nextIndex = 1;
    int64_t clock = 1000000000;  // a fixed, moving clock keeps runs alike
};

namespace {

using State = MemoryFileSystem::State;
using Node = MemoryFileSystem::Node;

// Both separators are accepted on every platform.
bool isSep(char c) { return c == '/' || c == '\\'; }

// The full form of a path: "/" and the levels joined by '/', with "." and ".."
// worked out against the current folder.
std::string normalize(const State& s, const std::string& path)
{
    std::vector<std::string> parts;
    auto push = [&parts](const std::string& all) {
        size_t i = 0;
        // Using <= lets the text after the last separator, which may be empty, be handled. Empty
        // parts from doubled separators and "." are skipped.
        while (i <= all.size()) {
            size_t j = i;
            while (j < all.size() && !isSep(all[j])) ++j;
            std::string part = all.substr(i, j - i);
            // ".." at the root stays at the root.
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            i = j + 1;
        }
    };
    // A drive letter makes the path absolute, and "C:" becomes an ordinary first level: "C:\x"
    // gives "/C:/x". Relative example: with cwd "/a", "../b/./c" gives "/b/c".
    bool absolute = !path.empty() && (isSep(path[0]) || (path.size() >= 2 && path[1] == ':'));
    if (!absolute) push(s.cwd);
    push(path);
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

// Examples: "/a/b" gives "/a"; both "/a" and "/" give "/".
std::string parentOf(const std::string& full)
{
    size_t slash = full.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : full.substr(0, slash);
}

Node* find(State& s, const std::string& full)
{
    auto it = s.nodes.find(full);
    return it == s.nodes.end() ? nullptr : &it->second;
}

// Creation needs the parent to exist already as a folder; no missing levels are made here.
bool parentIsFolder(State& s, const std::string& full)
{
    Node* p = find(s, parentOf(full));
    return p && p->folder;
}

// Each new node advances the clock, so creation times are distinct and rising. Only files get a
// data vector.
Node newNode(State& s, bool folder)
{
    Node n;
    n.folder = folder;
    if (!folder) n.data = std::make_shared<std::vector<uint8_t>>();
    n.created = n.modified = ++s.clock;
    n.index = s.nextIndex++;
    return n;
}

// The file system of the table in use (the calls run only while it is).
State& mem() { return *static_cast<State*>(current().context); }

// Any mode other than Read creates the file when it is missing and empties it when it exists. The
// vector is cleared in place, so handles already open on that file see it empty too. A read-only
// file, a folder or a missing parent gives kNoHandle.
Handle memOpen(const std::string& path, OpenMode mode)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    const std::string full = normalize(s, path);
    Node* n = find(s, full);
    if (mode == OpenMode::Read) {
        if (!n || n->folder) return kNoHandle;
    } else {
        if (n && (n->folder || (n->attributes & kAttrReadOnly))) return kNoHandle;
        if (!n) {
            if (!parentIsFolder(s, full)) return kNoHandle;
            // The address is taken after the node is stored in the map; std::map keeps element
            // addresses stable across later inserts.
            n = &(s.nodes[full] = newNode(s, false));
        }
        n->data->clear();
        n->modified = ++s.clock;
    }
    Handle h = s.nextHandle++;
    // The handle shares the node's vector, not the node, so renaming or removing the path leaves
    // the handle working.
    s.open[h] = MemoryFileSystem::OpenFile{n->data, 0, mode != OpenMode::Read};
    return h;
}

MemoryFileSystem::OpenFile* handleOf(State& s, Handle h)
{
    auto it = s.open.find(h);
    return it == s.open.end() ? nullptr : &it->second;
}

// At or past the end, the read returns true with *got 0. Otherwise it copies min(count, remaining
// bytes); for example, size 10, position 8 and count 5 give 2 bytes.
bool memRead(Handle h, void* dst, uint32_t count, uint32_t* got)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    *got = 0;
    auto* f = handleOf(s, h);
    if (!f) return false;
    const auto& d = *f->data;
    if (f->position < d.size()) {
        uint64_t n = std::min<uint64_t>(count, d.size() - f->position);
        std::memcpy(dst, d.data() + f->position, static_cast<size_t>(n));
        f->position += n;
        *got = static_cast<uint32_t>(n);
    }
    return true;
}

bool memWrite(Handle h, const void* src, uint32_t count, uint32_t* written)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    *written = 0;
    auto* f = handleOf(s, h);
    if (!f || !f->writable) return false;
    auto& d = *f->data;
    // like a full disk: a file never grows past the file system's capacity
    if (f->position + count > MemoryFileSystem::kCapacity) return false;
    // Writing past the end grows the vector and fills any gap left by an earlier seek with zero
    // bytes.
    if (f->position + count > d.size()) d.resize(static_cast<size_t>(f->position + count));
    if (count) std::memcpy(d.data() + f->position, src, count);
    f->position += count;
    *written = count;
    return true;
}

// Any position is accepted, even one past the end; the size changes only on a later write or
// truncate.
bool memSeek(Handle h, uint64_t position)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    auto* f = handleOf(s, h);
    if (!f) return false;
    f->position = position;
    return true;
}

bool memSize(Handle h, uint64_t* size)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    auto* f = handleOf(s, h);
    if (!f) return false;
    *size = f->data->size();
    return true;
}

bool memTruncate(Handle h, uint64_t length)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    auto* f = handleOf(s, h);
    // Sets the length (at most 2^32 bytes) and moves the position to the new end. Read-only
    // handles are refused.
    if (!f || !f->writable || length > (uint64_t(1) << 32)) return false;
    f->data->resize(static_cast<size_t>(length));
    f->position = length;
    return true;
}

bool memClose(Handle h)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    // erase returns 1 only for a handle that was open, so closing the same handle again gives
    // false.
    return s.open.erase(h) == 1;
}

bool memRemove(const std::string& path)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.nodes.find(normalize(s, path));
    // Folders are never removed by this call.
    if (it == s.nodes.end() || it->second.folder) return false;
    s.nodes.erase(it);  // open handles keep the data, as on POSIX
    return true;
}

// Moves a file node to a new key, writing over any file already there whatever its attributes, and
// keeps its times, index and attributes. A folder on either side, or a missing parent of the
// destination, fails. Replacing a path with itself succeeds without any change.
bool memReplace(const std::string& from, const std::string& to)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    const std::string a = normalize(s, from), b = normalize(s, to);
    Node* src = find(s, a);
    if (!src || src->folder || !parentIsFolder(s, b)) return false;
    Node* dst = find(s, b);
    if (dst && dst->folder) return false;
    if (a == b) return true;
    // The node is copied before the erase because src points into the map entry that the erase
    // destroys; the shared data moves along with it.
    Node moved = *src;
    s.nodes.erase(a);
    s.nodes[b] = moved;
    return true;
}

// The folder bit is not stored but derived from the node kind. An empty path reports the path as
// missing.
uint32_t memAttributes(const std::string& path)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    if (path.empty()) return kNoAttributes;
    Node* n = find(s, normalize(s, path));
    if (!n) return kNoAttributes;
    return n->attributes | (n->folder ? uint32_t(kAttrFolder) : 0u);
}

bool memSetAttributes(const std::string& path, uint32_t attributes)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    Node* n = find(s, normalize(s, path));
    if (!n) return false;
    // The folder bit is stripped, so setting attributes never changes whether a node is a file or
    // a folder.
    n->attributes = attributes & ~uint32_t(kAttrFolder);
    return true;
}

bool memFacts(const std::string& path, FileFacts* out)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    if (path.empty()) return false;
    Node* n = find(s, normalize(s, path));
    if (!n) return false;
    FileFacts f;
    f.isFolder = n->folder;
    f.isRegular = !n->folder;
    f.size = n->folder ? 0 : n->data->size();
    f.created = n->created;
    f.modified = n->modified;
    // POSIX-style octal modes: folders get the directory type with 0755, and files get the regular
    // type with 0444 when read-only or 0644 otherwise.
    f.mode = n->folder ? 040755 : (n->attributes & kAttrReadOnly ? 0100444 : 0100644);
    f.identityKnown = true;
    f.device = 0x4D454D;
    f.index = n->index;
    *out = f;
    return true;
}

bool memSetTimes(const std::string& path, int64_t time)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    Node* n = find(s, normalize(s, path));
    if (!n) return false;
    // Only the modification time is set; the creation time stays as it was made.
    n->modified = time;
    return true;
}

bool memCurrentDir(std::string* out)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    *out = s.cwd;
    return true;
}

bool memChangeDir(const std::string& path)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    const std::string full = normalize(s, path);
    Node* n = find(s, full);
    if (!n || !n->folder) return false;
    // The folder is stored in normalized form, so later relative paths build on a full key.
    s.cwd = full;
    return true;
}

bool memMakeDir(const std::string& path)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    const std::string full = normalize(s, path);
    // An existing folder gives true, and an existing file gives false.
    if (Node* n = find(s, full)) return n->folder;  // like EEXIST for a folder
    if (!parentIsFolder(s, full)) return false;
    s.nodes[full] = newNode(s, true);
    return true;
}

bool memResolveFullPath(const std::string& name, std::string* out)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    if (name.empty()) return false;
    std::string full = normalize(s, name);
    // A trailing separator in the request stays on the result, except at the root, which already
    // ends in '/'. Example: cwd "/a" and "b/" give "/a/b/". No node needs to exist.
    if (isSep(name.back()) && full != "/") full += '/';
    *out = full;
    return true;
}

bool memListDir(const std::string& folder, std::vector<DirItem>* items)
{
    State& s = mem();
    std::lock_guard<std::mutex> g(s.lock);
    // An empty folder name lists the current folder.
    const std::string full = normalize(s, folder.empty() ? "." : folder);
    Node* n = find(s, full);
    if (!n || !n->folder) return false;
    items->clear();
    // The "." and ".." entries mimic a system listing; listFolder drops them.
    items->push_back({".", true});
    items->push_back({"..", true});
    const std::string prefix = full == "/" ? "/" : full + "/";
    // Starting at lower_bound and stopping at the first key without the prefix reads only this
    // folder's subtree. Keys with a further '/' lie deeper and are skipped, so under "/a" the keys
    // "/a/b" and "/a/b/c" give only "b".
    for (auto it = s.nodes.lower_bound(prefix); it != s.nodes.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        std::string rest = it->first.substr(prefix.size());
        if (rest.empty() || rest.find('/') != std::string::npos) continue;
        items->push_back({rest, it->second.folder});
    }
    return true;
}

// Time conversion uses the system platform, since memory holds no time zone.
bool memLocalTime(int64_t seconds, std::tm* out) { return systemPlatform().localTime(seconds, out); }
bool memFromLocalTime(const std::tm& local, int64_t* seconds) { return systemPlatform().fromLocalTime(local, seconds); }

void memApplyUnixMode(const std::string&, uint32_t) {}  // no permission bits in memory
int memLastError() { return 5; }  // no error numbers in memory: an I/O error (EIO) stands for all

// The context is left for each MemoryFileSystem to point at its own State.
const Platform kMemory = {
    .open = memOpen, .read = memRead, .write = memWrite, .seek = memSeek, .size = memSize,
    .truncate = memTruncate, .close = memClose,
    .remove = memRemove, .replace = memReplace, .attributes = memAttributes,
    .setAttributes = memSetAttributes, .facts = memFacts, .setTimes = memSetTimes,
    .applyUnixMode = memApplyUnixMode,
    .currentDir = memCurrentDir, .changeDir = memChangeDir, .makeDir = memMakeDir,
    .resolveFullPath = memResolveFullPath, .listDir = memListDir,
    .localTime = memLocalTime, .fromLocalTime = memFromLocalTime,
    .lastError = memLastError,
};

// ---- Faults ----------------------------------------------------------------------

FaultInjector& inj() { return *static_cast<FaultInjector*>(current().context); }
// Counts this call in the current injector and answers whether it is the one to fail.
bool fails(FaultKind k) { return inj().failNow(k); }

// The layer below, put in place for the call passed to it.
Use in() { return Use(inj().inner()); }

// When a fault fires, the layer below is never called, so nothing happens there.
Handle fOpen(const std::string& path, OpenMode mode) { return fails(FaultKind::Open) ? kNoHandle : in()->open(path, mode); }
bool fRead(Handle h, void* dst, uint32_t count, uint32_t* got)
{
    // *got is zeroed on an injected failure so that callers never read a stale count.
    if (fails(FaultKind::Read)) return *got = 0, false;
    return in()->read(h, dst, count, got);
}
bool fWrite(Handle h, const void* src, uint32_t count, uint32_t* written)
{
    if (fails(FaultKind::Write)) return *written = 0, false;
    FaultInjector& self = inj();
    bool ok = in()->write(h, src, count, written);
    // Counts the bytes the layer below accepted, including those of a partial or failed write.
    self.countWritten(*written);
    return ok;
}
bool fSeek(Handle h, uint64_t position) { return !fails(FaultKind::Seek) && in()->seek(h, position); }
bool fSize(Handle h, uint64_t* size) { return !fails(FaultKind::Size) && in()->size(h, size); }
bool fTruncate(Handle h, uint64_t length) { return !fails(FaultKind::Truncate) && in()->truncate(h, length); }
bool fClose(Handle h)
{
    // a failed close still lets the handle go, as close(2) and CloseHandle do
    bool ok = in()->close(h);
    // The inner close runs before the fault check, so an injected close failure still releases the
    // handle below.
    return !fails(FaultKind::Close) && ok;
}
bool fRemove(const std::string& path) { return !fails(FaultKind::Delete) && in()->remove(path); }
bool fReplace(const std::string& from, const std::string& to)
{
    return !fails(FaultKind::Rename) && in()->replace(from, to);
}
// Attribute reads, facts, folder moves, path resolution, listing and time conversion are passed
// through without being counted or failed.
uint32_t fAttributes(const std::string& path) { return in()->attributes(path); }
bool fSetAttributes(const std::string& path, uint32_t a)
{
    return !fails(FaultKind::SetAttributes) && in()->setAttributes(path, a);
}
bool fFacts(const std::string& path, FileFacts* out) { return in()->facts(path, out); }
bool fSetTimes(const std::string& path, int64_t time) { return !fails(FaultKind::SetTimes) && in()->setTimes(path, time); }
bool fCurrentDir(std::string* out) { return in()->currentDir(out); }
bool fChangeDir(const std::string& path) { return in()->changeDir(path); }
bool fMakeDir(const std::string& path) { return !fails(FaultKind::MakeFolder) && in()->makeDir(path); }
bool fResolveFullPath(const std::string& name, std::string* out) { return in()->resolveFullPath(name, out); }
bool fListDir(const std::string& folder, std::vector<DirItem>* items) { return in()->listDir(folder, items); }
bool fLocalTime(int64_t seconds, std::tm* out) { return in()->localTime(seconds, out); }
bool fFromLocalTime(const std::tm& local, int64_t* seconds) { return in()->fromLocalTime(local, seconds); }

void fApplyUnixMode(const std::string& path, uint32_t mode)
{
    // the call has no answer: a failed one changes nothing
    if (!fails(FaultKind::SetAttributes)) in()->applyUnixMode(path, mode);
}
// An injected failure reports the same error number as memLastError; otherwise the layer below
// answers.
int fLastError() { return inj().injectedLast() ? 5 : in()->lastError(); }

// tableFor copies this table and sets the context to one injector.
const Platform kFaults = {
    .open = fOpen, .read = fRead, .write = fWrite, .seek = fSeek, .size = fSize,
    .truncate = fTruncate, .close = fClose,
    .remove = fRemove, .replace = fReplace, .attributes = fAttributes,
    .setAttributes = fSetAttributes, .facts = fFacts, .setTimes = fSetTimes,
    .applyUnixMode = fApplyUnixMode,
    .currentDir = fCurrentDir, .changeDir = fChangeDir, .makeDir = fMakeDir,
    .resolveFullPath = fResolveFullPath, .listDir = fListDir,
    .localTime = fLocalTime, .fromLocalTime = fFromLocalTime,
    .lastError = fLastError,
};

}  // namespace

// ---- MemoryFileSystem -------------------------------------------------------------

MemoryFileSystem::MemoryFileSystem() : state_(std::make_unique<State>()), table_(kMemory)
{
    // The table copied from kMemory gets this object's State, which is how mem() finds it while
    // the table is in use.
    table_.context = state_.get();
    // The root is built by hand instead of by newNode: it has times 0, no data vector and index 1.
    Node root;
    root.folder = true;
    root.index = state_->nextIndex++;
    state_->nodes["/"] = root;
}

MemoryFileSystem::~MemoryFileSystem() = default;

// Collects the chain of levels from the target up to the root, then creates the missing ones from
// the top down so that each new folder has a parent.
void MemoryFileSystem::putFolder(const std::string& path)
{
    State& s = *state_;
    std::lock_guard<std::mutex> g(s.lock);
    std::string full = normalize(s, path);
    std::vector<std::string> chain;
    for (std::string p = full; p != "/"; p = parentOf(p)) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (!find(s, *it)) s.nodes[*it] = newNode(s, true);
}

void MemoryFileSystem::putFile(const std::string& path, const std::vector<uint8_t>& data)
{
    // The path is normalized under the lock, which is released before putFolder takes it again;
    // std::mutex is not recursive.
    const std::string full = [&] {
        std::lock_guard<std::mutex> g(state_->lock);
        return normalize(*state_, path);
    }();
    putFolder(parentOf(full));
    std::lock_guard<std::mutex> g(state_->lock);
    Node n = newNode(*state_, false);
    *n.data = data;
    // Replaces any node already at the path and takes a fresh index and fresh times.
    state_->nodes[full] = n;
}

bool MemoryFileSystem::getFile(const std::string& path, std::vector<uint8_t>* data) const
{
    std::lock_guard<std::mutex> g(state_->lock);
    auto it = state_->nodes.find(normalize(*state_, path));
    if (it == state_->nodes.end() || it->second.folder) return false;
    *data = *it->second.data;
    return true;
}

// Unlike memListDir, this walks the whole map and keeps files at any depth as names relative to
// the folder, so "/a/b/c" under "/a" gives "b/c". Folders are left out.
std::vector<std::string> MemoryFileSystem::files(const std::string& folder) const
{
    std::lock_guard<std::mutex> g(state_->lock);
    std::string full = normalize(*state_, folder.empty() ? "/" : folder);
    const std::string prefix = full == "/" ? "/" : full + "/";
    std::vector<std::string> out;
    for (const auto& [name, node] : state_->nodes)
        if (!node.folder && name.compare(0, prefix.size(), prefix) == 0) out.push_back(name.substr(prefix.size()));
    return out;  // the map keeps them sorted
}

size_t MemoryFileSystem::openHandles() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->open.size();
}

// ---- FaultInjector -------------------------------------------------------------------

const char* faultKindName(FaultKind kind)
{
    static const char* const kNames[] = {"open",  "read",   "write",       "seek",      "size",
                                         "truncate", "close", "rename", "delete", "make folder",
                                         "set times", "set attributes"};
    size_t i = static_cast<size_t>(kind);
    // The index follows the FaultKind order; Count or any other out-of-range value gives "?".
    return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "?";
}

namespace {
Platform tableFor(FaultInjector* injector)
{
    Platform p = kFaults;
    p.context = injector;
    return p;
}
}  // namespace

// inner_ is read from current() at construction, so calls go to whatever layer was in place then,
// including an outer injector. platform_ is declared after table_, so it installs a table that is
// already built.
FaultInjector::FaultInjector(FaultKind kind, uint32_t nth)
    : inner_(&current()), kind_(kind), nth_(nth), table_(tableFor(this)), platform_(&table_)
{
}

FaultInjector::~FaultInjector() = default;

// Every call of every kind is counted, and injectedLast_ is overwritten each time, so it describes
// only the latest counted call. Once fired_ is set it stays true. Example: Write with nth 2 fails
// the second write only; with nth 0 nothing ever matches, since counts start at 1.
bool FaultInjector::failNow(FaultKind kind)
{
    uint32_t n = ++counts_[static_cast<size_t>(kind)];
    injectedLast_ = kind == kind_ && n == nth_;
    fired_ = fired_ || injectedLast_;
    return injectedLast_;
}

}  // namespace torvik::plat
