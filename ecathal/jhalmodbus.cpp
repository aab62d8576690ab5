// Modbus tunnel through the cabinet board: request words H (address,
// function, counter, slave) and L (count, byte count or value) with the
// payload in the four auxiliary control words and target positions; the
// answer in reply word H, the four auxiliary status words and the four
// actual positions.

#include "ecathal/jhalmodbus.h"

#include "ecathal/jecatbasic/jecatintf.h"
#include "ecathal/jhalgripper.h"

namespace {

constexpr int kChannels = 4;
constexpr int kMaxRegisters = 12;
constexpr int kMaxCoils = 192;
constexpr int kStatusBytes = 2 * kChannels;  // coil bytes 0 to 7

uint32_t RequestHigh(uint8_t fun, uint16_t regAdd, int modbusAdd)
{
    cControl.cmdNum = cControl.cmdNum >= 15 ? 0 : cControl.cmdNum + 1;
    return regAdd | (uint32_t)fun << 16 | (uint32_t)(cControl.cmdNum & 0xF) << 24 | (uint32_t)(modbusAdd & 0xF) << 28;
}

// Coil byte b of the carriers: bytes 0 to 7 in the control or status words,
// 8 to 23 in the positions, low byte first.
void PutCoilByte(uint16_t *words, int32_t *positions, int b, uint8_t value)
{
    if (b < kStatusBytes) {
        words[b / 2] |= (uint16_t)(value << (8 * (b % 2)));
    } else {
        const int p = (b - kStatusBytes) / 4;
        positions[p] = (int32_t)((uint32_t)positions[p] | (uint32_t)value << (8 * ((b - kStatusBytes) % 4)));
    }
}

uint8_t CoilByte(const uint16_t *words, const int32_t *positions, int b)
{
    if (b < kStatusBytes) return (uint8_t)(words[b / 2] >> (8 * (b % 2)));
    return (uint8_t)((uint32_t)positions[(b - kStatusBytes) / 4] >> (8 * ((b - kStatusBytes) % 4)));
}

int Bounded(int n, int limit) { return n < 0 ? 0 : n > limit ? limit : n; }

}  // namespace

int kxHalSetModbusRead(uint8_t fun, uint8_t regNum, uint16_t regAdd, int modbusAdd)
{
    const uint32_t high = RequestHigh(fun, regAdd, modbusAdd);
    cControl.act = regNum;
    jecatSetAuxConfigL((uint32_t)regNum << 16);
    jecatSetAuxConfigH(high);
    return 0;
}

int kxHalSetModbusWrite(uint8_t fun, uint8_t regNum, uint16_t regAdd, uint16_t *data, int modbusAdd)
{
    const uint32_t high = RequestHigh(fun, regAdd, modbusAdd);
    uint32_t low = 0;
    uint16_t control[kChannels] = {};
    int32_t target[kChannels] = {};
    switch (fun) {
    case 5: low = data[0] == 1 ? 0xFF000000u : 0; break;
    case 6: low = (uint32_t)data[0] << 16; break;
    case 15: {
        // Coils beyond the eight bytes of the control words go into the
        // target positions, as the answers carry them.
        const int count = Bounded(regNum, kMaxCoils);
        const int bytes = (count + 7) / 8;
        low = (uint32_t)count << 16 | (uint32_t)bytes << 8;
        for (int k = 0; k < count; ++k)
            if (data[k] != 0) PutCoilByte(control, target, k / 8, (uint8_t)(1u << (k % 8)));
        break;
    }
    case 16: {
        const int count = Bounded(regNum, kMaxRegisters);
        low = (uint32_t)count << 16 | (uint32_t)(2 * count) << 8;
        for (int k = 0; k < count; ++k) {
            if (k < kChannels) control[k] = data[k];
            else target[(k - kChannels) / 2] |= (int32_t)((uint32_t)data[k] << (16 * ((k - kChannels) % 2)));
        }
        break;
    }
    default: break;
    }
    jecatSetModbusRequest(high, low, control, target);
    return 0;
}

int kxHalGetModbusData(uint16_t *data, uint8_t *err)
{
    uint32_t high = 0;
    uint16_t status[kChannels];
    int32_t positions[kChannels];
    jecatGetModbusReply(&high, status, positions);
    const uint32_t f = (high >> 16) & 0xFF;
    switch (f) {
    case 1:
    case 2: {
        // The remembered count is bounded by what the carriers hold, for
        // callers that do not check it themselves.
        const int n = Bounded(cControl.act, kMaxCoils);
        *err = 0;
        for (int k = 0; k < n; ++k) data[k] = (CoilByte(status, positions, k / 8) >> (k % 8)) & 1;
        break;
    }
    case 3:
    case 4: {
        const int n = Bounded(cControl.act, kMaxRegisters);
        *err = 0;
        for (int k = 0; k < n; ++k)
            data[k] = k < kChannels ? status[k]
                                    : (uint16_t)((uint32_t)positions[(k - kChannels) / 2] >> (16 * ((k - kChannels) % 2)));
        break;
    }
    case 5:
    case 6:
    case 15:
    case 16: *err = 0; break;
    default:
        if (f > 0x80) *err = (uint8_t)((high >> 8) & 0xF);
        break;
    }
    return 0;
}
