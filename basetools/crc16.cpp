#include "basetools/crc16.h"

namespace {

// Entry i of a reflected CRC-16's table: the register after shifting the
// byte i through eight steps of the polynomial.
constexpr uint16_t TableEntry(uint16_t polynomial, int i)
{
    uint16_t reg = (uint16_t)i;
    for (int b = 0; b < 8; ++b) reg = (reg & 1) ? (uint16_t)((reg >> 1) ^ polynomial) : (uint16_t)(reg >> 1);
    return reg;
}

struct Crc16Table {
    uint16_t entry[256];
};

constexpr Crc16Table MakeTable(uint16_t polynomial)
{
    Crc16Table t{};
    for (int i = 0; i < 256; ++i) t.entry[i] = TableEntry(polynomial, i);
    return t;
}

// The Modbus table split into its low and high bytes, as the two-register
// method reads it.
struct ByteTables {
    unsigned char low[256];
    unsigned char high[256];
};

constexpr ByteTables SplitTable(const Crc16Table &t)
{
    ByteTables b{};
    for (int i = 0; i < 256; ++i) {
        b.low[i] = (unsigned char)(t.entry[i] & 0xFF);
        b.high[i] = (unsigned char)(t.entry[i] >> 8);
    }
    return b;
}

constexpr Crc16Table kModbus = MakeTable(0xA001);
constexpr Crc16Table kKermit = MakeTable(0x8408);
constexpr ByteTables kModbusBytes = SplitTable(kModbus);

// The one loop of every variant: the register shifts right by a byte and
// takes the table entry of its old low byte mixed with the data byte.
uint16_t Crc16Reflected(const Crc16Table &table, uint16_t start, const uint8_t *data, size_t length)
{
    uint16_t reg = start;
    for (size_t i = 0; i < length; ++i) reg = (uint16_t)((reg >> 8) ^ table.entry[(reg ^ data[i]) & 0xFF]);
    return reg;
}

}  // namespace

const unsigned char (&aucCRCHi)[256] = kModbusBytes.low;
const unsigned char (&aucCRCLo)[256] = kModbusBytes.high;

uint16_t crc16Modbus(const uint8_t *data, size_t length) { return Crc16Reflected(kModbus, 0xFFFF, data, length); }

uint16_t crc16Kermit(const uint8_t *data, size_t length) { return Crc16Reflected(kKermit, 0, data, length); }

uint16_t GetQuickCRC16(const uint8_t *data, int length)
{
    const uint16_t crc = crc16Modbus(data, length > 0 ? (size_t)length : 0);
    return (uint16_t)((crc << 8) | (crc >> 8));
}
