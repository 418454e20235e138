/*
 * Turns stored Zip names into UTF-8. A set flag bit wins first. Next comes a Unicode path extra
 * field whose CRC-32 matches the stored bytes. Then the raw bytes are used when the host is not an
 * OEM code page system and they are valid UTF-8, and code page 437 is used otherwise. The same
 * UTF-8 check decides whether the writer sets bit 11.
 */
#include "zip/zip_names.h"

#include "api/crc_engine.h"

namespace torvik {

namespace {

// Code points of the bytes 128..255 in code page 437.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The field's data hold a version byte, a 4-byte CRC-32 of the stored name and then the UTF-8
// name, so a usable field has at least 5 bytes.
constexpr uint16_t kUnicodePathField = 0x7075;  // Info-ZIP: version 1, CRC-32 of the stored name, UTF-8 name

// Host systems whose archivers store names in the OEM code page.
bool usesOemCodePage(uint8_t host)
{
    return host == 0 || host == 6 || host == 11 || host == 14;  // MS-DOS/FAT, OS/2 HPFS, NTFS, VFAT
}

// Writes one to three bytes, so cp must be below 0x10000. Example: 0xE9 gives 0xC3 0xA9.
void appendUtf8(uint32_t cp, std::string* out)
{
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | cp >> 6));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xE0 | cp >> 12));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The UTF-8 name of an Info-ZIP Unicode path field that still matches the stored name.
bool unicodePathOf(std::string_view stored, std::string_view extra, std::string* name)
{
    const auto* p = reinterpret_cast<const uint8_t*>(extra.data());
    size_t left = extra.size();
    // Each record is a 2-byte id, a 2-byte size and size bytes of data. A size that runs past the
    // end of the extra field ends the walk with no name.
    while (left >= 4) {
        uint16_t id = le16(p), size = le16(p + 2);
        if (size > left - 4) return false;
        // Only the first version-1 path field counts: a CRC mismatch or invalid UTF-8 returns
        // false rather than trying a later field. Example: size 9 leaves a 4-byte name at p + 9.
        if (id == kUnicodePathField && size >= 5 && p[4] == 1) {
            CrcEngine crc = CrcEngine::crc32();
            crc.update(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
            std::string_view utf8(reinterpret_cast<const char*>(p + 9), size - 5u);
            if (crc.value() != le32(p + 5) || !isValidUtf8(utf8)) return false;
            name->assign(utf8);
            return true;
        }
        p += 4 + size;
        left -= 4 + size;
    }
    return false;
}

}  // namespace

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        uint8_t c = uint8_t(text[i]);
        size_t more;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 and above would
        // exceed U+10FFFF, so they fall through to the refusal.
        if (c >= 0xC2 && c <= 0xDF) { more = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { more = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { more = 3; cp = c & 0x07; }
        else return false;
        // Every continuation byte must lie inside text; a sequence cut off by the end makes the
        // whole text invalid.
        if (i + more >= text.size()) return false;
        for (size_t k = 1; k <= more; ++k) {
            uint8_t d = uint8_t(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        // no overlong forms, no surrogates, nothing beyond U+10FFFF
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

std::string cp437ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        uint8_t c = uint8_t(ch);
        // Bytes below 0x80 map to themselves; each high byte is looked up in the table by its
        // offset from 0x80.
        appendUtf8(c < 0x80 ? c : kCp437High[c - 0x80], &out);
    }
    return out;
}

std::string zipNameFromArchive(std::string_view stored, uint16_t flags, uint8_t host, std::string_view extra)
{
    // A set bit 11 is taken at its word, with no check that the bytes are valid UTF-8.
    if (flags & kZipFlagUtf8) return std::string(stored);
    std::string name;
    if (unicodePathOf(stored, extra, &name)) return name;
    if (!usesOemCodePage(host) && isValidUtf8(stored)) return std::string(stored);
    return cp437ToUtf8(stored);
}

// A pure ASCII name gets no flag. At the first byte from 0x80 up, the whole name is checked, so a
// name that is not valid UTF-8 is left unflagged too.
bool zipNameWantsUtf8Flag(std::string_view name)
{
    for (char c : name)
        if (uint8_t(c) >= 0x80) return isValidUtf8(name);
    return false;
}

}  // namespace torvik
