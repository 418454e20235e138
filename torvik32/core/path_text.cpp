/*
 * Compares and trims path text by the system's rules. Where there are drive letters, either slash
 * is a separator and ASCII letter case is ignored; elsewhere only '/' counts and the comparison is
 * exact. Roots survive trimming, and a drive's colon ends the prefix when the last component is
 * taken.
 */
#include "core/path_text.h"

namespace torvik {

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool sameSystemChar(char a, char b)
{
    if (!kHasDrives) return a == b;
    if (isPathSeparator(a) && isPathSeparator(b)) return true;
    return lowerAscii(a) == lowerAscii(b);
}

}  // namespace

bool isPathSeparator(char c) { return c == '/' || (kPathSep == '\\' && c == '\\'); }

std::string withoutTrailingSeparators(std::string p)
{
    // The loop stops at one character and, with drives, at an 'X:' plus separator, so "C:\\"
    // shrinks to "C:\" and not to "C:".
    while (p.size() > 1 && isPathSeparator(p.back()) && !(kHasDrives && p.size() == 3 && p[1] == ':'))
        p.pop_back();
    return p;
}

std::string lastComponent(std::string_view p)
{
    size_t start = 0;
    for (size_t i = 0; i < p.size(); ++i)
        if (isPathSeparator(p[i]) || (kHasDrives && i == 1 && p[i] == ':')) start = i + 1;
    return std::string(p.substr(start));
}

bool sameTextIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool pathStartsWith(std::string_view path, std::string_view prefix)
{
    if (path.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (!sameSystemChar(path[i], prefix[i])) return false;
    return true;
}

// The sizes are checked first, so the prefix test covers every character of both paths.
bool samePathText(std::string_view a, std::string_view b) { return a.size() == b.size() && pathStartsWith(a, b); }

}  // namespace torvik
