// The engine's one CRC: table-driven, built from a polynomial. Zip and Arj use
// CRC-32 (0xEDB88320, started at 0xFFFFFFFF and inverted at the end); the
// Torvik format and Arc use CRC-16 (0xA001, started at 0, not inverted);
// MacBinary headers use 0x1021.
//
// The usual mode is reflected (least significant bit first): the polynomial is
// given bit-reversed, as above. The direct mode (most significant bit first)
// serves 16-bit CRCs whose polynomial is given as written (0x1021 of XMODEM).
// Each engine holds its own tables and running value, so any number of them
// may work at once on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace torvik {

class CrcEngine {
public:
    enum class Order { Reflected, Direct16 };

    // initial: the running value after reset(); finalXor: applied by value().
    explicit CrcEngine(uint32_t polynomial, uint32_t initial = 0, uint32_t finalXor = 0,
                       Order order = Order::Reflected);

    static CrcEngine crc32() { return CrcEngine(0xEDB88320u, 0xFFFFFFFFu, 0xFFFFFFFFu); }
    static CrcEngine crc16() { return CrcEngine(0xA001u); }

    void reset() { running_ = initial_; }
    void update(const void* data, size_t size);
    void update(uint8_t byte);

    // The CRC of everything fed since reset(), final xor applied.
    uint32_t value() const { return running_ ^ finalXor_; }
    // The running register itself (no final xor).
    uint32_t running() const { return running_; }
    void setRunning(uint32_t value) { running_ = value; }

    // Feeds bytes into a running register without touching this engine's own
    // (the tables are only read, so one engine may serve several threads).
    uint32_t advance(uint32_t running, const void* data, size_t size) const;

    // One table entry: the register after shifting the byte value through it.
    uint32_t tableEntry(uint8_t index) const { return table_[0][index]; }

    // The CRC of one block, started afresh.
    uint32_t of(const void* data, size_t size)
    {
        reset();
        update(data, size);
        return value();
    }

private:
    uint32_t table_[8][256];  // [0] the byte table; [1..7] for eight bytes per step (reflected only)
    uint32_t initial_;
    uint32_t finalXor_;
    uint32_t running_;
    Order order_;
    bool fold_ = false;  // CRC-32 with carry-less multiplication (x86-64 processors that have it)
};

// Shared, read-only tables for the one-shot helpers below.
const CrcEngine& crc32Tables();
const CrcEngine& crc16Tables();

// CRC-32 of a block as Zip stores it.
uint32_t crc32Of(std::span<const uint8_t> bytes);
// CRC-16 (0xA001) of a block, continuing from `running` (0 for a fresh one).
uint16_t crc16Of(std::span<const uint8_t> bytes, uint16_t running = 0);
// The check value of a MacBinary header: polynomial 0x1021 in the reflected
// table method, started at 0, bytes fed in order (swapped: as byte 1, byte 0,
// byte 3, byte 2, ..., an odd last byte alone, the way the classifier checks it).
uint16_t macBinaryCrc(std::span<const uint8_t> bytes, bool swapped);

}  // namespace torvik
