// Zip entry names and the engine's names. The engine keeps names as UTF-8
// (natively the file system's bytes, on Windows turned into wide names by the
// file layer). A Zip name is UTF-8 when general-purpose bit 11 is set or an
// Info-ZIP Unicode path field vouches for it; otherwise it is in the IBM PC
// code page 437 when the archive was made on MS-DOS, OS/2 or Windows, and raw
// bytes elsewhere (Unix archivers store the names as the system gave them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvik {

inline constexpr uint16_t kZipFlagUtf8 = 0x0800;  // bit 11: name and comment are UTF-8

bool isValidUtf8(std::string_view text);

// Code page 437 bytes as UTF-8 (ASCII stays as it is).
std::string cp437ToUtf8(std::string_view text);

// The name a Zip entry stands for: stored bytes, flags, the high byte of
// "version made by" (the host system) and the central extra field.
std::string zipNameFromArchive(std::string_view stored, uint16_t flags, uint8_t host, std::string_view extra);

// Whether the writer marks a name with bit 11: UTF-8 beyond plain ASCII.
bool zipNameWantsUtf8Flag(std::string_view name);

}  // namespace torvik
