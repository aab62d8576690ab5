#include "basetools/crc16.h"

namespace {

// The table of a reflected CRC-16, split in the low and the high byte of
// each entry (the split the two-register method reads).
struct Crc16Table {
    unsigned char low[256];
    unsigned char high[256];
};

constexpr Crc16Table MakeTable(uint16_t polynomial)
{
    Crc16Table t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t reg = (uint16_t)i;
        for (int b = 0; b < 8; ++b) reg = (reg & 1) ? (uint16_t)((reg >> 1) ^ polynomial) : (uint16_t)(reg >> 1);
        t.low[i] = (unsigned char)(reg & 0xFF);
        t.high[i] = (unsigned char)(reg >> 8);
    }
    return t;
}

constexpr Crc16Table kModbus = MakeTable(0xA001);
constexpr Crc16Table kKermit = MakeTable(0x8408);

// The one loop of every variant: the register shifts right by a byte and
// takes the table entry of its old low byte mixed with the data byte.
uint16_t Crc16Reflected(const Crc16Table &table, uint16_t start, const uint8_t *data, size_t length)
{
    uint16_t reg = start;
    for (size_t i = 0; i < length; ++i) {
        const unsigned index = (unsigned)((reg ^ data[i]) & 0xFF);
        reg = (uint16_t)((reg >> 8) ^ (table.low[index] | (table.high[index] << 8)));
    }
    return reg;
}

}  // namespace

const unsigned char (&aucCRCHi)[256] = kModbus.low;
const unsigned char (&aucCRCLo)[256] = kModbus.high;

uint16_t crc16Modbus(const uint8_t *data, size_t length) { return Crc16Reflected(kModbus, 0xFFFF, data, length); }

uint16_t crc16Kermit(const uint8_t *data, size_t length) { return Crc16Reflected(kKermit, 0, data, length); }

uint16_t GetQuickCRC16(const uint8_t *data, int length)
{
    const uint16_t crc = crc16Modbus(data, length > 0 ? (size_t)length : 0);
    return (uint16_t)((crc << 8) | (crc >> 8));
}
