// Decompression bombs and lying lengths for every Arc and every Torvik method,
// as one-entry archives: the reader tests run them through the engine, the
// bomb benchmark measures memory and time on them. Two kinds per method:
//   overrun  the stream decodes far past the length the entry declares (the
//            stored CRC is that of the whole expansion);
//   lie      a tiny, sound stream under a declared length just short of 4 GiB.
// Nothing here uses GoogleTest, so the benchmark can build it too.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tvtest {

using Bytes = std::vector<uint8_t>;

struct BombCase {
    std::string name;      // for test names: letters, digits and '_'
    std::string file;      // archive file name
    Bytes archive;
    uint64_t declared = 0; // the entry's declared length
    uint64_t expansion = 0;  // what the stream decodes to, whatever the header says
    int32_t error = 0;     // the engine error the decode must end with
};

// Test output names a case, not its bytes.
inline void PrintTo(const BombCase& c, std::ostream* os) { *os << c.name; }

inline constexpr uint32_t kLyingLength = 0xFFFFFFF0u;

// expansion: bytes an overrunning stream decodes to; declared: the length its
// entry claims (far below expansion).
std::vector<BombCase> arcBombs(size_t expansion, uint32_t declared);
std::vector<BombCase> torvikBombs(size_t expansion, uint32_t declared);

// Method 4 (squeezed): run-length packing, then a Huffman tree built for the
// packed bytes. The test writers of arc_test_archive.h have no squeezer.
Bytes arcSqueeze(const Bytes& original);

}  // namespace tvtest
