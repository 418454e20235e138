// FormatReader: the per-format half of the archive reader.
//
// How to add a format reader:
//   1. Derive from FormatReader and implement scan() and extractNext(). scan()
//      returns true on success and leaves the engine error in
//      reader().setError(); the destructor is the destroy slot. The decode is
//      the frame's one loop (decode() below), which calls the hooks.
//        class ZipReader final : public FormatReader {
//        public:
//            using FormatReader::FormatReader;
//            bool scan() override;    // resetScanResults() was done by the caller
//            ItemResult extractNext(Extraction& run) override;
//        };
//   2. Give it a factory with the FormatReaderFactory signature, declared in
//      the format's own header:
//        std::unique_ptr<FormatReader> makeZipReader(ArchiveReader& r, uint32_t start)
//        { return std::make_unique<ZipReader>(r, start); }
//   3. Point the format's row in registry/formats.cpp at it, with the
//      ExtractionRules that say how its decode differs.
//
// The archive is reader().archiveFile(), opened with a read buffer; the archive
// starts at start() (seek there yourself: archiveFile().setPosition(start())).
// Scan rule: copy each item's name into reader().setFileName() and
// reader().rootName before callFileInfo(); empty rootName at the end when the
// archive has multiple roots. For extraction use the helpers of
// frame/extraction.h, which carry the rules every extracted file follows.
#pragma once

#include <cstdint>
#include <memory>

#include "frame/archive_reader.h"
#include "frame/extraction.h"

namespace torvik {

class FormatReader {
public:
    FormatReader(ArchiveReader& reader, uint32_t start) : reader_(reader), start_(start) {}
    virtual ~FormatReader() = default;
    FormatReader(const FormatReader&) = delete;
    FormatReader& operator=(const FormatReader&) = delete;

    // List the items (FileInfo per item); fills the scan results.
    virtual bool scan() = 0;

    // Extract the items under the reader's destination: ArchiveDecodeBegin
    // (false: done, nothing written), ProgressSizeBegin, the items one by one
    // with the Error callback asked as the rules say, ArchiveDecodeEnd,
    // ProgressSizeEnd. The same for every format.
    virtual bool decode(const ExtractionRules& rules);

protected:
    // One step of the decode.
    struct ItemResult {
        bool end = false;     // no item was left
        int32_t error = 0;    // the item's engine error
        bool stop = false;    // the run ends with the error, whatever the rules say
    };
    // Before ArchiveDecodeBegin; an error ends the decode without callbacks.
    virtual int32_t beforeDecode() { return noEngineError; }
    // After ProgressSizeBegin; an error ends the decode (end callbacks fired).
    virtual int32_t prepareDecode() { return noEngineError; }
    // Extracts the next item (or several that need no output).
    virtual ItemResult extractNext(Extraction& run) = 0;
    // After the last item, before the end callbacks; ok when nothing failed.
    virtual void finishDecode(bool ok) {}

public:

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
