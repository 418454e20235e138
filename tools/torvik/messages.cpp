/*
 * Holds the output shared by the torvik commands. It turns engine error codes into words, prints
 * failures and ordinary lines, handles the usage-error exit, writes byte counts for people, and
 * draws the progress line. fail and say first clear whatever line activeProgress points at, so a
 * message never lands inside a half-drawn progress line. Progress keeps a start time and a
 * last-draw time. It draws only after a second has passed since begin, at most every 100 ms, and
 * remembers whether a line is on screen so that clear erases only when one is.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli.h"

namespace cli {

const char* const kProgram = "torvik";
Progress* activeProgress = nullptr;

namespace {

// Words for the codes whose engine text is only their identifier.
const char* wordsFor(TvError code)
{
    // Codes not listed here fall to the default, and reasonOf then uses the engine's own long text
    // for them.
    switch (code) {
    case engineErrorAborted: return "stopped";
    case engineErrorNoMemory: return "out of memory";
    case engineErrorInputScan: return "cannot read the source";
    case engineErrorInputOpen: return "cannot open the input";
    case engineErrorSeekError: return "cannot move within the file";
    case engineErrorReadError: return "read error";
    case engineErrorEOF: return "unexpected end of file";
    case engineErrorOutputOpen: return "cannot create the output file";
    case engineErrorWriteError: return "write error";
    case engineErrorCloseError: return "cannot close the file";
    case engineErrorDelete: return "cannot delete the file";
    case engineErrorGetDirError: return "cannot read the current folder";
    case engineErrorSetDirError: return "cannot change to the folder";
    case engineErrorSetInfo: return "cannot set the file's information";
    case engineErrorGetInfo: return "cannot read the file's information";
    case engineErrorFolderCreate: return "cannot create the folder";
    case engineErrorDestFolderCreate: return "cannot create the destination folder";
    case engineErrorDosReserved: return "the name is a reserved device name";
    case engineErrorInvalidFormat: return "not an archive this program reads, or a damaged one";
    case engineErrorInvalidFilename: return "the name is not usable (empty, or it leads outside the destination)";
    case engineErrorInvalidData: return "damaged data (the check sum does not match)";
    case engineErrorSegmented: return "the archive spans several disks";
    case engineErrorEncrypted: return "the item is encrypted";
    case engineErrorCollision: return "no free numbered name is left";
    case engineErrorNumberOfFiles: return "nothing to store";
    case engineErrorIsAFolder: return "a folder is in the way";
    case engineErrorPathnameTooLong: return "the path name is too long";
    case engineErrorSegmentOutOfSequence: return "archive segment out of sequence";
    case engineErrorInvalidSegmentSize: return "invalid archive segment size";
    case engineErrorIncorrectPassword: return "incorrect password";
    default: return nullptr;
    }
}

}  // namespace

std::string reasonOf(TvError code, int32_t systemError)
{
    const char* words = wordsFor(code);
    // The wording from wordsFor takes precedence; otherwise the engine's long error string is
    // used.
    std::string reason = words ? words : getEngineErrorStringLong(code);
    // Only a positive system error adds anything. For example, reasonOf(engineErrorInputOpen, 2)
    // gives "cannot open the input: " followed by strerror(2).
    if (systemError > 0) reason += std::string(": ") + std::strerror(systemError);
    return reason;
}

void fail(const std::string& item, const std::string& reason)
{
    if (activeProgress) activeProgress->clear();
    // stdout is flushed first, so lines already printed appear before the error when both streams
    // share a terminal.
    std::fflush(stdout);
    // An empty item drops the middle field, giving "torvik: <reason>".
    if (item.empty())
        std::fprintf(stderr, "%s: %s\n", kProgram, reason.c_str());
    else
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, item.c_str(), reason.c_str());
}

void say(const std::string& line)
{
    if (activeProgress) activeProgress->clear();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void usageError(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(), kProgram);
    std::exit(kUsage);
}

std::string humanBytes(uint64_t bytes)
{
    const char* units[] = {"B", "KiB", "MiB", "GiB"};
    double v = double(bytes);
    int u = 0;
    // Divides by 1024 at most three times, so GiB is the largest unit. 900 prints as "900 B", 1536
    // as "1.5 KiB", and 5000 GiB stays in GiB.
    while (v >= 1024 && u < 3) {
        v /= 1024;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", v, units[u]);
    return buf;
}

// ---- Progress ------------------------------------------------------------------

Progress::Progress(bool quiet) : enabled_(!quiet && ::isatty(STDERR_FILENO))
{
    // Both times are set at construction. begin later resets the start, so the one-second delay
    // counts from the real start of the work.
    start_ = lastDraw_ = std::chrono::steady_clock::now();
}

void Progress::begin(uint64_t total)
{
    total_ = total;
    start_ = std::chrono::steady_clock::now();
}

void Progress::move(uint64_t done)
{
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    double elapsed = std::chrono::duration<double>(now - start_).count();
    // Nothing is drawn in the first second after begin, nor within 100 ms of the previous draw.
    if (elapsed < 1.0 || now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    // A total of 0 shows 0%. A done value above the total is capped at 100 when printed.
    int percent = total_ ? int(done * 100 / total_) : 0;
    // The rate is the average number of bytes per second since begin, not the recent speed.
    std::string rate = humanBytes(uint64_t(double(done) / elapsed)) + "/s";
    // \r returns to the start of the line, and \033[K erases whatever remains of a longer earlier
    // line.
    std::fprintf(stderr, "\r%3d%%  %s of %s  %s\033[K", percent > 100 ? 100 : percent, humanBytes(done).c_str(),
                 humanBytes(total_).c_str(), rate.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void Progress::clear()
{
    // shown_ is set only by a draw, so clear writes nothing when no line is on screen, for example
    // when stderr is not a terminal.
    if (!shown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace cli
