// FormatReader: the per-format half of the archive reader.
//
// How to add a format reader:
//   1. Derive from FormatReader and implement scan() and decode(). Both return
//      true on success and leave the engine error in reader().setError(); the
//      destructor is the destroy slot.
//        class ZipReader final : public FormatReader {
//        public:
//            using FormatReader::FormatReader;
//            bool scan() override;    // resetScanResults() was done by the caller
//            bool decode() override;
//        };
//   2. Give it a factory with the FormatReaderFactory signature, declared in
//      the format's own header:
//        std::unique_ptr<FormatReader> makeZipReader(ArchiveReader& r, uint32_t start)
//        { return std::make_unique<ZipReader>(r, start); }
//   3. Point the format's row in registry/formats.cpp at it.
//
// The archive is reader().archiveFile(), opened with a read buffer; the archive
// starts at start() (seek there yourself: archiveFile().setPosition(start())).
// Scan rule: copy each item's name into reader().setFileName() and
// reader().rootName before callFileInfo(); empty rootName at the end when the
// archive has multiple roots. For extraction use the helpers of decode/extract.h,
// which carry the rules every extracted file follows.
#pragma once

#include <cstdint>
#include <memory>

#include "frame/archive_reader.h"

namespace torvik {

class FormatReader {
public:
    FormatReader(ArchiveReader& reader, uint32_t start) : reader_(reader), start_(start) {}
    virtual ~FormatReader() = default;
    FormatReader(const FormatReader&) = delete;
    FormatReader& operator=(const FormatReader&) = delete;

    // List the items (FileInfo per item); fills the scan results.
    virtual bool scan() = 0;
    // Extract the items under the reader's destination.
    virtual bool decode() = 0;

    // The list the reader points at after this format reader was made: empty,
    // so that every item is selected.
    const uint32_t* emptyPositionList() const { return emptyList_; }

protected:
    ArchiveReader& reader() { return reader_; }
    EngineFile& archiveFile() { return reader_.archiveFile(); }
    uint32_t start() const { return start_; }
    // Stores the error in the reader and answers false.
    bool fail(int32_t code)
    {
        reader_.setError(code);
        return false;
    }

private:
    ArchiveReader& reader_;
    uint32_t start_;
    uint32_t emptyList_[1] = {kEndOfPositions};
};

using FormatReaderFactory = std::unique_ptr<FormatReader> (*)(ArchiveReader& reader, uint32_t start);

}  // namespace torvik
