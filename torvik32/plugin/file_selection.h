// Reading the selection that a multiple-selection file dialog leaves in its
// name buffer: one full path, or a folder followed by file names, each ended by
// a NUL and the whole list by a second NUL.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cms {

// The selected full paths, in the dialog's order. False when the buffer does
// not end the list within its size: the selection did not fit and must not be
// used in part.
bool readSelection(const char* buffer, size_t size, std::vector<std::string>& paths);

}  // namespace cms
