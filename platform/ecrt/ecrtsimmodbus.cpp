// Modbus slaves behind the simulated cabinet board, run by the board's cycle hook.

#include "ecrtsimmodbus.h"

#include <map>
#include <vector>

#include "ecrtsim.h"

namespace {

constexpr int kCabinet = 0;
constexpr int kChannels = 4;
constexpr int kStatusBytes = 8;

struct Slave {
    std::vector<uint16_t> registers = std::vector<uint16_t>(ECRTSIM_MODBUS_TABLE, 0);
    std::vector<uint8_t> coils = std::vector<uint8_t>(ECRTSIM_MODBUS_TABLE, 0);
};

struct Port {
    int delay = 5;
    bool silent = false;
    std::map<int, Slave> slaves;
    uint32_t lastRequest = 0;
    int countdown = -1;
    bool answering = false;
    uint32_t replyH = 0;
    uint16_t status[kChannels] = {};
    int32_t positions[kChannels] = {};
    int answers = 0;
} g_port;

void PutByte(int b, uint8_t value)
{
    Port &p = g_port;
    if (b < kStatusBytes) p.status[b / 2] |= (uint16_t)(value << (8 * (b % 2)));
    else p.positions[(b - kStatusBytes) / 4] |= (int32_t)((uint32_t)value << (8 * ((b - kStatusBytes) % 4)));
}

uint8_t RequestByte(int b)
{
    if (b < kStatusBytes) return (uint8_t)(ecrtSimGetOutput(kCabinet, 0x6040, (uint8_t)(b / 2 + 1)) >> (8 * (b % 2)));
    const uint32_t pos = (uint32_t)ecrtSimGetOutput(kCabinet, 0x607A, (uint8_t)((b - kStatusBytes) / 4 + 1));
    return (uint8_t)(pos >> (8 * ((b - kStatusBytes) % 4)));
}

uint16_t RequestRegister(int k)
{
    if (k < kChannels) return (uint16_t)ecrtSimGetOutput(kCabinet, 0x6040, (uint8_t)(k + 1));
    const uint32_t pos = (uint32_t)ecrtSimGetOutput(kCabinet, 0x607A, (uint8_t)((k - kChannels) / 2 + 1));
    return (uint16_t)(pos >> (16 * ((k - kChannels) % 2)));
}

// The answer to request h, l of a held slave.
void Serve(Slave &s, uint32_t h, uint32_t l)
{
    Port &p = g_port;
    const int fun = (h >> 16) & 0xFF, address = h & 0xFFFF;
    int count = 1;
    if (fun == 1 || fun == 2 || fun == 3 || fun == 4 || fun == 15 || fun == 16) count = (l >> 16) & 0xFF;
    for (auto &w : p.status) w = 0;
    for (auto &q : p.positions) q = 0;
    p.replyH = (h & 0xFF000000u) | (uint32_t)fun << 16;
    if (address + count > ECRTSIM_MODBUS_TABLE) {
        p.replyH = (h & 0xFF000000u) | (uint32_t)(fun | 0x80) << 16 | 2u << 8;
        return;
    }
    switch (fun) {
    case 1:
    case 2:
        for (int k = 0; k < count && k < 192; ++k)
            if (s.coils[address + k]) PutByte(k / 8, (uint8_t)(1u << (k % 8)));
        break;
    case 3:
    case 4:
        for (int k = 0; k < count && k < 12; ++k) {
            if (k < kChannels) p.status[k] = s.registers[address + k];
            else p.positions[(k - kChannels) / 2] |= (int32_t)((uint32_t)s.registers[address + k] << (16 * ((k - kChannels) % 2)));
        }
        break;
    case 5: s.coils[address] = (l >> 24) == 0xFF ? 1 : 0; break;
    case 6: s.registers[address] = (uint16_t)(l >> 16); break;
    case 15:
        for (int k = 0; k < count && k < 192; ++k) s.coils[address + k] = (RequestByte(k / 8) >> (k % 8)) & 1;
        break;
    case 16:
        for (int k = 0; k < count && k < 12; ++k) s.registers[address + k] = RequestRegister(k);
        break;
    default:
        p.replyH = (h & 0xFF000000u) | (uint32_t)(fun | 0x80) << 16 | 1u << 8;  // illegal function
        break;
    }
}

void Cycle(int, void *)
{
    Port &p = g_port;
    const uint32_t h = (uint32_t)ecrtSimGetOutput(kCabinet, 0x7000, 0);
    const uint32_t l = (uint32_t)ecrtSimGetOutput(kCabinet, 0x7010, 0);
    auto slave = p.slaves.find((int)(h >> 28));
    if (slave == p.slaves.end()) {
        p.answering = false;
        p.lastRequest = h;
        return;
    }
    if (h != p.lastRequest) {
        p.lastRequest = h;
        p.countdown = p.delay;
    }
    if (p.countdown >= 0 && p.countdown-- == 0 && !p.silent) {
        Serve(slave->second, h, l);
        p.answering = true;
        ++p.answers;
    }
    if (!p.answering) return;
    ecrtSimSetInput(kCabinet, 0x7020, 0, p.replyH);
    for (int k = 0; k < kChannels; ++k) {
        ecrtSimSetInput(kCabinet, 0x6041, (uint8_t)(k + 1), p.status[k]);
        ecrtSimSetInput(kCabinet, 0x6064, (uint8_t)(k + 1), p.positions[k]);
    }
}

Slave *Find(int address)
{
    auto it = g_port.slaves.find(address);
    return it == g_port.slaves.end() ? nullptr : &it->second;
}

bool InTable(int index) { return index >= 0 && index < ECRTSIM_MODBUS_TABLE; }

}  // namespace

void ecrtSimModbusAttach(void)
{
    g_port = Port();
    ecrtSimSetCycleHook(kCabinet, Cycle, nullptr);
}

void ecrtSimModbusSetDelay(int cycles) { g_port.delay = cycles < 0 ? 0 : cycles; }
void ecrtSimModbusAddSlave(int address) { g_port.slaves[address & 0xF]; }

void ecrtSimModbusSetRegister(int address, int reg, uint16_t value)
{
    Slave *s = Find(address);
    if (s != nullptr && InTable(reg)) s->registers[reg] = value;
}

uint16_t ecrtSimModbusRegister(int address, int reg)
{
    Slave *s = Find(address);
    return s != nullptr && InTable(reg) ? s->registers[reg] : 0;
}

void ecrtSimModbusSetCoil(int address, int coil, int value)
{
    Slave *s = Find(address);
    if (s != nullptr && InTable(coil)) s->coils[coil] = value != 0;
}

int ecrtSimModbusCoil(int address, int coil)
{
    Slave *s = Find(address);
    return s != nullptr && InTable(coil) ? s->coils[coil] : 0;
}

void ecrtSimModbusSetSilent(int silent) { g_port.silent = silent != 0; }
int ecrtSimModbusAnswers(void) { return g_port.answers; }
