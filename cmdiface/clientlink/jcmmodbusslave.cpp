// Modbus TCP server of the controller: register tables, receive thread, state
// thread and the core functions that robot programs use on the tables.

#include "cmdiface/clientlink/jcmmodbusslave.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "basetools/modbusfloat.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/jcmmodbusdb.h"
#include "cmdiface/clientlink/jcmmodbusmaster.h"
#include "cmdiface/clientlink/jcmmodbustcp.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmcstatusgetters.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"

// Shared by the receive thread, the state thread and the core functions: a context, register
// tables, listening socket -1 while there is none, the error mark, then bind address, port and
// unit id. jcmModbusTCPInit fills the pointers and jcmModbusTCPRelease sets them back to null, so
// a null mb_mapping means that the server is not up.
MODBUS_SLAVE_PARAM modbusSlave = {nullptr, nullptr, -1, 0, "0.0.0.0", 502, 1};

// The first two are run flags: a release clears them and the thread loops end.
// modbusSlaveHasClient is set by the receive thread and gates the state thread, which does no work
// without a client.
static std::atomic<uint8_t> modbusAcceptFlag{0};
static std::atomic<uint8_t> modbusUpdateRobotStateFlag{0};
static std::atomic<uint8_t> modbusSlaveHasClient{0};
// Published by the receive thread so that jcmModbusTCPRelease, on another thread, can shut the
// connection down and wake a blocked modbus_receive.
static std::atomic<int> s_clientSocket{-1};
static pthread_t s_receiveThread, s_stateThread;
// They record which threads were really created, since joining a pthread_t that was never filled
// in is undefined.
static bool s_receiveStarted = false, s_stateStarted = false;

// Held for each reply, each image pass and each core write, so that no
// reader sees a float pair made of two writes.
static pthread_mutex_t s_tableLock = PTHREAD_MUTEX_INITIALIZER;

// Input register numbers of the state image. A float takes two registers, so a block of six takes
// 12: joint positions start at 340 and end at 351, and the speeds follow at 352. The analog and
// digital entries from 430 on are single registers.
#define MODBUS_STATE_ADDR_ENABLE 310
#define MODBUS_STATE_ADDR_TCPSPEED 330
#define MODBUS_STATE_ADDR_J1POS 340
#define MODBUS_STATE_ADDR_J1SPEED 352
#define MODBUS_STATE_ADDR_J1CURRENT 364
#define MODBUS_STATE_ADDR_J1TORQUE 376
#define MODBUS_STATE_ADDR_TCPPOSX 388
#define MODBUS_STATE_ADDR_TCPSPEEDX 400
#define MODBUS_STATE_ADDR_CTRLBOXAI0 430
#define MODBUS_STATE_ADDR_CTRLBOXAI1 432
#define MODBUS_STATE_ADDR_TOOLAI0 438
#define MODBUS_STATE_ADDR_CTRLBOXAO0 450
#define MODBUS_STATE_ADDR_CTRLBOXAO1 452
#define MODBUS_STATE_ADDR_TOOLAO0 458
#define MODBUS_STATE_ADDR_CTRLBOXDI 470

uint8_t jcmModbusSlaveHasClient(void) { return modbusSlaveHasClient.load(); }

// A connected client is not required: programs can fill and read the tables before one arrives.
static bool slaveReady(void) { return modbusSlave.connect_error == 0 && modbusSlave.mb_mapping != nullptr; }

static bool rangeOk(unsigned start, unsigned count, unsigned points)
{
    // The sum is formed in unsigned, wider than the uint8_t arguments, so start 250 with count 8
    // gives 258 and cannot wrap to a small, valid-looking 2. A range that ends exactly at points
    // is accepted.
    return count >= 1 && count <= 8 && start + count <= points;
}

// Analog point k from a register table, in the program's units.
static int readAnalogPoint(const uint16_t *regs, int k)
{
    // Points 0 to 15 are unsigned words, 16 to 31 signed words, and from 32 on float pairs. The
    // word 0xFFFF reads as 65535 at k = 3 but as -1 at k = 20. Float point 32 sits at register 68
    // + 64 = 132, point 33 at 134. Floats come back in thousandths with the rest cut off: 1.5
    // gives 1500.
    const int r = MODBUS_SLAVE_POINT_BASE + k;
    if (k < 16) return regs[r];
    if (k < 32) return (int16_t)regs[r];
    return (int)(ModbusFloatDcbaGet(&regs[68 + 2 * k]) * 1000.0f);
}

static void writeAnalogPoint(uint16_t *regs, int k, int value)
{
    // Mirror of readAnalogPoint, and both must keep the same layout. The cast keeps the low 16
    // bits, so -5 is stored as 65531 and reads back as -5 from a signed point. A float point
    // divides by 1000: 1500 is stored as 1.5.
    if (k < 32)
        regs[MODBUS_SLAVE_POINT_BASE + k] = (uint16_t)value;
    else
        ModbusFloatDcbaSet((float)(value / 1000.0), &regs[68 + 2 * k]);
}

int jcmModbusSlaveWriteDO(uint8_t start, uint8_t count, const uint8_t *status)
{
    // The controller's outputs live in the discrete inputs, which a Modbus client can read but not
    // write. The argument check comes before the readiness check, so a bad range gives 4 even
    // while the server is down.
    if (!rangeOk(start, count, MODBUS_SLAVE_DIGITAL_POINTS)) return 4;
    if (!slaveReady()) return -1;
    int rc = 0;
    pthread_mutex_lock(&s_tableLock);
    for (int i = 0; i < count; ++i) {
        // Statuses are checked as they are copied: with {1, 0, 2} the first two points are
        // written, then the loop ends and 4 is returned.
        if (status[i] > 1) {
            rc = 4;
            break;
        }
        modbusSlave.mb_mapping->tab_input_bits[MODBUS_SLAVE_POINT_BASE + start + i] = status[i];
    }
    pthread_mutex_unlock(&s_tableLock);
    return rc;
}

static int readBits(const uint8_t *bits, uint8_t start, uint8_t count, uint8_t *out)
{
    if (!rangeOk(start, count, MODBUS_SLAVE_DIGITAL_POINTS)) return 4;
    // Must come before the first use of bits: the callers pass null when there are no tables, and
    // this check returns -1 in that case.
    if (!slaveReady()) return -1;
    pthread_mutex_lock(&s_tableLock);
    for (int i = 0; i < count; ++i) out[i] = bits[MODBUS_SLAVE_POINT_BASE + start + i];
    pthread_mutex_unlock(&s_tableLock);
    return 0;
}

int jcmModbusSlaveReadDO(uint8_t start, uint8_t count, uint8_t *out)
{
    return readBits(modbusSlave.mb_mapping ? modbusSlave.mb_mapping->tab_input_bits : nullptr, start, count, out);
}

int jcmModbusSlaveReadDI(uint8_t start, uint8_t count, uint8_t *out)
{
    // Program inputs are the coils, the bit table that a client can write.
    return readBits(modbusSlave.mb_mapping ? modbusSlave.mb_mapping->tab_bits : nullptr, start, count, out);
}

int jcmModbusSlaveWriteAO(uint8_t start, uint8_t count, const int *values)
{
    if (!rangeOk(start, count, MODBUS_SLAVE_ANALOG_POINTS)) return 4;
    if (!slaveReady()) return -1;
    // One lock spans the whole loop, so a client that reads several points in one request gets
    // them from before or after this call, not a mixture.
    pthread_mutex_lock(&s_tableLock);
    for (int i = 0; i < count; ++i) writeAnalogPoint(modbusSlave.mb_mapping->tab_input_registers, start + i, values[i]);
    pthread_mutex_unlock(&s_tableLock);
    return 0;
}

static int readAnalog(bool holding, uint8_t start, uint8_t count, int *out)
{
    if (!rangeOk(start, count, MODBUS_SLAVE_ANALOG_POINTS)) return 4;
    if (!slaveReady()) return -1;
    pthread_mutex_lock(&s_tableLock);
    // Holding registers carry what the client wrote (AI), input registers what the program wrote
    // (AO). Picked after slaveReady, as mb_mapping may be null before it.
    const uint16_t *regs =
        holding ? modbusSlave.mb_mapping->tab_registers : modbusSlave.mb_mapping->tab_input_registers;
    for (int i = 0; i < count; ++i) out[i] = readAnalogPoint(regs, start + i);
    pthread_mutex_unlock(&s_tableLock);
    return 0;
}

int jcmModbusSlaveReadAO(uint8_t start, uint8_t count, int *out) { return readAnalog(false, start, count, out); }

int jcmModbusSlaveReadAI(uint8_t start, uint8_t count, int *out) { return readAnalog(true, start, count, out); }

// Checks reached() every 100 ms, waitMs / 100 times and at least once; a
// program stop since the wait began ends it.
template <typename Reached>
static int waitSteps(int waitMs, Reached reached)
{
    // Taken before the first check, so a stop that comes at any time during the wait is noticed.
    // It ends the wait with 0, the same result as a state that was reached.
    const uint32_t stops = jciLuaStopCount();
    // waitMs 250 gives two checks, at about 0 and 100 ms, and -2 after about 200 ms. Zero or a
    // negative time still gives one check, followed by a 100 ms sleep.
    int n = waitMs / 100;
    if (n < 1) n = 1;
    for (int i = 0; i < n; ++i) {
        if (reached() || jciLuaStopSince(stops)) return 0;
        usleep(100 * 1000);
    }
    return -2;
}

int jcmModbusSlaveWaitDI(uint8_t index, uint8_t status, int waitMs)
{
    if (index >= MODBUS_SLAVE_DIGITAL_POINTS || status > 1) return 4;
    if (!slaveReady()) return -1;
    // The table lock is taken inside each read and is free during the sleeps; holding it through
    // the wait would keep the receive thread from storing the very coil that is awaited.
    return waitSteps(waitMs, [&] {
        uint8_t v = 0;
        jcmModbusSlaveReadDI(index, 1, &v);
        return v == status;
    });
}

int jcmModbusSlaveWaitAI(uint8_t index, uint8_t waitType, int value, int waitMs)
{
    if (index >= MODBUS_SLAVE_ANALOG_POINTS) return 4;
    if (!slaveReady()) return -1;
    return waitSteps(waitMs, [&] {
        int v = 0;
        jcmModbusSlaveReadAI(index, 1, &v);
        // Type 0 waits for greater, any other type for less; an equal value satisfies neither. The
        // limit is in program units, so 1.5 on a float point is compared as 1500.
        return waitType == 0 ? v > value : v < value;
    });
}

static bool isInterfaceAddress(const char *ip)
{
    static const char *const kSections[2][2] = {{"eth0", "eth0_IP"}, {"eth1", "eth1_IP"}};
    for (const auto &s : kSections) {
        char value[128] = "";
        int line = 0;
        // The match is by text against the configured addresses of the two interfaces, so another
        // spelling of the same address is refused.
        if (ConfigFindEntry(MODBUS_ROBOT_CONFIG, s[0], s[1], &line, value) == 0 && strcmp(value, ip) == 0)
            return true;
    }
    return false;
}

int jcmModbusSlaveSetParam(const char *ip, uint16_t port, uint8_t slaveId)
{
    // The length check keeps the snprintf below from cutting the address short. Returns -2 for a
    // refused address and 1 when saving failed; in the latter case the new values already stand in
    // memory.
    if (ip == nullptr || strlen(ip) >= sizeof modbusSlave.ip || !isInterfaceAddress(ip)) return -2;
    // The running server keeps its context: the settings act from the next start.
    snprintf(modbusSlave.ip, sizeof modbusSlave.ip, "%s", ip);
    modbusSlave.port = port;
    modbusSlave.slaveId = slaveId;
    return jcmModbusSlaveSaveParam() == 0 ? 0 : 1;
}

int jcmModbusSlaveGetParam(char *ip, uint16_t *port, uint8_t *slaveId)
{
    // Copies the full array, not just the string, so the caller's buffer must be as large as
    // modbusSlave.ip.
    memcpy(ip, modbusSlave.ip, sizeof modbusSlave.ip);
    *port = modbusSlave.port;
    *slaveId = modbusSlave.slaveId;
    return 0;
}

int jcmGetModbusSlaveDIStatus(int start, int number, uint8_t *out)
{
    // start is a raw coil number here, without MODBUS_SLAVE_POINT_BASE. Start 549 with 50 coils is
    // accepted and ends at coil 598. A negative number can pass this test but is caught by the
    // next one.
    if (start < 0 || start + number > 599) return -2;
    if (number < 1 || number > 50) return -3;
    if (!slaveReady()) return -1;
    pthread_mutex_lock(&s_tableLock);
    memcpy(out, &modbusSlave.mb_mapping->tab_bits[start], number);
    pthread_mutex_unlock(&s_tableLock);
    return 0;
}

int jcmModbusSlaveGetCurValue(uint8_t *connState, uint16_t *DI, uint16_t *DO, int *AI, int *AO, int *ctrlDIState,
                              uint16_t *ctrlRobotState)
{
    // Cleared first because a server without tables returns 0 below, and the caller then gets
    // zeros instead of leftovers. DI and DO need room for 8 words, AI and AO for 64 ints.
    memset(DI, 0, 8 * sizeof *DI);
    memset(DO, 0, 8 * sizeof *DO);
    memset(AI, 0, 64 * sizeof *AI);
    memset(AO, 0, 64 * sizeof *AO);
    *ctrlDIState = 0;
    *ctrlRobotState = 0;
    *connState = 0;
    modbus_mapping_t *m = modbusSlave.mb_mapping;
    if (m == nullptr) return 0;
    *connState = modbusSlaveHasClient.load();
    pthread_mutex_lock(&s_tableLock);
    for (int b = 0; b < MODBUS_SLAVE_DIGITAL_POINTS; ++b) {
        // Packs 16 points to a word, lowest point in the lowest bit: point 17 lands in word 1, bit
        // 1.
        DI[b / 16] |= (uint16_t)((m->tab_bits[MODBUS_SLAVE_POINT_BASE + b] & 1) << (b % 16));
        DO[b / 16] |= (uint16_t)((m->tab_input_bits[MODBUS_SLAVE_POINT_BASE + b] & 1) << (b % 16));
    }
    for (int k = 0; k < MODBUS_SLAVE_ANALOG_POINTS; ++k) {
        AI[k] = readAnalogPoint(m->tab_registers, k);
        AO[k] = readAnalogPoint(m->tab_input_registers, k);
    }
    // These two groups are read at their own coil addresses, apart from the program points, with
    // the first coil in bit 0.
    for (int b = 0; b < MODBUS_COILS_CTRL_DI_NUM; ++b)
        *ctrlDIState |= (m->tab_bits[MODBUS_COILS_CTRL_DI_START + b] & 1) << b;
    for (int b = 0; b < MODBUS_COILS_CTRL_FUNC_NUM; ++b)
        *ctrlRobotState |= (uint16_t)((m->tab_bits[MODBUS_COLIS_CTRL_FUNC_START + b] & 1) << b);
    pthread_mutex_unlock(&s_tableLock);
    return 0;
}

// ---- state image ----

static void putFloats(uint16_t *regs, int addr, const double *v, int n)
{
    // Value i goes to addr + 2 * i, so the third joint position is at 340 + 4 = 344.
    for (int i = 0; i < n; ++i) ModbusFloatDcbaSet((float)v[i], &regs[addr + 2 * i]);
}

void jcmModbusSlaveUpdateRobotState(void)
{
    if (modbusSlave.mb_mapping == nullptr) return;
    STATUS_FBK st;
    memset(&st, 0, sizeof st);
    // The status, cycle record and interim values are gathered before s_tableLock is taken, which
    // keeps the lock time short and client replies and program access waiting less.
    jmcReadStatus(&st);
    int enable = 0, mainCode = 0, subCode = 0;
    uint8_t emerg = 0, collision = 0, done = 0, ss0 = 0, ss1 = 0;
    uint32_t doneCount = 0;
    double current[6] = {0};
    jmcGetEnableDone(&enable);
    jmcGetEmergencyStopStatus(&emerg);
    jmcGetMCErrorCode(&mainCode, &subCode);
    jmcGetCollisionState(&collision);
    jmcMotionDoneState(&done, &doneCount);
    jmcGetSafetyStop0State(&ss0);
    jmcGetSafetyStop1State(&ss1);
    // The speeds and currents from one copy of the motion cycle's record.
    CYCLE_STATE cycle;
    jmcReadCycleState(&cycle);
    kxmcGetJointCurrent(&cycle, current);
    const double tcpSpeed = cycle.actualTcp.path;
    const VECT &lin = cycle.actualTcp.pathXYZ, &rot = cycle.actualTcp.oriXYZ;

    const double pos[6] = {st.axisPos.a1, st.axisPos.a2, st.axisPos.a3, st.axisPos.a4, st.axisPos.a5, st.axisPos.a6};
    double torque[6];
    // Joints 1 to 3 pass the feedback unchanged, joints 4 to 6 scale it: a feedback of 2.0 gives
    // 2.0 at joint 3 and 0.64 at joint 4.
    for (int j = 0; j < 6; ++j) torque[j] = st.currentFeedback[j] * (j >= 3 ? 0.32 : 1.0);
    const double cart[6] = {st.cartPos.x, st.cartPos.y, st.cartPos.z, st.cartPos.a, st.cartPos.b, st.cartPos.c};
    const double tcpVel[6] = {lin.x, lin.y, lin.z, rot.x, rot.y, rot.z};

    pthread_mutex_lock(&s_tableLock);
    uint16_t *r = modbusSlave.mb_mapping->tab_input_registers;
    r[310] = (uint16_t)enable;
    r[311] = st.mode;
    // In run mode 1 the register tells whether an interpreter is active: 2 if the file or the
    // command state is 1, otherwise 1. Other run modes are passed through as they are.
    if (st.runMode == 1) {
        uint8_t file = 0, cmd = 0;
        jciGetLuaFileInterpreterState(&file);
        jciGetLuaCmdInterpreterState(&cmd);
        if (file != 1 && cmd != 1)
            r[312] = 1;
        else
            r[312] = 2;
    } else {
        r[312] = st.runMode;
    }
    r[313] = (uint16_t)st.toolNum;
    r[314] = (uint16_t)st.workPieceNum;
    r[315] = emerg;
    r[316] = (uint16_t)st.softLimitError;
    r[317] = (uint16_t)mainCode;
    r[318] = (uint16_t)subCode;
    r[319] = collision;
    r[320] = done;
    r[321] = ss0;
    r[322] = ss1;
    putFloats(r, MODBUS_STATE_ADDR_TCPSPEED, &tcpSpeed, 1);
    putFloats(r, MODBUS_STATE_ADDR_J1POS, pos, 6);
    putFloats(r, MODBUS_STATE_ADDR_J1SPEED, st.jointVelFeedback, 6);
    putFloats(r, MODBUS_STATE_ADDR_J1CURRENT, current, 6);
    putFloats(r, MODBUS_STATE_ADDR_J1TORQUE, torque, 6);
    putFloats(r, MODBUS_STATE_ADDR_TCPPOSX, cart, 6);
    putFloats(r, MODBUS_STATE_ADDR_TCPSPEEDX, tcpVel, 6);
    // From here on the values are copied as they come, one register each, without the float
    // conversion used above.
    r[MODBUS_STATE_ADDR_CTRLBOXAI0] = st.adcInput[0];
    r[MODBUS_STATE_ADDR_CTRLBOXAI1] = st.adcInput[1];
    r[MODBUS_STATE_ADDR_TOOLAI0] = st.axle_adcInput[0];
    r[MODBUS_STATE_ADDR_CTRLBOXAO0] = st.dacOutput[0];
    r[MODBUS_STATE_ADDR_CTRLBOXAO1] = st.dacOutput[1];
    r[MODBUS_STATE_ADDR_TOOLAO0] = st.axle_dacOutput[0];
    r[MODBUS_STATE_ADDR_CTRLBOXDI] = st.pioInput[0];
    r[MODBUS_STATE_ADDR_CTRLBOXDI + 1] = st.axlePioInput[0];
    r[MODBUS_STATE_ADDR_CTRLBOXDI + 2] = st.pioOutput[0];
    r[MODBUS_STATE_ADDR_CTRLBOXDI + 3] = st.axlePioOutput[0];
    pthread_mutex_unlock(&s_tableLock);
}

// Sleeps ms in steps of at most 10 ms so a release is seen soon.
static void sleepWhile(const std::atomic<uint8_t> &flag, int ms)
{
    // For 25 ms it sleeps 10, 10 and 5 ms and looks at the flag before each step, so a join waits
    // about 10 ms at most for this sleep.
    for (int t = 0; t < ms && flag.load(); t += 10) usleep((ms - t < 10 ? ms - t : 10) * 1000);
}

static void *jcmModbusSlaveUpdateRobotStateThreadFuns(void *)
{
    Write_Log(LOG_INFO, "modbus slave update robot state thread is %d", (int)syscall(SYS_gettid));
    while (modbusUpdateRobotStateFlag.load()) {
        // Without a client the image is left as it was. The 1 ms pause makes the first refresh
        // follow a new connection quickly; after that it runs about every 100 ms.
        if (!modbusSlaveHasClient.load()) {
            usleep(1000);
            continue;
        }
        jcmModbusSlaveUpdateRobotState();
        sleepWhile(modbusUpdateRobotStateFlag, 100);
    }
    return nullptr;
}

static void setKeepAlive(int sock)
{
    // Probing starts after 2 s of silence and one unanswered probe, 1 s later, drops the
    // connection. modbus_receive waits without a time limit and one client is served at a time, so
    // a peer that vanished would otherwise block the next one.
    int on = 1, idle = 2, intvl = 1, cnt = 1;
    setsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(sock, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(sock, IPPROTO_TCP, TCP_KEEPINTVL, &intvl, sizeof intvl);
    setsockopt(sock, IPPROTO_TCP, TCP_KEEPCNT, &cnt, sizeof cnt);
}

// Where a Modbus TCP request keeps its length and function code.
static const int kMbapLengthOffset = 4;
// Two bytes each for transaction id, protocol id and length, one for the unit id; the function
// code therefore sits at index 7.
static const int kMbapHeaderLength = 7;
// How long the rest of a request that has begun to arrive is waited for.
static const int kRequestRestWaitMs = 500;

// libmodbus reads a request of a function it does not know only up to the
// function code; the rest its header declares is read and dropped, so that
// the next request is read from its start.
static void dropUnreadRest(int sock, const uint8_t *query, int received)
{
    // The length field counts the bytes after itself, hence the 6 before them: a length of 10
    // declares 16 bytes, and with 8 received 8 are left to drop. A request read in full leaves 0
    // and the loop does not run.
    int declared = 6 + ((query[kMbapLengthOffset] << 8) | query[kMbapLengthOffset + 1]);
    // The cap also keeps recv within rest, whatever length the header declares.
    if (declared > MODBUS_TCP_MAX_ADU_LENGTH) declared = MODBUS_TCP_MAX_ADU_LENGTH;
    uint8_t rest[MODBUS_TCP_MAX_ADU_LENGTH];
    for (int left = declared - received; left > 0;) {
        struct pollfd ready = {sock, POLLIN, 0};
        // The limit applies to each wait, not to the total. Without it a client that declares more
        // than it sends would hold the thread in recv.
        if (poll(&ready, 1, kRequestRestWaitMs) <= 0) return;
        const ssize_t n = recv(sock, rest, (size_t)left, 0);
        if (n <= 0) return;
        left -= (int)n;
    }
}

// libmodbus's reply answers read exception status with nothing at all, and a
// code of 0x80 or above with an exception whose code wraps round to that of
// a plain function: those get the illegal-function exception from here.
static bool libraryAnswersRight(uint8_t function)
{
    return function != MODBUS_FC_READ_EXCEPTION_STATUS && function < 0x80;
}

static void replyIllegalFunction(int sock, const uint8_t *query)
{
    uint8_t rsp[kMbapHeaderLength + 2];
    memcpy(rsp, query, kMbapLengthOffset);  // transaction and protocol ids
    rsp[kMbapLengthOffset] = 0;
    rsp[kMbapLengthOffset + 1] = 3;  // unit id, function and exception code
    rsp[6] = query[6];
    // Setting the bit with OR leaves a code that already has it unchanged: 0x07 becomes 0x87 and
    // 0x81 stays 0x81, where an addition would wrap to 0x01.
    rsp[kMbapHeaderLength] = (uint8_t)(query[kMbapHeaderLength] | 0x80);
    rsp[kMbapHeaderLength + 1] = MODBUS_EXCEPTION_ILLEGAL_FUNCTION;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would by default end the process.
    if (send(sock, rsp, sizeof rsp, MSG_NOSIGNAL) != (ssize_t)sizeof rsp)
        Write_Log(LOG_WARN, "modbus slave exception reply failed: %s", strerror(errno));
}

static void *jcmModbusSlaveReceiveThreadFuns(void *)
{
    Write_Log(LOG_INFO, "modbus slave recv thread is %d", (int)syscall(SYS_gettid));
    modbus_t *ctx = modbusSlave.ctx;
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (modbusAcceptFlag.load()) {
        if (modbusSlave.s < 0) {
            modbusSlave.connect_error = 1;
            Write_Log(LOG_WARN, "modbus slave create:accept() failed on port %d", modbusSlave.port);
            return nullptr;
        }
        int client = modbus_tcp_accept(ctx, &modbusSlave.s);
        if (client < 0) {
            // A release shuts the listening socket down; any other failure
            // is retried after a short pause.
            if (modbusAcceptFlag.load()) usleep(10 * 1000);
            continue;
        }
        s_clientSocket.store(client);
        setKeepAlive(client);
        modbusSlaveHasClient.store(1);
        int rc;
        // Received outside the lock, since this can block as long as the client is silent. A
        // close, an error or a shutdown from jcmModbusTCPRelease ends the loop.
        while ((rc = modbus_receive(ctx, query)) > 0) {
            // Must precede both kinds of answer, or the unread bytes would be taken for the start
            // of the next request.
            dropUnreadRest(client, query, rc);
            if (!libraryAnswersRight(query[kMbapHeaderLength])) {
                replyIllegalFunction(client, query);
                continue;
            }
            // The reply both reads tables and stores what the client writes, so it excludes the
            // state image and the core functions.
            pthread_mutex_lock(&s_tableLock);
            modbus_reply(ctx, query, rc, modbusSlave.mb_mapping);
            pthread_mutex_unlock(&s_tableLock);
        }
        modbusSlaveHasClient.store(0);
        if (rc == -1)
            Write_Log(LOG_WARN, "modbus slave Connection closed by the client or error");
        else
            Write_Log(LOG_WARN, "modbus slave Connection receive failed");
        // Withdrawn before the close, so the published number does not name a closed descriptor
        // that the system may hand out again.
        s_clientSocket.store(-1);
        if (client > 0) close(client);
        // The context outlives the connection and is used for the next accept; it must not keep
        // the closed descriptor.
        modbus_set_socket(ctx, -1);
    }
    return nullptr;
}

// The slave's and the master's threads: on CPU 1 with the other client-side
// threads; a machine without it runs them anywhere.
int jcmModbusStartThread(pthread_t *t, void *(*fn)(void *))
{
    return SysThreadCreate(t, "modbus", 1, 0, 0, fn, nullptr);
}

int jcmModbusTCPInit(void)
{
    // Comes first because the address, port and unit id used below are read from modbusSlave. A
    // later failure returns -1 and leaves the earlier steps in place for jcmModbusTCPRelease.
    jcmModbusTCPParamInit();
    jcmModbusMasterAddressInit();
    if (jcmModbusMasterStart() != 0) {
        Write_Log(5, "failed to create jcmModbusMasterThreadFuns");
        return -1;
    }
    char bindIp[20];
    memcpy(bindIp, modbusSlave.ip, sizeof bindIp);
    // Changes the local copy alone, so the configured address still shows in
    // jcmModbusSlaveGetParam and is what gets saved.
    if (exhalBindLoopback()) snprintf(bindIp, sizeof bindIp, "127.0.0.1");
    modbusSlave.connect_error = 0;
    modbusSlave.s = -1;

    modbusSlave.mb_mapping = modbus_mapping_new(MODBUS_SLAVE_COILS, MODBUS_SLAVE_DISCRETE_INPUTS,
                                                MODBUS_SLAVE_HOLDING_REGISTERS, MODBUS_SLAVE_INPUT_REGISTERS);
    if (modbusSlave.mb_mapping == nullptr) {
        Write_Log(LOG_ERR, "Failed to allocate the mapping: %s", modbus_strerror(errno));
        return -1;
    }
    modbusSlave.ctx = modbus_new_tcp(bindIp, modbusSlave.port);
    if (modbusSlave.ctx == nullptr) return -1;
    modbus_set_slave(modbusSlave.ctx, modbusSlave.slaveId);
    // Zero means no time limit for the start of a request, so an idle client stays connected;
    // keep-alive and the shutdown on release end the wait.
    modbus_set_indication_timeout(modbusSlave.ctx, 0, 0);
    // Listening before the thread starts lets a client connect as soon as
    // the start-up returns; a failed listen ends the thread at its first look.
    modbusSlave.s = modbus_tcp_listen(modbusSlave.ctx, 1);
    // A failed listen is logged but does not fail the start-up: the tables exist and programs can
    // still use them.
    if (modbusSlave.s < 0)
        Write_Log(LOG_ERR, "modbus slave bind to %s port %d failed: %s", bindIp, modbusSlave.port,
                  modbus_strerror(errno));

    // Set before the threads are created, since their loops test the flags first and would end at
    // once.
    modbusAcceptFlag.store(1);
    modbusUpdateRobotStateFlag.store(1);
    // Without a listening socket there is nothing to receive: no thread that
    // would end at once and stay unjoined.
    if (modbusSlave.s >= 0) {
        if (jcmModbusStartThread(&s_receiveThread, jcmModbusSlaveReceiveThreadFuns) != 0) {
            Write_Log(5, "failed to create ModbusSlaveReceiveThread");
            return -1;
        }
        s_receiveStarted = true;
    }
    if (jcmModbusStartThread(&s_stateThread, jcmModbusSlaveUpdateRobotStateThreadFuns) != 0) {
        Write_Log(5, "failed to create threadModbusSlaveRobotState");
        return -1;
    }
    s_stateStarted = true;
    return 0;
}

void jcmModbusTCPRelease(void)
{
    // The polling thread must have stopped before the reset frees the contexts it uses.
    jcmModbusMasterStop();
    jcmModbusMasterReset();
    // Cleared before the sockets are shut down, so that a thread woken from accept or receive
    // finds the flag at 0 and leaves instead of accepting again.
    modbusAcceptFlag.store(0);
    modbusUpdateRobotStateFlag.store(0);
    // shutdown wakes the thread blocked in accept, which a plain close would not reliably do on
    // Linux. The close waits until after the join.
    if (modbusSlave.s >= 0) shutdown(modbusSlave.s, SHUT_RDWR);
    int client = s_clientSocket.load();
    if (client >= 0) shutdown(client, SHUT_RDWR);
    // Both joins come before anything is freed, because the threads use the context and the tables
    // until they return.
    if (s_receiveStarted) pthread_join(s_receiveThread, nullptr);
    if (s_stateStarted) pthread_join(s_stateThread, nullptr);
    s_receiveStarted = s_stateStarted = false;
    if (modbusSlave.s >= 0) close(modbusSlave.s);
    modbusSlave.s = -1;
    if (modbusSlave.ctx != nullptr) {
        modbus_set_socket(modbusSlave.ctx, -1);
        modbus_free(modbusSlave.ctx);
    }
    modbusSlave.ctx = nullptr;
    if (modbusSlave.mb_mapping != nullptr) modbus_mapping_free(modbusSlave.mb_mapping);
    // With the pointer null, slaveReady is false and later core calls return -1.
    modbusSlave.mb_mapping = nullptr;
    modbusSlave.connect_error = 0;
    modbusSlaveHasClient.store(0);
}
