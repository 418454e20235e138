#include "file_selection.h"

#include <cstring>

namespace cms {

namespace {

// The NUL-ended string at offset, or false when no NUL follows within size.
bool nextString(const char* buffer, size_t size, size_t& offset, std::string& out)
{
    if (offset >= size)
        return false;
    const void* end = std::memchr(buffer + offset, '\0', size - offset);
    if (!end)
        return false;
    size_t length = static_cast<const char*>(end) - (buffer + offset);
    out.assign(buffer + offset, length);
    offset += length + 1;
    return true;
}

}  // namespace

bool readSelection(const char* buffer, size_t size, std::vector<std::string>& paths)
{
    paths.clear();
    size_t offset = 0;
    std::string first;
    if (!nextString(buffer, size, offset, first) || first.empty())
        return false;
    std::string name;
    if (!nextString(buffer, size, offset, name))
        return false;
    if (name.empty()) {
        paths.push_back(first);
        return true;
    }
    // a folder, then names until the empty string that ends the list
    std::string folder = first;
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    do {
        paths.push_back(folder + name);
        if (!nextString(buffer, size, offset, name)) {
            paths.clear();
            return false;
        }
    } while (!name.empty());
    return true;
}

}  // namespace cms
