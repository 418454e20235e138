/* A C program that uses the installed engine: packs its one argument into a
 * Zip archive and reads the archive back. */
#include <stdio.h>
#include <string.h>

#include <torvik32.h>

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    ArchiveWriter* w = newArchiveWriter();
    const char* paths[] = {argv[1], NULL};
    setWriterArchiveFormat(formatZip, w);
    setWriterArchiveName(argv[2], w);
    if (!createArchive(paths, w)) {
        fprintf(stderr, "pack: %s\n", getEngineErrorString(getWriterError(w)));
        return 1;
    }
    deleteArchiveWriter(w);

    TvArchiveReader* r = newArchiveReader();
    if (!openArchive(argv[2], r) || !scanArchive(r)) return 1;
    printf("%s %d %s\n", getEngineFormatString(getReaderArchiveFormat(r)), (int)getReaderItems(r),
           getEngineVersionString());
    deleteArchiveReader(r);
    return 0;
}
