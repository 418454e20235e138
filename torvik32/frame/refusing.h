// The reader and the writer of formats that the engine recognises but does
// not unpack or pack: every operation reports engineErrorFormatNotSupported.
#pragma once

#include "frame/format_reader.h"
#include "frame/format_writer.h"

namespace torvik {

class RefusingReader final : public FormatReader {
public:
    using FormatReader::FormatReader;
    bool scan() override { return fail(engineErrorFormatNotSupported); }
    bool decode(const ExtractionRules&) override { return fail(engineErrorFormatNotSupported); }

protected:
    ItemResult extractNext(Extraction&) override { return {true}; }
};

class RefusingFormatWriter final : public FormatWriter {
public:
    using FormatWriter::FormatWriter;
    int32_t create(const char* const*) override { return engineErrorFormatNotSupported; }
};

std::unique_ptr<FormatReader> makeRefusingReader(ArchiveReader& reader, uint32_t start);
std::unique_ptr<FormatWriter> makeRefusingFormatWriter(ArchiveWriter& owner);

}  // namespace torvik
