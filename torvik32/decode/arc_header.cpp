#include "decode/arc_header.h"

#include "core/byte_order.h"

namespace torvik {


void parseArcFields(int method, const uint8_t* fields, ArcEntryHeader* out)
{
    out->method = method;
    size_t n = 0;
    while (n < kArcNameField && fields[n] != 0) ++n;
    out->name.assign(reinterpret_cast<const char*>(fields), n);
    const uint8_t* p = fields + kArcNameField;
    out->compressedSize = getLE32(p);
    out->date = getLE16(p + 4);
    out->time = getLE16(p + 6);
    out->crc = getLE16(p + 8);
    out->uncompressedSize = method == 1 ? out->compressedSize : getLE32(p + 10);
}

}  // namespace torvik
