// Serialising the Zip records and packing MS-DOS times.
#include "zip/zip_writer_records.h"

namespace torvik {

namespace {

void put16(ZipBytes* out, uint32_t v)
{
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

void put32(ZipBytes* out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putSignature(ZipBytes* out, uint8_t a, uint8_t b)
{
    out->insert(out->end(), {'P', 'K', a, b});
}

void putName(ZipBytes* out, const std::string& name) { out->insert(out->end(), name.begin(), name.end()); }

}  // namespace

void appendLocalHeader(const ZipEntry& e, ZipBytes* out)
{
    putSignature(out, 3, 4);
    put16(out, e.versionNeeded);
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, e.dosTime);
    put32(out, e.crc);
    put32(out, e.compressedSize);
    put32(out, e.uncompressedSize);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);  // no extra field
    putName(out, e.name);
}

void appendDataDescriptor(const ZipEntry& e, ZipBytes* out)
{
    putSignature(out, 7, 8);
    put32(out, e.crc);
    put32(out, e.compressedSize);
    put32(out, e.uncompressedSize);
}

void appendCentralHeader(const ZipEntry& e, ZipBytes* out)
{
    putSignature(out, 1, 2);
    put16(out, kZipVersionMadeBy);
    put16(out, e.versionNeeded);
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, e.dosTime);
    put32(out, e.crc);
    put32(out, e.compressedSize);
    put32(out, e.uncompressedSize);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);  // extra field
    put16(out, 0);  // comment
    put16(out, 0);  // disk number
    put16(out, 0);  // internal attributes
    put32(out, e.externalAttributes);
    put32(out, e.localHeaderOffset);
    putName(out, e.name);
}

void appendEndRecord(uint32_t entryCount, uint32_t centralSize, uint32_t centralOffset, ZipBytes* out)
{
    putSignature(out, 5, 6);
    put16(out, 0);  // this disk
    put16(out, 0);  // disk of the central directory
    put16(out, entryCount);
    put16(out, entryCount);
    put32(out, centralSize);
    put32(out, centralOffset);
    put16(out, 0);  // no archive comment
}

}  // namespace torvik
