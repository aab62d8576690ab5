// Laser seam sensors' requests and replies: protocol 101 speaks its own
// 4-byte requests, 102 to 105 are Modbus TCP with fixed transaction ids.

#include "peridrv/jdevlaserprotocol.h"

#include <modbus.h>
#include <string.h>

#include "basetools/modbusfloat.h"
#include "basetools/sharedword.h"

// Builds the request bytes for one numbered sensor command and turns the sensor's reply into
// results in a shared block. jdevMakeDataPacket picks a builder by protocol number, and the
// builder appends its bytes through Request. jdevParseDataPacket reads the reply at fixed offsets;
// for protocols 102 to 105 it tells writes from reads by the echoed transaction id and one query
// from another by the byte count, because the pending command is not passed in. Results are stored
// in ltsb under ltsbResultMutex, while weld_id is loaded as a single byte without that lock.
LASER_TARCK_SENSOR_BLOCK ltsb;
LASER_TRACK_SENSOR_CMD ltsc;
pthread_mutex_t ltsbResultMutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

// Transaction ids: "4?" marks every write, "Fc" every read.
const uint8_t kWriteTid[2] = {0x34, 0x3F};
const uint8_t kReadTid[2] = {0x46, 0x63};
const uint8_t kUnitId = 1;

// Append cursor over the caller's buffer: len is the next write position and in the end the
// request size, so it must start at 0. Nothing here checks the room, so a new request has to fit
// the caller's 20 bytes. The longest one now is a two-register write: 7 header bytes, 6 for
// function, address, count and byte count, and 4 of data, 17 in all.
struct Request {
    uint8_t *buf;
    int len;
    void byte(int v) { buf[len++] = (uint8_t)v; }
    void word(int v)
    {
        byte((v >> 8) & 0xFF);
        byte(v & 0xFF);
    }
    // MBAP header; length counts from the unit identifier on.
    void head(const uint8_t *tid, int rest)
    {
        byte(tid[0]);
        byte(tid[1]);
        word(0);
        word(rest);
        byte(kUnitId);
    }
};

// Function 16: n registers from addr.
void WriteRegs(Request &r, int addr, const uint16_t *values, int n)
{
    // The 7 covers unit id, function, address, register count and byte count; one register gives a
    // length field of 9, two give 11.
    r.head(kWriteTid, 7 + 2 * n);
    r.byte(16);
    r.word(addr);
    r.word(n);
    r.byte(2 * n);
    for (int i = 0; i < n; ++i) r.word(values[i]);
}

void WriteReg16(Request &r, int addr, uint16_t value) { WriteRegs(r, addr, &value, 1); }

void WriteTwo16(Request &r, int addr, uint16_t v0, uint16_t v1)
{
    uint16_t values[2] = {v0, v1};
    WriteRegs(r, addr, values, 2);
}

// Function 6: one register.
void WriteReg6(Request &r, int addr, uint16_t value)
{
    r.head(kWriteTid, 6);
    r.byte(6);
    r.word(addr);
    r.word(value);
}

// Function 3: n registers from addr.
void ReadRegs(Request &r, int addr, int n)
{
    r.head(kReadTid, 6);
    r.byte(3);
    r.word(addr);
    r.word(n);
}

void Make101(uint8_t cmd, uint8_t weldId, Request &r)
{
    static const uint8_t table[12][3] = {
        {0, 0, 0}, {4, 1, 0}, {4, 1, 1}, {4, 1, 0}, {4, 1, 1}, {4, 1, 0},
        {4, 1, 1}, {4, 1, 0}, {7, 1, 1}, {7, 6, 1}, {7, 6, 1}, {7, 1, 1},
    };
    LASER_TRACK_SENSOR_CMD c = {0, 0, 0, 0};
    if (cmd >= 1 && cmd <= 11) {
        c.rw_flag = table[cmd][0];
        c.num_para = table[cmd][1];
        c.cmd_id = cmd;
        // Command 1 is the one whose parameter is not a constant: with weld_id 5 the request is 4,
        // 1, 1, 5, while command 10 is 7, 6, 10, 1.
        c.param = cmd == 1 ? weldId : table[cmd][2];
    }
    ltsc = c;
    r.byte(c.rw_flag);
    r.byte(c.num_para);
    r.byte(c.cmd_id);
    r.byte(c.param);
}

void Make102(uint8_t cmd, uint8_t weldId, Request &r)
{
    switch (cmd) {
    // A program number of 64 or more is sent as 0.
    case 1: WriteReg16(r, 6, weldId < 64 ? weldId : 0); break;
    case 2: WriteTwo16(r, 4, 0x00FF, 0x00FF); break;
    case 3: WriteTwo16(r, 4, 0, 0); break;
    case 4:
    // Search and tracking share register 5 on this protocol, so a stop of either clears what the
    // other has set.
    case 6: WriteReg16(r, 5, 0x00FF); break;
    case 5:
    case 7: WriteReg16(r, 5, 0); break;
    case 10: ReadRegs(r, 0, 5); break;
    case 11: ReadRegs(r, 6, 1); break;
    default: break;  // 8 and 9: the sensor has no camera-frame query
    }
}

void Make103(uint8_t cmd, uint8_t weldId, Request &r)
{
    switch (cmd) {
    case 1: WriteReg16(r, 0x0102, weldId); break;
    case 2: WriteReg16(r, 0x0100, 1); break;
    case 3: WriteReg16(r, 0x0100, 0); break;
    case 10: ReadRegs(r, 2, 5); break;
    case 11: ReadRegs(r, 0x0102, 1); break;
    // Commands 4 to 9 end here and leave the length at 0.
    default: break;
    }
}

void Make104(uint8_t cmd, uint8_t weldId, Request &r)
{
    switch (cmd) {
    case 1: {
        uint16_t regs[2] = {0, 0};
        // The program number travels as a float in two registers; a number above 5 leaves both
        // registers 0, the bit pattern of 0.0.
        if (weldId <= 5) ModbusFloatDcbaSet((float)weldId, regs);
        WriteRegs(r, 20, regs, 2);
        break;
    }
    case 2: WriteTwo16(r, 2, 0x3E7E, 0x0000); break;
    case 3: WriteTwo16(r, 2, 0, 0); break;
    case 10: ReadRegs(r, 0x0088, 8); break;
    case 11: ReadRegs(r, 20, 2); break;
    default: break;
    }
}

void Make105(uint8_t cmd, uint8_t weldId, Request &r)
{
    switch (cmd) {
    case 1: WriteReg6(r, 1, weldId < 50 ? weldId : 0); break;
    case 2: WriteReg6(r, 2, 0x00FF); break;
    case 3: WriteReg6(r, 2, 0); break;
    case 4: WriteReg6(r, 3, 0x00FF); break;
    case 6: WriteReg6(r, 4, 0x00FF); break;
    case 10: ReadRegs(r, 0x001E, 7); break;
    case 11: ReadRegs(r, 1, 1); break;
    default: break;
    }
}

// Big-endian signed pair: bytes 0xFF and 0x9C give -100, which the scale 0.01 turns into -1.0.
int16_t S16(const uint8_t *b, int at) { return (int16_t)(((uint16_t)b[at] << 8) | b[at + 1]); }

// Register k of a read reply.
uint16_t Reg(const uint8_t *b, int k) { return (uint16_t)(((uint16_t)b[9 + 2 * k] << 8) | b[10 + 2 * k]); }

// Takes registers k and k + 1, so k = 4 reads reply bytes 17 to 20.
float DcbaAt(const uint8_t *b, int k)
{
    uint16_t regs[2] = {Reg(b, k), Reg(b, k + 1)};
    return ModbusFloatDcbaGet(regs);
}

void StorePos(WELD_POS *to, const WELD_POS &pos)
{
    // The whole struct is stored under the lock, so a reader holding it cannot pair x of one reply
    // with z of the next.
    pthread_mutex_lock(&ltsbResultMutex);
    *to = pos;
    pthread_mutex_unlock(&ltsbResultMutex);
}

void StoreConfigState(uint8_t state)
{
    pthread_mutex_lock(&ltsbResultMutex);
    ltsb.weld_config_state = state;
    pthread_mutex_unlock(&ltsbResultMutex);
}

int8_t Parse101(const uint8_t *b)
{
    if (b[0] != 'R' || b[1] != 'R' || b[2] != 'T') return -1;
    uint8_t cmd = b[3];
    uint8_t status = b[4];
    // Acknowledgements of commands 1 to 7 store nothing; the status byte is the whole result.
    if (cmd >= 1 && cmd <= 7) return (int8_t)status;
    if (status != 0 && status != 1) return -1;
    // Status 0 is still an accepted reply: it stores zeroed results, so an earlier position does
    // not stay behind as if it were current.
    bool ok = status == 1;
    switch (cmd) {
    case 8: {
        CAMERA_STATUS cs = {0, 0, 0};
        // Bits 0, 1 and 2 of byte 6 become the three fields in order: 5 gives 1, 0, 1.
        if (ok) cs = {(uint8_t)(b[6] & 1), (uint8_t)((b[6] >> 1) & 1), (uint8_t)((b[6] >> 2) & 1)};
        pthread_mutex_lock(&ltsbResultMutex);
        ltsb.camera_status = cs;
        pthread_mutex_unlock(&ltsbResultMutex);
        return 0;
    }
    case 9:
    case 10: {
        WELD_POS pos = {};
        if (ok) {
            pos.idenify = 1;
            // x, y and z arrive in hundredths, a, b and c in thousandths: a raw 1234 is 12.34 for
            // x and 1.234 for a.
            pos.x = (float)(S16(b, 5) * 0.01);
            pos.y = (float)(S16(b, 7) * 0.01);
            pos.z = (float)(S16(b, 9) * 0.01);
            pos.a = (float)(S16(b, 11) * 0.001);
            pos.b = (float)(S16(b, 13) * 0.001);
            pos.c = (float)(S16(b, 15) * 0.001);
        }
        StorePos(cmd == 9 ? &ltsb.camera_ref_weld_pos : &ltsb.laser_ref_weld_pos, pos);
        return 0;
    }
    case 11: StoreConfigState(ok ? b[5] : 0); return 0;
    default: return -1;
    }
}

bool IsWriteAck(const uint8_t *b)
{
    return b[0] == kWriteTid[0] && b[1] == kWriteTid[1] && b[2] == 0 && b[3] == 0 && b[6] == kUnitId;
}

bool IsReadData(const uint8_t *b)
{
    return b[0] == kReadTid[0] && b[1] == kReadTid[1] && b[2] == 0 && b[3] == 0 && b[6] == kUnitId;
}

// Only the low address byte is compared, so register 0x0102 of protocol 103 appears in its list as
// 2. In a function 16 reply byte 11 is the low byte of the register count: 1 after WriteReg16, 2
// after WriteTwo16.
int8_t AckStatus(const uint8_t *b, const uint8_t *addrs, int n)
{
    for (int i = 0; i < n; ++i)
        if (b[9] == addrs[i]) return (int8_t)b[11];
    return -1;
}

// Seam found or not, in the laser frame; the other fields are 0.
WELD_POS Seam(bool found) { WELD_POS p = {}; p.idenify = found ? 1 : 0; return p; }

int8_t ParseModbus(int protocol, const uint8_t *b)
{
    static const uint8_t acks102[] = {4, 5, 6}, acks103[] = {0, 1, 2}, acks104[] = {20, 1, 2},
                         acks105[] = {1, 2, 3, 4};
    if (IsWriteAck(b)) {
        switch (protocol) {
        case 102: return AckStatus(b, acks102, 3);
        case 103: return AckStatus(b, acks103, 3);
        case 104: return AckStatus(b, acks104, 3);
        default: return AckStatus(b, acks105, 4);
        }
    }
    if (!IsReadData(b)) return -1;
    // The byte count tells which query was answered, at two bytes per register: for protocol 102,
    // 10 is the five-register position and 2 the single program register.
    int count = b[8];
    if (protocol == 104) {
        if (count == 4) {
            // Adding 0.5 before the cut to an integer rounds the float: 2.9999 becomes 3.
            double v = (double)DcbaAt(b, 0) + 0.5;
            // A value no int holds (or not a number) would make the cast undefined.
            StoreConfigState(v > -2147483648.0 && v < 2147483648.0 ? (uint8_t)(int)v : 0);
            return 0;
        }
        if (count != 16) return -1;
        // Of the eight registers, 6 and 7 must both be 0 for a found seam; x is the float in 0 and
        // 1, z the one in 4 and 5.
        bool found = Reg(b, 6) == 0 && Reg(b, 7) == 0;
        WELD_POS p = Seam(found);
        if (found) {
            p.x = DcbaAt(b, 0);
            p.z = DcbaAt(b, 4);
        }
        StorePos(&ltsb.laser_ref_weld_pos, p);
        return 0;
    }
    if (count == 2) {
        StoreConfigState(b[10]);
        return 0;
    }
    WELD_POS p = {};
    if (protocol == 102 && count == 10) {
        // Byte 17 is the high byte of register 4. A value other than 0xFF or 0 rejects the reply
        // and leaves the stored position as it was.
        if (b[17] != 0xFF && b[17] != 0) return -1;
        p = Seam(b[17] == 0xFF);
        if (p.idenify) {
            // This sensor counts in tenths, protocol 103 in hundredths: a raw -125 is -12.5 here
            // and -1.25 there.
            p.x = (float)((int16_t)Reg(b, 0) * 0.1);
            p.z = (float)((int16_t)Reg(b, 1) * 0.1);
        }
    } else if (protocol == 103 && count == 10) {
        p = Seam(Reg(b, 0) != 0);
        if (p.idenify) {
            p.y = (float)((int16_t)Reg(b, 1) * 0.01);
            p.z = (float)((int16_t)Reg(b, 2) * 0.01);
        }
    } else if (protocol == 105 && count == 14) {
        p = Seam(Reg(b, 0) == 0x00FF);
        if (p.idenify) {
            // The low register comes first: 0x86A0 in register 3 and 0x0001 in register 4 make
            // 100000, which is stored as 100.0.
            int32_t y = (int32_t)(((uint32_t)Reg(b, 4) << 16) | Reg(b, 3));
            int32_t z = (int32_t)(((uint32_t)Reg(b, 6) << 16) | Reg(b, 5));
            p.y = (float)(y / 1000.0);
            p.z = (float)(z / 1000.0);
        }
    } else {
        return -1;
    }
    StorePos(&ltsb.laser_ref_weld_pos, p);
    return 0;
}

}  // namespace

int jdevMakeDataPacket(int protocol_id, uint8_t cmd, uint8_t *buffer, int *buffer_size)
{
    Request r = {buffer, 0};
    uint8_t weldId = SharedLoad(ltsb.weld_id);
    switch (protocol_id) {
    case LASER_PROTOCOL_101: Make101(cmd, weldId, r); break;
    case LASER_PROTOCOL_102: Make102(cmd, weldId, r); break;
    case LASER_PROTOCOL_103: Make103(cmd, weldId, r); break;
    case LASER_PROTOCOL_104: Make104(cmd, weldId, r); break;
    case LASER_PROTOCOL_105: Make105(cmd, weldId, r); break;
    default: break;
    }
    *buffer_size = r.len;
    return 0;
}

// The farthest byte read is 24, register 7 of protocol 104, so the buffer must have its full size
// whatever arrived. The zero fill matters for short replies: absent bytes then read as 0 and not
// as remains of an earlier reply.
int8_t jdevParseDataPacket(int protocol_id, uint8_t *buffer, uint8_t len)
{
    (void)len;  // fixed positions of the zero-filled reply buffer
    if (protocol_id == LASER_PROTOCOL_101) return Parse101(buffer);
    if (protocol_id >= LASER_PROTOCOL_102 && protocol_id <= LASER_PROTOCOL_105)
        return ParseModbus(protocol_id, buffer);
    return 0;
}
