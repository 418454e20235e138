#include "classify/signature_checks.h"

#include <algorithm>
#include <string_view>

#include "core/byte_order.h"
#include "core/crc.h"

namespace torvik::classify {
namespace {

const uint8_t* fieldAt(const Candidate& c, size_t i) { return c.bytes.data() + c.at + i; }
uint32_t be32(const Candidate& c, size_t i) { return getBE32(fieldAt(c, i)); }
uint16_t be16(const Candidate& c, size_t i) { return getBE16(fieldAt(c, i)); }
uint16_t le16(const Candidate& c, size_t i) { return getLE16(fieldAt(c, i)); }
uint32_t le32(const Candidate& c, size_t i) { return getLE32(fieldAt(c, i)); }

bool isLineEnd(uint8_t ch) { return ch == '\r' || ch == '\n'; }
bool isOctal(uint8_t ch) { return ch >= '0' && ch <= '7'; }
bool isDigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }

// Line scanning over the candidate's bytes; positions are relative to the candidate.
struct Lines {
    const Candidate& c;
    size_t pos;

    bool atEnd() const { return !c.has(pos + 1); }
    // Moves to the first line-end character; false when the line runs past the bytes read.
    bool skipRestOfLine()
    {
        while (!atEnd() && !isLineEnd(c[pos])) ++pos;
        return !atEnd();
    }
    void skipLineEnds()
    {
        while (!atEnd() && isLineEnd(c[pos])) ++pos;
    }
    // Every character of the line starting here passes `ok`, and the line
    // ends (a CR or LF follows) inside the bytes read.
    template <class Pred>
    bool nextLineAll(Pred ok)
    {
        while (!atEnd() && !isLineEnd(c[pos])) {
            if (!ok(c[pos])) return false;
            ++pos;
        }
        return !atEnd();
    }
};

bool torvikHeader(const Candidate& c)
{
    if (!c.has(22)) return false;
    return be32(c, 6) <= c.fileSize && be32(c, 10) == 0x71576F78u /* "qWox" */ &&
           (c[14] == 1 || c[14] == 2);
}

bool kestraneHeader(const Candidate& c)
{
    if (!c.has(18)) return false;
    uint16_t version = be16(c, 4), method = be16(c, 12);
    return be32(c, 0) == 0x43545256u /* "CTRV" */ && (version == 1 || version == 2) &&
           (method == 0 || method == 13) && be32(c, 14) == 0;
}

bool btoaChar(uint8_t ch, bool allowY) { return (ch >= '!' && ch <= 'u') || ch == 'z' || (allowY && ch == 'y'); }

// "xbtoa5 " and a line-count number of at most 256, then a line of btoa characters.
bool btoaV5(const Candidate& c)
{
    Lines l{c, 7};
    uint32_t value = 0;
    size_t digits = 0;
    while (!l.atEnd() && isDigit(c[l.pos])) {
        value = value * 10 + (c[l.pos] - '0');
        if (value > 256) return false;
        ++digits;
        ++l.pos;
    }
    if (digits == 0 || !l.skipRestOfLine()) return false;
    l.skipLineEnds();
    return l.nextLineAll([](uint8_t ch) { return btoaChar(ch, true); });
}

bool btoaBegin(const Candidate& c)
{
    Lines l{c, 0};
    if (!l.skipRestOfLine()) return false;
    l.skipLineEnds();
    return l.nextLineAll([](uint8_t ch) { return btoaChar(ch, false); });
}

bool compactProHeader(const Candidate& c)
{
    if (!c.has(8)) return false;
    if ((c[0] != 1 && c[0] != 2) || c[1] != 1) return false;
    uint64_t offset = be32(c, 4);
    return offset > 8 && c.fileSize >= 8 && offset <= c.fileSize - 8;
}

bool arjHeaderCrc(const Candidate& c)
{
    if (!c.has(4)) return false;
    size_t size = le16(c, 2);
    if (size < 1 || size > 2600 || !c.has(size + 14)) return false;
    return crc32Of(c.bytes.subspan(c.at + 4, size)) == le32(c, 4 + size);
}

// The header length at byte 0 counts the bytes from 2 on, which the sum covers;
// all of them must have been read.
bool lhaHeaderSum(const Candidate& c)
{
    if (!c.has(2)) return false;
    size_t length = c[0];
    if (length >= 128 || !c.has(length + 2)) return false;
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum += c[2 + i];
    return (sum & 0xFF) == c[1];
}

bool arcNameChar(uint8_t ch)
{
    ch &= 0x7F;
    return ch == '!' || (ch >= '#' && ch <= ')') || ch == '-' || isDigit(ch) || (ch >= 0x40 && ch <= 0x5A) ||
           (ch >= '^' && ch <= '{') || ch == '}' || ch == '~' || ch == '.';
}

bool arcHeader(const Candidate& c)
{
    if (!c.has(15) || c[1] > 9) return false;
    for (size_t i = 2; i <= 14 && c[i] != 0; ++i)
        if (!arcNameChar(c[i])) return false;
    return true;
}

bool tarChecksum(const Candidate& c)
{
    if (!c.has(512)) return false;
    size_t i = 148, end = 156;
    while (i < end && c[i] == ' ') ++i;
    uint32_t stored = 0;
    for (; i < end && c[i] != ' ' && c[i] != 0; ++i) {
        if (!isOctal(c[i])) return false;
        stored = stored * 8 + (c[i] - '0');
    }
    uint32_t sum = 0;
    for (size_t k = 0; k < 512; ++k) sum += (k >= 148 && k < 156) ? uint32_t(' ') : c[k];
    return stored == sum;
}

bool macBinaryHeader(const Candidate& c)
{
    if (!c.has(128)) return false;
    uint16_t stored = be16(c, 124);
    if (stored != 0 && macBinaryCrc(c.bytes.subspan(c.at, 124), true) == stored) return true;
    size_t nameLength = c[1];
    if (c[0] != 0 || nameLength < 1 || nameLength > 31) return false;
    for (size_t i = 0; i < nameLength; ++i)
        if (c[2 + i] < 32 || c[2 + i] == ':') return false;
    auto zeroOr129 = [](uint8_t b) { return b == 0 || b == 129; };
    return zeroOr129(c[122]) && zeroOr129(c[123]) && c.fileSize > 128;
}

bool segmentHeader(const Candidate& c)
{
    if (!c.has(100)) return false;
    return crc16Of(c.bytes.subspan(c.at, 94)) == be16(c, 94) && be32(c, 82) != 0;
}

bool uuencodeLines(const Candidate& c)
{
    Lines l{c, 6};  // behind "begin "
    size_t digits = 0;
    while (!l.atEnd() && isOctal(c[l.pos])) ++digits, ++l.pos;
    if (digits < 1 || digits > 6 || !l.skipRestOfLine()) return false;
    l.skipLineEnds();
    return l.nextLineAll([](uint8_t ch) { return ch >= ' ' && ch <= '`'; });
}

bool binHexChar(uint8_t ch)
{
    static constexpr std::string_view kAlphabet =
        "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    static_assert(kAlphabet.size() == 64);
    return ch == ':' || kAlphabet.find(char(ch)) != std::string_view::npos;
}

// From the colon on, at most 65 characters are counted up to the line's end.
bool binHexLine(const Candidate& c)
{
    size_t count = 0;
    while (c.has(count + 1) && count < 65 && !isLineEnd(c[count])) {
        if (!binHexChar(c[count])) return false;
        ++count;
    }
    if (!c.has(count + 1)) return false;  // the line runs past the bytes read
    return count == 64 || (count > 24 && c[count - 1] == ':');
}

}  // namespace

bool runCheck(Check check, const Candidate& c)
{
    switch (check) {
    case Check::None: return true;
    case Check::LhaHeaderSum: return lhaHeaderSum(c);
    case Check::TorvikHeader: return torvikHeader(c);
    case Check::KestraneHeader: return kestraneHeader(c);
    case Check::BtoaV5Lines: return btoaV5(c);
    case Check::BtoaBeginLines: return btoaBegin(c);
    case Check::CompactProHeader: return compactProHeader(c);
    case Check::ArjHeaderCrc: return arjHeaderCrc(c);
    case Check::ArcHeader: return arcHeader(c);
    case Check::TarChecksum: return tarChecksum(c);
    case Check::MacBinaryHeader: return macBinaryHeader(c);
    case Check::SegmentHeader: return segmentHeader(c);
    case Check::UuencodeLines: return uuencodeLines(c);
    case Check::BinHexLine: return binHexLine(c);
    }
    return false;
}

}  // namespace torvik::classify
