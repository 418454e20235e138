// Reading a multiple-selection name buffer: whole lists give full paths; a list
// that the buffer cut off is refused as a whole, never used in part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_selection.h"

namespace {

struct Case {
    const char* what;
    std::string buffer;  // exactly the bytes of the name buffer
    bool whole;
    std::vector<std::string> paths;
};

std::string bytes(const char* text, size_t n) { return std::string(text, n); }

}  // namespace

TEST(PluginSelection, WholeListsAndCutLists)
{
    const Case cases[] = {
        {"one file", bytes("C:\\docs\\a.txt\0\0\0\0", 17), true, {"C:\\docs\\a.txt"}},
        {"folder and names", bytes("C:\\docs\0a.txt\0b.txt\0\0", 21), true, {"C:\\docs\\a.txt", "C:\\docs\\b.txt"}},
        {"drive root and names", bytes("C:\\\0a\0b\0\0", 9), true, {"C:\\a", "C:\\b"}},
        {"list filling the buffer exactly", bytes("C:\\d\0a\0b\0\0", 10), true, {"C:\\d\\a", "C:\\d\\b"}},
        {"last name cut off", bytes("C:\\docs\0a.txt\0b.t", 17), false, {}},
        {"list end missing", bytes("C:\\docs\0a.txt\0b.txt\0", 20), false, {}},
        {"single path without its end", bytes("C:\\docs\\a.txt", 13), false, {}},
        {"empty buffer", bytes("\0\0\0\0", 4), false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths{"left over"};
        EXPECT_EQ(cms::readSelection(c.buffer.data(), c.buffer.size(), paths), c.whole) << c.what;
        EXPECT_EQ(paths, c.paths) << c.what;
    }
}
