// torvik: the engine from the command line. Shared pieces of the commands:
// how failures are told (the item, the reason in words, the system's message),
// the progress line, and the exit codes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "torvik32.h"

namespace cli {

enum Exit { kOk = 0, kItemFailed = 1, kUsage = 2 };

extern const char* const kProgram;  // "torvik"

// The reason for an engine error in words; with a system error number, the
// system's message follows ("cannot open the input file: No such file or directory").
std::string reasonOf(TvError code, int32_t systemError = 0);

// "torvik: <item>: <reason>" on stderr (the progress line is cleared first).
void fail(const std::string& item, const std::string& reason);
// A line on stdout (the progress line is cleared first).
void say(const std::string& line);
[[noreturn]] void usageError(const std::string& message);

// A progress line on stderr, only on a terminal and only for work that goes
// on longer than a second: percent, bytes done, rate.
class Progress {
public:
    explicit Progress(bool quiet);
    ~Progress() { clear(); }
    void begin(uint64_t total);
    void move(uint64_t done);
    void clear();

private:
    bool enabled_;
    bool shown_ = false;
    uint64_t total_ = 0;
    std::chrono::steady_clock::time_point start_, lastDraw_;
};

extern Progress* activeProgress;  // cleared by fail() and say() before they print

std::string humanBytes(uint64_t bytes);

// ---- commands (argv after the command word) -------------------------------
int pack(const std::vector<std::string>& args);
int list(const std::vector<std::string>& args);
int test(const std::vector<std::string>& args);
int unpack(const std::vector<std::string>& args);
int classify(const std::vector<std::string>& args);

}  // namespace cli
