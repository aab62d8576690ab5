/*
 * Checks the table-driven CRC-16 functions against fixed values and against a slow bit-by-bit
 * calculation. One helper serves both variants, which differ in polynomial and start value: 0xA001
 * from 0xFFFF for Modbus, 0x8408 from 0 for Kermit. Run over a single byte from 0, the same helper
 * gives that byte's table entry, which is how the two byte tables are checked row by row.
 */
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "basetools/crc16.h"

namespace {

// The bit-by-bit definition of a reflected CRC-16, against which the table
// look-up is checked.
uint16_t BitwiseCrc(const std::vector<uint8_t> &data, uint16_t polynomial, uint16_t start)
{
    uint16_t reg = start;
    for (uint8_t byte : data) {
        reg ^= byte;
        // The bit shifted out decides whether the polynomial is applied. For byte 0x01 from 0 the
        // first step gives 0xA001, and after eight steps the register holds 0xC0C1.
        for (int b = 0; b < 8; ++b) reg = (reg & 1) ? (uint16_t)((reg >> 1) ^ polynomial) : (uint16_t)(reg >> 1);
    }
    return reg;
}

std::vector<uint8_t> Bytes(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

struct KnownVector {
    const char *name;
    std::vector<uint8_t> data;
    uint16_t modbus, kermit;
};

}  // namespace

TEST(Crc16, KnownVectorsOfBothVariants)
{
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = (uint8_t)i;
    const KnownVector cases[] = {
        {"empty", {}, 0xFFFF, 0x0000},
        {"check string", Bytes("123456789"), 0x4B37, 0x2189},
        {"abc", Bytes("abc"), 0x5749, 0x58E9},
        {"one zero byte", {0x00}, 0x40BF, 0x0000},
        {"four 0xFF", {0xFF, 0xFF, 0xFF, 0xFF}, 0xB001, 0xF399},
        {"every byte value", all, 0xDE6C, 0xD841},
    };
    for (const KnownVector &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.modbus, crc16Modbus(c.data.data(), c.data.size()));
        EXPECT_EQ(c.kermit, crc16Kermit(c.data.data(), c.data.size()));
        // The result is the Modbus value with its bytes exchanged: 0x4B37 comes back as 0x374B.
        const uint16_t exchanged = GetQuickCRC16(c.data.data(), (int)c.data.size());
        EXPECT_EQ(c.modbus, (uint16_t)((exchanged << 8) | (exchanged >> 8)));
    }
    EXPECT_EQ(0x374B, GetQuickCRC16(reinterpret_cast<const uint8_t *>("123456789"), 9));
    // A negative length gives the start value, as an empty input does.
    EXPECT_EQ(0xFFFF, GetQuickCRC16(all.data(), -3));
}

TEST(Crc16, TableLookUpAgreesWithTheBitwiseDefinition)
{
    // Frame-sized runs of a fixed pseudo-random sequence, every length up to 300.
    uint32_t seed = 12345;
    std::vector<uint8_t> data;
    for (int length = 0; length <= 300; ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(BitwiseCrc(data, 0xA001, 0xFFFF), crc16Modbus(data.data(), data.size()));
        EXPECT_EQ(BitwiseCrc(data, 0x8408, 0x0000), crc16Kermit(data.data(), data.size()));
        seed = seed * 1103515245u + 12345u;
        // Appended after the comparison, so each pass checks exactly length bytes, beginning with
        // none.
        data.push_back((uint8_t)(seed >> 16));
    }
}

TEST(Crc16, ModbusByteTables)
{
    // Rows as the Modbus RTU standard prints them, then every row against
    // the definition.
    const struct {
        int index;
        unsigned char hi, lo;
    } printed[] = {{0, 0x00, 0x00}, {1, 0xC1, 0xC0}, {2, 0x81, 0xC1}, {255, 0x40, 0x40}};
    for (const auto &row : printed) {
        EXPECT_EQ(row.hi, aucCRCHi[row.index]) << row.index;
        EXPECT_EQ(row.lo, aucCRCLo[row.index]) << row.index;
    }
    for (int i = 0; i < 256; ++i) {
        const uint16_t entry = BitwiseCrc({(uint8_t)i}, 0xA001, 0);
        // The Hi table holds the low byte of the entry: 0xC0C1 for index 1 gives 0xC1 here and
        // 0xC0 below.
        EXPECT_EQ(entry & 0xFF, aucCRCHi[i]) << i;
        EXPECT_EQ(entry >> 8, aucCRCLo[i]) << i;
    }
}
