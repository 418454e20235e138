// Steps that every format writer shares: walking the sources, the scan that
// counts files and bytes for progress, settling the archive's name, and the
// notifications around the writing. A format writer runs them in this order:
//
//   scanSources -> settleArchiveName -> announceCreate -> (write) -> announceEnd
//
// Each returns an engine error code (0 to go on) unless it says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/archive_writer.h"

namespace torvik {

// ---- Walking the sources -------------------------------------------------

// One item met while walking a source.
struct SourceItem {
    std::string path;  // where to read it; the source path itself at depth 0
    std::string name;  // its stored name, '/' separated, a folder's ending in '/';
                       // empty for a source that is the current folder or a root
    bool isFolder = false;
    int depth = 0;  // 0 for the source itself
};

class SourceVisitor {
public:
    virtual ~SourceVisitor() = default;
    virtual int32_t file(const SourceItem& item) = 0;
    virtual int32_t enterFolder(const SourceItem& item) { return noEngineError; }
    virtual int32_t leaveFolder(const SourceItem& item) { return noEngineError; }
    // A folder whose listing cannot be read (or that lies too deep): its
    // contents are passed over when this answers 0.
    virtual int32_t listingFailed(const SourceItem& item) { return engineErrorInputOpen; }
};

// Deepest folder level a walk enters; a folder link that loops back ends there.
inline constexpr int kMaxWalkDepth = 64;

// Walks one source: an empty path or a folder gives enterFolder, its entries in
// listing order (subfolders depth first), leaveFolder; anything else one file().
// The current directory is never changed, so walks on several threads do not
// disturb each other. The first non-zero result ends the walk and is returned.
int32_t walkSource(const std::string& source, SourceVisitor& visitor);

// The stored name of a source (before any folder slash): the part after its last
// separator; empty for ".", an empty path or a root, whose contents are stored
// without a prefix; ".." and the like are resolved to the folder's real name.
std::string sourceRootName(const std::string& source);

// ---- Scan ------------------------------------------------------------------

struct ScanRules {
    // Copy each top-level path into the writer's file name field before walking it.
    bool nameTopLevel = false;
    // A file that cannot be opened: false ends the scan with engineErrorInputOpen;
    // true reports it (reportLeftOut, engineErrorInputScan): true from the Error
    // callback leaves the file out uncounted, false ends with engineErrorInputScan.
    bool askOnOpenFailure = false;
    // A size that cannot be read: true ends with engineErrorGetInfo; false counts 0.
    bool reportSizeFailure = true;
    // The largest file the format can hold; a larger one ends with tooBigError.
    uint64_t maxFileSize = UINT64_MAX;
    int32_t tooBigError = engineErrorInputScan;
};

struct ScanTotals {
    int64_t files = 0;
    uint64_t bytes = 0;
    // Sources the scan reported and left out, and the code they were reported
    // with: the writing passes them over without a second report, and the run
    // ends with that code even when the archive is written.
    std::vector<std::string> leftOut;
    int32_t leftOutError = noEngineError;
    bool wasLeftOut(const std::string& path) const;
};

// For each file: file name field = its path, FileScan (false ends with
// engineErrorAborted), then its size is taken from the path the field holds
// after the callback, which may have put another path there.
int32_t scanSources(ArchiveWriter& writer, const char* const* paths, const ScanRules& rules, ScanTotals* totals);

// A source that cannot be read: the file name field takes its path, the
// extended error the system's error number, and the Error callback gets code.
// True: the run goes on without it (and still ends with an error).
bool reportLeftOut(ArchiveWriter& writer, const std::string& path, int32_t code, int systemError);

// ---- Archive name ------------------------------------------------------------

// An empty archive name becomes the first source's full path without trailing
// separators and dots, plus extension (".zip", ".trv"); the name is made a full
// path; with on-conflict 1 an existing name becomes base_N.ext (N = 1..999,
// ArchiveChangedName fires); the holding folder is created. The result is left
// in the writer's archive name. Errors: engineErrorPathnameTooLong,
// engineErrorOutputOpen (all numbered names taken), engineErrorFolderCreate.
int32_t settleArchiveName(ArchiveWriter& writer, const char* firstSource, const char* extension);

// The name an archive is written under until it is complete: beside it, in
// the same folder, so that the final rename never copies. Empty when no free
// name is left. A run that is cut short never leaves a damaged archive under
// the archive's own name.
std::string partialArchiveName(const std::string& archive);

// ---- Notifications ------------------------------------------------------------

// ArchiveCreateBegin, ProgressSizeBegin, ProgressFilesBegin, ProgressFilesDone(0);
// a false answer from the first or the last gives engineErrorAborted.
int32_t announceCreate(ArchiveWriter& writer, const ScanTotals& totals);
// ProgressSizeEnd, ProgressFilesEnd, ArchiveCreateEnd.
void announceEnd(ArchiveWriter& writer);

}  // namespace torvik
