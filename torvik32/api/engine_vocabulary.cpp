// The exported error, format and version functions.
#include <array>
#include <cstdio>

#include "core/errors.h"
#include "torvik32.h"

namespace {

constexpr int32_t kMajor = 1, kMinor = 1, kBuild = 179, kBuildType = 4, kDebugLevel = 0;
constexpr int32_t kYear = 1997, kMonth = 8, kDay = 19, kHour = 19, kMinute = 52;
constexpr const char* kBuildSuffix = "";

// The layout keeps the historical format, whose '0' flags are redundant next to a precision.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
std::array<char, 32> versionText()  // room for the widest text, with a one-letter suffix
{
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%1.1ld.%02.2ld.%04.4ld.%02.2ld%s %04.4ld/%02.2ld/%02.2ld %02ld:%02ld", long(kMajor),
                  long(kMinor), long(kBuild), long(kBuildType), kBuildSuffix, long(kYear), long(kMonth), long(kDay),
                  long(kHour), long(kMinute));
    return text;
}
#pragma GCC diagnostic pop

}  // namespace

extern "C" {

const char* getEngineErrorString(TvError code) { return torvik::errorShortText(code); }
const char* getEngineErrorStringLong(TvError code) { return torvik::errorLongText(code); }
const char* getEngineFormatString(TvFormat code) { return torvik::formatShortText(code); }
const char* getEngineFormatStringLong(TvFormat code) { return torvik::formatLongText(code); }

int32_t getEngineMajorVersion(void) { return kMajor; }
int32_t getEngineMinorVersion(void) { return kMinor; }
int32_t getEngineBuildNumber(void) { return kBuild; }
int32_t getEngineBuildType(void) { return kBuildType; }
int32_t getEngineDebugLevel(void) { return kDebugLevel; }
int32_t getEngineReleaseYear(void) { return kYear; }
int32_t getEngineReleaseMonth(void) { return kMonth; }
int32_t getEngineReleaseDay(void) { return kDay; }
int32_t getEngineReleaseHour(void) { return kHour; }
int32_t getEngineReleaseMinute(void) { return kMinute; }

// Built once, on the first call (a thread-safe initialisation); never written again.
const char* getEngineVersionString(void)
{
    static const std::array<char, 32> text = versionText();
    return text.data();
}

}  // extern "C"
