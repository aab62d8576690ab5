// Modbus slaves behind the simulated cabinet board, run by the board's cycle hook.

#include "ecrtsimmodbus.h"

#include <map>
#include <vector>

#include "ecrtsim.h"

namespace {

// Answers the Modbus requests that the master writes into the cabinet board's output objects. On
// each cycle the hook steps the servos, then reads the request words; once a new request has
// waited out the delay, Serve acts on the addressed slave's tables and builds the reply in g_port,
// from where it is copied to the board's inputs. All state lives in g_port, which attaching
// resets, so slaves and settings have to be added after ecrtSimModbusAttach.
constexpr int kCabinet = 0;
constexpr int kChannels = 4;
constexpr int kStatusBytes = 8;

struct Slave {
    std::vector<uint16_t> registers = std::vector<uint16_t>(ECRTSIM_MODBUS_TABLE, 0);
    std::vector<uint8_t> coils = std::vector<uint8_t>(ECRTSIM_MODBUS_TABLE, 0);
    bool servo = false;
    int32_t servoPos = 0, servoTarget = 0;
    bool moving = false;
    int starts = 0;
};

// Register map of the simulated auxiliary servo drive.
constexpr int kServoEnable = 0x1903, kServoStart = 0x150B, kServoTarget = 0x150E, kServoRunSpeed = 0x1510;
constexpr int kServoState = 0x130A;

// High word first: registers 0x0001, 0x0002 read as 0x00010002. Needs reg + 1 inside the table as
// well.
int32_t Reg32(const Slave &s, int reg) { return (int32_t)((uint32_t)s.registers[reg] << 16 | s.registers[reg + 1]); }
void SetReg32(Slave &s, int reg, int32_t v)
{
    s.registers[reg] = (uint16_t)((uint32_t)v >> 16);
    s.registers[reg + 1] = (uint16_t)v;
}

// A write that sets the start flag to 1 starts a move to the target.
void ServoWritten(Slave &s, int address, int count)
{
    // Tested after the registers are stored, so one write of five registers from 0x150B can carry
    // both the start flag and the target at 0x150E.
    if (!s.servo || kServoStart < address || kServoStart >= address + count || s.registers[kServoStart] != 1) return;
    s.servoTarget = Reg32(s, kServoTarget);
    s.moving = true;
    ++s.starts;
}

// One bus cycle of a servo: the position follows the target by at most
// ECRTSIM_SERVO_STEP counts; the state block shows enable, moving, position
// and running speed.
void ServoCycle(Slave &s)
{
    if (s.moving) {
        // The difference of two 32-bit positions can need 33 bits, hence int64_t. The last step
        // may be shorter: 2500 counts take steps of 1000, 1000 and 500.
        const int64_t d = (int64_t)s.servoTarget - s.servoPos;
        const int64_t step = d > ECRTSIM_SERVO_STEP ? ECRTSIM_SERVO_STEP : d < -ECRTSIM_SERVO_STEP ? -ECRTSIM_SERVO_STEP : d;
        s.servoPos = (int32_t)(s.servoPos + step);
        if (s.servoPos == s.servoTarget) s.moving = false;
    }
    SetReg32(s, kServoState, (s.registers[kServoEnable] != 0 ? 1 : 0) | (s.moving ? 2 : 0));
    SetReg32(s, kServoState + 2, s.servoPos);
    SetReg32(s, kServoState + 4, s.moving ? Reg32(s, kServoRunSpeed) : 0);
}

struct Port {
    int delay = 5;
    bool silent = false;
    std::map<int, Slave> slaves;
    uint32_t lastRequest = 0;
    // -1 while no request is waiting; at 0 the request is due in this cycle.
    int countdown = -1;
    bool answering = false;
    uint32_t replyH = 0;
    uint16_t status[kChannels] = {};
    int32_t positions[kChannels] = {};
    int answers = 0;
    int exceptions = 0;  // requests still to be answered with exception 2
} g_port;

// Reply bytes 0 to 7 fill the status words and 8 to 23 the positions, low byte first: byte 9 lands
// in bits 8-15 of positions[0]. Bits are only ORed in, so Serve has to clear both arrays
// beforehand.
void PutByte(int b, uint8_t value)
{
    Port &p = g_port;
    if (b < kStatusBytes) p.status[b / 2] |= (uint16_t)(value << (8 * (b % 2)));
    else p.positions[(b - kStatusBytes) / 4] |= (int32_t)((uint32_t)value << (8 * ((b - kStatusBytes) % 4)));
}

// Reads the request payload in the layout PutByte uses for replies; subindices start at 1, so byte
// 13 is bits 8-15 of 0x607A:2.
uint8_t RequestByte(int b)
{
    if (b < kStatusBytes) return (uint8_t)(ecrtSimGetOutput(kCabinet, 0x6040, (uint8_t)(b / 2 + 1)) >> (8 * (b % 2)));
    const uint32_t pos = (uint32_t)ecrtSimGetOutput(kCabinet, 0x607A, (uint8_t)((b - kStatusBytes) / 4 + 1));
    return (uint8_t)(pos >> (8 * ((b - kStatusBytes) % 4)));
}

// Registers 4 to 11 come in pairs from the 32-bit objects, low half first: register 5 is the upper
// half of 0x607A:1.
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
    // The top byte, slave address and counter, is echoed: H 0x12030010 is answered with
    // 0x12030000, or with 0x12830200 on exception 2.
    p.replyH = (h & 0xFF000000u) | (uint32_t)fun << 16;
    const bool coils = fun == 1 || fun == 2 || fun == 5 || fun == 15;
    const int table = (int)(coils ? s.coils.size() : s.registers.size());
    // With 256 entries, address 250 and count 6 pass while count 7 does not. A request that is out
    // of range also uses up one injected exception.
    if (address + count > table || p.exceptions > 0) {
        if (p.exceptions > 0) --p.exceptions;
        p.replyH = (h & 0xFF000000u) | (uint32_t)(fun | 0x80) << 16 | 2u << 8;
        return;
    }
    switch (fun) {
    case 1:
    case 2:
        // 192 bits fill the 24 payload bytes; a larger count is accepted, but only these are
        // transferred.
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
        ServoWritten(s, address, count);
        break;
    default:
        p.replyH = (h & 0xFF000000u) | (uint32_t)(fun | 0x80) << 16 | 1u << 8;  // illegal function
        break;
    }
}

void Cycle(int, void *)
{
    Port &p = g_port;
    for (auto &entry : p.slaves)
        if (entry.second.servo) ServoCycle(entry.second);
    const uint32_t h = (uint32_t)ecrtSimGetOutput(kCabinet, 0x7000, 0);
    const uint32_t l = (uint32_t)ecrtSimGetOutput(kCabinet, 0x7010, 0);
    auto slave = p.slaves.find((int)(h >> 28));
    if (slave == p.slaves.end()) {
        p.answering = false;
        p.lastRequest = h;
        return;
    }
    // Only H is compared, so repeating a request takes a new counter value. L is read in the cycle
    // that serves the request.
    if (h != p.lastRequest) {
        p.lastRequest = h;
        p.countdown = p.delay;
    }
    // With delay 5 the reply comes five cycles after the request was first seen, with 0 in the
    // same cycle. The count also runs down while silent, so a request that falls due then is
    // dropped, not answered later.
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

bool InTable(const Slave *s, int index) { return index >= 0 && index < (int)s->registers.size(); }

}  // namespace

void ecrtSimModbusAttach(void)
{
    g_port = Port();
    ecrtSimSetCycleHook(kCabinet, Cycle, nullptr);
}

// A negative delay would load the idle value of countdown, hence the clamp. A request already
// counting down keeps its old delay.
void ecrtSimModbusSetDelay(int cycles) { g_port.delay = cycles < 0 ? 0 : cycles; }
void ecrtSimModbusAddSlave(int address) { g_port.slaves[address & 0xF]; }

void ecrtSimModbusSetRegister(int address, int reg, uint16_t value)
{
    Slave *s = Find(address);
    if (s != nullptr && InTable(s, reg)) s->registers[reg] = value;
}

uint16_t ecrtSimModbusRegister(int address, int reg)
{
    Slave *s = Find(address);
    return s != nullptr && InTable(s, reg) ? s->registers[reg] : 0;
}

void ecrtSimModbusSetCoil(int address, int coil, int value)
{
    Slave *s = Find(address);
    // InTable measures the registers, of which a servo has 65536 while its coils stay at 256, so
    // the coil index needs its own bound.
    if (s != nullptr && InTable(s, coil) && coil < ECRTSIM_MODBUS_TABLE) s->coils[coil] = value != 0;
}

int ecrtSimModbusCoil(int address, int coil)
{
    Slave *s = Find(address);
    return s != nullptr && InTable(s, coil) && coil < ECRTSIM_MODBUS_TABLE ? s->coils[coil] : 0;
}

void ecrtSimModbusAddServo(int address)
{
    Slave &s = g_port.slaves[address & 0xF];
    s = Slave();
    s.registers.assign(0x10000, 0);
    s.servo = true;
}

int32_t ecrtSimModbusServoPosition(int address)
{
    Slave *s = Find(address);
    return s != nullptr && s->servo ? s->servoPos : 0;
}

int ecrtSimModbusServoStarts(int address)
{
    Slave *s = Find(address);
    return s != nullptr ? s->starts : 0;
}

void ecrtSimModbusFailRequests(int n) { g_port.exceptions = n < 0 ? 0 : n; }

void ecrtSimModbusSetSilent(int silent) { g_port.silent = silent != 0; }
int ecrtSimModbusAnswers(void) { return g_port.answers; }
