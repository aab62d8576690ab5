// Safety-signal handlers.

#include "motionctl/iofault/jmcsafetysignal.h"
#include "motionctl/iofault/jmcsafetysignal_testhooks.h"

#include <stdint.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Level of one input and the level it had in the previous call.
struct Edge {
    bool initialised;
    uint8_t last;
};

struct DiLevel {
    uint8_t level;
    uint8_t configured;
};

DiLevel readDi(uint8_t function)
{
    DiLevel d = {0, 0};
    diConfigHandle(function, &d.level, &d.configured);
    return d;
}

// A DI input starts at the level of its first reading, so an input already
// active at start-up is no edge.
void initialise(Edge &e, uint8_t level)
{
    if (e.initialised) return;
    e.last = level;
    e.initialised = true;
}

bool rose(const Edge &e, uint8_t level) { return e.last == 0 && level == 1; }
bool fell(const Edge &e, uint8_t level) { return e.last == 1 && level == 0; }

bool safetyStopActive(void)
{
    uint8_t s0 = 0, s1 = 0;
    jmcGetSafetyStop0State(&s0);
    jmcGetSafetyStop1State(&s1);
    return s0 == 1 || s1 == 1;
}

// One reduced-speed mode with a flag: its DI (0 without one) or a held
// request of the Modbus slave switches it on.
void reduceMode(uint8_t function, int mode, uint8_t request, Edge &di, Edge &modbus, uint8_t &flag)
{
    const DiLevel d = readDi(function);
    initialise(di, d.level);
    initialise(modbus, request);
    if (d.configured == 1) {
        if (rose(di, d.level)) Write_Log(LOG_INFO, "reduceMode%d in", mode);
        if (fell(di, d.level)) Write_Log(LOG_INFO, "reduceMode%d out", mode);
    }
    if (rose(modbus, request)) Write_Log(LOG_INFO, "modbusTcp reduceMode%d in", mode);
    if (fell(modbus, request)) Write_Log(LOG_INFO, "modbusTcp reduceMode%d out", mode);
    const uint8_t diOn = d.configured == 1 ? d.level : 0;
    SharedStore(flag, (diOn == 1 || request == 1) ? 1 : 0);
    di.last = d.level;
    modbus.last = request;
}

// The levels each handler saw in its previous call, kept from cycle to cycle.
Edge doorEdge, doorResumeEdge;
Edge pauseEdge, pauseResumeEdge;
// Both safety-stop inputs start at 0: one active at start-up acts in the
// first healthy cycle.
uint8_t safetyStopLast[2];
Edge emergencyStopInEdge[2];
Edge reduceDiEdge[3], reduceModbusEdge[3];

}  // namespace

void safetySignalStateReset(void)
{
    doorEdge = doorResumeEdge = Edge{};
    pauseEdge = pauseResumeEdge = Edge{};
    safetyStopLast[0] = safetyStopLast[1] = 0;
    for (Edge &e : emergencyStopInEdge) e = Edge{};
    for (int i = 0; i < 3; i++) reduceDiEdge[i] = reduceModbusEdge[i] = Edge{};
}

int safetyDoorSignalHandle(void)
{
    Edge &resumeEdge = doorResumeEdge;
    const DiLevel door = readDi(41);  // SAFETYDOOR
    const DiLevel resume = readDi(42);  // SAFETYDOORRESUME
    initialise(doorEdge, door.level);
    initialise(resumeEdge, resume.level);
    if (door.configured == 1 && rose(doorEdge, door.level)) {
        Write_Log(LOG_WARN, "safety door alarm");
        jmcPause();
        mcb.safetyDoorAlarm = kxSafetyDoorAlarm;
    }
    const bool resumeNow = resume.configured == 1 ? (door.level == 0 && rose(resumeEdge, resume.level))
                                                  : fell(doorEdge, door.level);
    if (resumeNow) {
        Write_Log(LOG_WARN, "safety door alarm resume");
        jmcResume();
        mcb.safetyDoorAlarm = kxSafetyDoorNoAlarm;
    }
    doorEdge.last = door.level;
    resumeEdge.last = resume.level;
    return 0;
}

int pauseResumeSignalHandle(void)
{
    Edge &resumeEdge = pauseResumeEdge;
    const DiLevel pause = readDi(4);  // PAUSECONTROL
    const DiLevel resume = readDi(5);  // RESUMECONTROL
    initialise(pauseEdge, pause.level);
    initialise(resumeEdge, resume.level);
    if (pause.configured == 1 && rose(pauseEdge, pause.level)) {
        Write_Log(LOG_INFO, "diConfig-pause");
        jmcPause();
    }
    if (!safetyStopActive() && resume.configured == 1 && rose(resumeEdge, resume.level)) {
        Write_Log(LOG_INFO, "diConfig-resume");
        jmcResume();
    }
    pauseEdge.last = pause.level;
    resumeEdge.last = resume.level;
    return 0;
}

int safetyStopSignalHandle(void)
{
    uint8_t(&last)[2] = safetyStopLast;
    // While the bus is abnormal the levels are not taken, so an edge raised
    // during a bus fault acts in the first healthy cycle.
    if (mpb.slaveNumAbnormal != 0 || mpb.slaveStateAbnormal != 0) return 0;
    uint8_t level[2] = {0, 0};
    jmcGetSafetyStop0State(&level[0]);
    jmcGetSafetyStop1State(&level[1]);
    const bool boardInUse = mcb.safetyPara.safetyStopEnable == 2;
    for (int i = 0; i < 2; i++) {
        if (last[i] == 0 && level[i] == 1) {
            Write_Log(LOG_WARN, "safety%d stop", i);
            if (mcb.safetyStopPauseFlag != 0) {
                jmcPause();
            } else {
                jmcStop();
            }
            mcb.safetyDoorAlarm = kxSafetyDoorAlarm;
            if (boardInUse) mcb.safetyPara.pStopFlag = 1;
        } else if (last[i] == 1 && level[i] == 0) {
            Write_Log(LOG_WARN, "safety%d resume", i);
            // A pause that has taken effect is left for the operator.
            if (mpb.state != TGEN_PAUSE) jmcResume();
            mcb.safetyDoorAlarm = kxSafetyDoorNoAlarm;
            if (boardInUse) mcb.safetyPara.pStopFlag = 0;
        }
        last[i] = level[i];
    }
    return 0;
}

int emergencyStopInSignalHandle(void)
{
    Edge(&edge)[2] = emergencyStopInEdge;
    for (int i = 0; i < 2; i++) {
        const DiLevel in = readDi((uint8_t)(20 + i));  // EMERGENCYSTOPIN1, 2
        initialise(edge[i], in.level);
        if (in.configured == 1 && rose(edge[i], in.level)) {
            Write_Log(LOG_INFO, "diConfig-emergencyStopIn%d stop", i + 1);
            jmcStop();
        } else if (in.configured == 1 && fell(edge[i], in.level)) {
            Write_Log(LOG_INFO, "diConfig-emergencyStopIn%d resume", i + 1);
        }
        edge[i].last = in.level;
    }
    // The flag stands while any source does: either input or the stop button;
    // releasing one of them leaves the others in force.
    uint8_t button = 0;
    jmcGetToolBoxStateStop(&button);
    const DiLevel in1 = readDi(20), in2 = readDi(21);
    const bool active = button == 1 || (in1.configured == 1 && in1.level == 1) || (in2.configured == 1 && in2.level == 1);
    SharedStore(mcb.emergencyStopFlag, active ? 1 : 0);
    doConfigHandle(20, mcb.emergencyStopFlag);  // EMERGENCYSTOPOUT1
    doConfigHandle(21, mcb.emergencyStopFlag);  // EMERGENCYSTOPOUT2
    return 0;
}

int reduceModeSignalHandle(void)
{
    Edge(&di)[3] = reduceDiEdge;
    Edge(&modbus)[3] = reduceModbusEdge;
    reduceMode(22, 1, mcb.modbusTcpReduceMode1In, di[0], modbus[0], mcb.reduceMode1Flag);
    reduceMode(23, 2, mcb.modbusTcpReduceMode2In, di[1], modbus[1], mcb.reduceMode2Flag);

    const DiLevel d3 = readDi(24);  // REDUCEMODE3
    const uint8_t request3 = mcb.modbusTcpReduceMode3In;
    initialise(di[2], d3.level);
    initialise(modbus[2], request3);
    if (d3.configured == 1 && rose(di[2], d3.level)) {
        Write_Log(LOG_INFO, "reduceMode3");
        jmcStop();
    }
    if (rose(modbus[2], request3)) {
        Write_Log(LOG_INFO, "modbusTcp reduceMode3 in");
        jmcStop();
    }
    di[2].last = d3.level;
    modbus[2].last = request3;

    const bool reduced = SharedLoad(mcb.reduceMode1Flag) == 1 || SharedLoad(mcb.reduceMode2Flag) == 1;
    doConfigHandle(26, reduced ? 1 : 0);  // REDUCEMODE
    doConfigHandle(27, reduced ? 0 : 1);  // NOTREDUCEMODE
    return 0;
}
