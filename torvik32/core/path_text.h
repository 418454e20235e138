// Paths as text: separators, roots, last components and comparisons, the
// same on both systems except where the Windows build has drive letters,
// backslashes and letter case that does not count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvik {

#if defined(_WIN32)
inline constexpr char kPathSep = '\\';
inline constexpr bool kHasDrives = true;
#else
inline constexpr char kPathSep = '/';
inline constexpr bool kHasDrives = false;
#endif

// Longest path or text the engine interface takes.
inline constexpr size_t kMaxPath = 260;

// '/' everywhere; '\' too where it is the system's separator.
bool isPathSeparator(char c);

// Trailing separators removed, a root ("/", "\" or "X:\") kept whole.
std::string withoutTrailingSeparators(std::string path);

// The part after the last separator (or after a drive's colon).
std::string lastComponent(std::string_view path);

// Equal ignoring ASCII letter case.
bool sameTextIgnoringCase(std::string_view a, std::string_view b);

// Two paths name the same text as the system compares names: ignoring letter
// case (and either separator) where there are drive letters, exactly elsewhere.
bool samePathText(std::string_view a, std::string_view b);
// The same comparison for the first prefix.size() characters of path.
bool pathStartsWith(std::string_view path, std::string_view prefix);

}  // namespace torvik
