#include "classify/classifier.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "classify/signature_checks.h"
#include "file/engine_file.h"
#include "torvik32.h"

namespace torvik {
namespace {

using classify::Candidate;
using classify::Check;

struct SignatureRecord {
    std::string_view signature;  // length 0 compares nothing
    uint16_t offset;             // where the signature lies from the candidate start
    bool floats;                 // may be searched at any position of the span
    bool exact;                  // false: a match ignoring letter case is accepted too
    int32_t format;
    Check check;
};

using namespace std::string_view_literals;

// Tried in this order; the first record that matches and whose check accepts wins.
constexpr SignatureRecord kSignatures[] = {
    {"Rar!\x1A\x07\x00"sv, 0, true, true, formatRar, Check::None},
    {"-l"sv, 2, true, true, formatLha, Check::LhaHeaderSum},
    {"TRV!"sv, 0, true, true, formatTorvik, Check::TorvikHeader},
    {"CTRV"sv, 0, true, true, formatKestrane, Check::KestraneHeader},
    {"xbtoa Begin"sv, 0, true, true, formatBtoa, Check::BtoaBeginLines},
    {"xbtoa5 "sv, 0, true, true, formatBtoa, Check::BtoaV5Lines},
    {"mime-version: "sv, 0, true, false, formatMime, Check::None},
    {"content-type: "sv, 0, true, false, formatMime, Check::None},
    {"PK\x03\x04"sv, 0, true, true, formatZip, Check::None},
    {""sv, 0, false, true, formatCompactPro, Check::CompactProHeader},
    {"\x60\xEA"sv, 0, true, true, formatArj, Check::ArjHeaderCrc},
    {"\x1F\x1E"sv, 0, false, true, formatUnixPack, Check::None},
    {"\x1F\x8B"sv, 0, false, true, formatGzip, Check::None},
    {"\x1F\x9D"sv, 0, false, true, formatUnixCompress, Check::None},
    {"\x1F\x9E"sv, 0, false, true, formatFreeze, Check::None},
    {"\x1F\x9F"sv, 0, false, true, formatFreeze, Check::None},
    {"\x1F\xA0"sv, 0, false, true, formatScoCompress, Check::None},
    {"\xFF\x1F"sv, 0, false, true, formatUnixCompact, Check::None},
    {"HA"sv, 0, false, true, formatHa, Check::None},
    {"\x1A"sv, 0, false, true, formatArc, Check::ArcHeader},
    {""sv, 0, false, true, formatUnixTar, Check::TarChecksum},
    {""sv, 0, false, true, formatMacBinary, Check::MacBinaryHeader},
    {"\x00\x01"sv, 2, false, true, formatTorvikSegment, Check::SegmentHeader},
    {""sv, 0, false, true, formatTorvikSegmentN, Check::SegmentHeader},
    {"begin "sv, 0, true, true, formatUuencode, Check::UuencodeLines},
    {":"sv, 0, true, true, formatBinHex, Check::BinHexLine},
};
static_assert(std::size(kSignatures) == 26);

constexpr size_t kMacBinaryHeaderSize = 128;

uint8_t lower(uint8_t ch) { return (ch >= 'A' && ch <= 'Z') ? uint8_t(ch + 32) : ch; }

bool signatureMatches(const SignatureRecord& rec, std::span<const uint8_t> bytes, size_t at)
{
    const size_t length = rec.signature.size();
    if (length == 0) return true;
    const size_t from = at + rec.offset;
    if (from > bytes.size() || bytes.size() - from < length) return false;
    const uint8_t* p = bytes.data() + from;
    const auto* s = reinterpret_cast<const uint8_t*>(rec.signature.data());
    if (std::equal(s, s + length, p)) return true;
    if (rec.exact) return false;
    return std::equal(s, s + length, p, [](uint8_t a, uint8_t b) { return lower(a) == lower(b); });
}

bool recordAccepts(const SignatureRecord& rec, std::span<const uint8_t> bytes, size_t at, uint64_t fileSize)
{
    return signatureMatches(rec, bytes, at) && classify::runCheck(rec.check, Candidate{bytes, at, fileSize});
}

struct Hit {
    const SignatureRecord* record = nullptr;
    size_t at = 0;  // relative to the first byte read
};

// Every record at one candidate position, in table order.
Hit tryAllAt(std::span<const uint8_t> bytes, size_t at, uint64_t fileSize)
{
    for (const auto& rec : kSignatures)
        if (recordAccepts(rec, bytes, at, fileSize)) return {&rec, at};
    return {};
}

// The floating records, each searched over the whole span before the next.
// Candidates are found by the signature's first byte first.
Hit searchFloating(std::span<const uint8_t> bytes, uint64_t fileSize)
{
    for (const auto& rec : kSignatures) {
        if (!rec.floats) continue;
        const size_t length = rec.signature.size();
        if (bytes.size() <= length) continue;
        // candidates 1 .. (bytes read - signature length) - 1; beyond `end`
        // the signature (at its offset) would not fit anyway
        const size_t limit = bytes.size() - length;
        if (rec.offset >= bytes.size()) continue;
        const size_t end = std::min(limit, bytes.size() - rec.offset);
        const uint8_t lead = uint8_t(rec.signature[0]);
        const uint8_t* base = bytes.data() + rec.offset;  // byte at + offset is base[at]
        for (size_t at = 1; at < end; ++at) {
            if (rec.exact) {
                const void* p = std::memchr(base + at, lead, end - at);
                if (!p) break;
                at = size_t(static_cast<const uint8_t*>(p) - base);
            } else if (lower(base[at]) != lower(lead)) {
                continue;
            }
            if (recordAccepts(rec, bytes, at, fileSize)) return {&rec, at};
        }
    }
    return {};
}

Hit search(std::span<const uint8_t> bytes, uint64_t fileSize)
{
    Hit hit = tryAllAt(bytes, 0, fileSize);
    if (!hit.record && bytes.size() >= kMacBinaryHeaderSize) hit = tryAllAt(bytes, kMacBinaryHeaderSize, fileSize);
    if (!hit.record) hit = searchFloating(bytes, fileSize);
    if (hit.record && hit.at > 0) {
        // The skipped bytes may hold a format of their own; the earliest one wins.
        // (Each nested search finds a record later in the table than the one
        // outside it, so the nesting is shallow.)
        Hit earlier = search(bytes.first(hit.at), fileSize);
        if (earlier.record) return earlier;
    }
    return hit;
}

bool firesArchiveInfo(int32_t format)
{
    return format == formatTorvik || format == formatArj || format == formatMacBinary ||
           format == formatTorvikSegment || format == formatTorvikSegmentN;
}

}  // namespace

ClassifyResult classifyBytes(std::span<const uint8_t> bytes, uint64_t start, uint64_t fileSize)
{
    ClassifyResult result;
    result.position = start;
    if (bytes.empty()) {
        result.format = formatEmpty;
        return result;
    }
    const Hit hit = search(bytes, fileSize);
    if (!hit.record) {
        result.format = formatUnknown;
        return result;
    }
    result.format = hit.record->format;
    result.position = start + hit.at;
    result.fireArchiveInfo = firesArchiveInfo(result.format);
    // The checks of these formats needed their whole header, so it was read.
    const auto header = bytes.subspan(hit.at);
    if (result.format == formatTorvik) {
        result.torvikHeader = TorvikArchiveHeader::parse(header.data());
    } else if (result.format == formatTorvikSegment || result.format == formatTorvikSegmentN) {
        std::array<uint8_t, kSegmentHeaderSize> raw;
        std::copy_n(header.begin(), kSegmentHeaderSize, raw.begin());
        result.segmentHeader = raw;
    }
    return result;
}

ClassifyResult classifyFile(EngineFile& file, uint64_t start, uint32_t span)
{
    ClassifyResult result;
    result.position = start;
    uint64_t fileSize = 0;
    if (int32_t r = file.size(&fileSize)) {
        result.error = engineErrorFromFile(r);
        return result;
    }
    // An empty file read from its start is Empty (below); any other start at or
    // beyond the end is EOF.
    if (start > fileSize || (start == fileSize && fileSize > 0)) {
        result.format = formatEOF;
        return result;
    }
    if (int32_t r = file.setPosition(start)) {
        result.error = engineErrorFromFile(r);
        return result;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(span, fileSize - start)));
    } catch (const std::bad_alloc&) {
        result.error = engineErrorNoMemory;
        return result;
    }
    // A short read is no failure: the file may have shrunk meanwhile.
    size_t filled = 0;
    while (filled < bytes.size()) {
        uint32_t got = 0;
        int32_t r = file.read(bytes.data() + filled, static_cast<uint32_t>(bytes.size() - filled), &got);
        if (r != kFileOk && r != kFileEof) {
            result.error = engineErrorReadError;
            return result;
        }
        filled += got;
        if (r == kFileEof || got == 0) break;
    }
    bytes.resize(filled);
    result = classifyBytes(bytes, start, fileSize);
    if (int32_t r = file.setPosition(result.position)) result.error = engineErrorFromFile(r);
    return result;
}

}  // namespace torvik
