#include <gtest/gtest.h>

#include "basetools/modbusfloat.h"

// The register pair of each float as the register map defines DCBA, first
// register first; 123456.0 is the reference vector 0x47F12000.
TEST(ModbusFloat, DcbaPairsCarryTheHighHalfFirstBothWays)
{
    const struct {
        float value;
        uint16_t first, second;
    } rows[] = {
        {123456.0f, 0x47F1, 0x2000},
        {-7.5f, 0xC0F0, 0x0000},
        {1.0e-3f, 0x3A83, 0x126F},
        {0.0f, 0x0000, 0x0000},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.value);
        uint16_t regs[3] = {0xAAAA, 0xAAAA, 0xAAAA};
        ModbusFloatDcbaSet(r.value, regs);
        EXPECT_EQ(r.first, regs[0]);
        EXPECT_EQ(r.second, regs[1]);
        EXPECT_EQ(0xAAAA, regs[2]);  // two registers, no more
        const uint16_t pair[2] = {r.first, r.second};
        EXPECT_EQ(r.value, ModbusFloatDcbaGet(pair));
    }
}
