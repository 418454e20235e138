// The one extraction loop of every format reader.
#include "frame/format_reader.h"

namespace torvik {

// beforeDecode's error ends the run before any callback fires. A declined ArchiveDecodeBegin
// returns true with nothing written. From ProgressSizeBegin on, the end callbacks always fire.
bool FormatReader::decode(const ExtractionRules& rules)
{
    ArchiveReader& r = reader();
    if (int32_t err = beforeDecode()) return fail(err);
    if (!r.callArchiveDecodeBegin()) return true;  // declined: done, nothing written
    // Progress is measured in compressed or uncompressed bytes, as the format's rules choose.
    const uint32_t total = rules.progressInCompressedBytes ? r.compSize : r.uncompSize;
    r.callProgressSizeBegin(total);
    if (rules.announceFiles) r.callProgressFilesBegin(r.items);

    Extraction run(r, total);
    int32_t error = prepareDecode();
    int32_t damaged = noEngineError;
    // a declined first ProgressFilesDone: done, nothing written
    bool going = error == noEngineError && (!rules.announceFiles || r.callProgressFilesDone(0));
    while (going) {
        const ItemResult item = extractNext(run);
        if (item.end) break;
        if (item.error == noEngineError) continue;
        // Only invalid data counts as damage, plus an unsupported method when the rules say so;
        // any other error ends the run.
        const bool damage = item.error == engineErrorInvalidData ||
                            (rules.unsupportedMethodIsDamage && item.error == engineErrorMethodNotSupported);
        if (!item.stop && damage) {
            // Without asking, the damage is remembered and the loop moves on, so the last damaged
            // item's code is what gets reported.
            if (!rules.askAboutDamage) {
                damaged = item.error;  // reported when the run is over
                continue;
            }
            // A true answer goes on; a false one falls through and ends the run with the item's
            // error.
            if (r.callError(item.error)) {
                if (rules.damageFailsDecode) damaged = item.error;
                continue;
            }
        }
        error = item.error;
        going = false;
    }
    // An error that stopped the run takes precedence over damage that was only recorded.
    if (error == noEngineError) error = damaged;
    finishDecode(error == noEngineError);
    r.callArchiveDecodeEnd();
    if (rules.announceFiles) r.callProgressFilesEnd();
    r.callProgressSizeEnd();
    return error == noEngineError || fail(error);
}

}  // namespace torvik
