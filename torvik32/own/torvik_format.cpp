#include "own/torvik_format.h"

#include <algorithm>
#include <cstring>

#include "core/crc.h"

namespace torvik {

TorvikHeaderBytes TorvikArchiveHeader::toBytes() const
{
    TorvikHeaderBytes b{};
    std::memcpy(b.data(), "TRV!", 4);
    putBE16(&b[4], entryCount);
    putBE32(&b[6], archiveLength);
    std::memcpy(&b[10], "qWox", 4);
    b[14] = version;
    putBE32(&b[16], firstEntry);
    return b;
}

TorvikArchiveHeader TorvikArchiveHeader::parse(const uint8_t* b)
{
    TorvikArchiveHeader h;
    h.magicOk = std::memcmp(b, "TRV!", 4) == 0 && std::memcmp(b + 10, "qWox", 4) == 0;
    h.entryCount = getBE16(b + 4);
    h.archiveLength = getBE32(b + 6);
    h.version = b[14];
    h.firstEntry = getBE32(b + 16);
    return h;
}

TorvikRecordBytes TorvikRecord::toBytes()
{
    TorvikRecordBytes b{};
    b[0] = resourceMethod;
    b[1] = dataMethod;
    size_t n = std::min(name.size(), kTorvikMaxName);
    b[2] = static_cast<uint8_t>(n);
    std::memcpy(&b[3], name.data(), n);
    nameCrc = crc16Of({&b[2], 32});
    putBE16(&b[34], nameCrc);
    putBE16(&b[36], attributes);
    putBE16(&b[48], itemCount);
    putBE32(&b[50], prev);
    putBE32(&b[54], next);
    putBE32(&b[58], parent);
    putBE32(&b[62], firstItem);
    putBE32(&b[66], fileType);
    putBE32(&b[70], creator);
    putBE16(&b[74], finderFlags);
    putBE32(&b[76], created);
    putBE32(&b[80], modified);
    putBE32(&b[84], resourceLength);
    putBE32(&b[88], dataLength);
    putBE32(&b[92], resourceCompressed);
    putBE32(&b[96], dataCompressed);
    putBE16(&b[100], resourceCrc);
    putBE16(&b[102], dataCrc);
    headerCrc = crc16Of({b.data(), 110});
    putBE16(&b[110], headerCrc);
    return b;
}

TorvikRecord TorvikRecord::parse(const uint8_t* b)
{
    TorvikRecord r;
    r.resourceMethod = b[0];
    r.dataMethod = b[1];
    size_t n = std::min<size_t>(b[2], kTorvikMaxName);
    r.name.assign(reinterpret_cast<const char*>(b + 3), n);
    r.nameCrc = getBE16(b + 34);
    r.attributes = getBE16(b + 36);
    r.itemCount = getBE16(b + 48);
    r.prev = getBE32(b + 50);
    r.next = getBE32(b + 54);
    r.parent = getBE32(b + 58);
    r.firstItem = getBE32(b + 62);
    r.fileType = getBE32(b + 66);
    r.creator = getBE32(b + 70);
    r.finderFlags = getBE16(b + 74);
    r.created = getBE32(b + 76);
    r.modified = getBE32(b + 80);
    r.resourceLength = getBE32(b + 84);
    r.dataLength = getBE32(b + 88);
    r.resourceCompressed = getBE32(b + 92);
    r.dataCompressed = getBE32(b + 96);
    r.resourceCrc = getBE16(b + 100);
    r.dataCrc = getBE16(b + 102);
    r.headerCrc = getBE16(b + 110);
    return r;
}

}  // namespace torvik
