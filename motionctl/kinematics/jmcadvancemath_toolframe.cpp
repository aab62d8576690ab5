// Tool table, the current tool, the tool-transformation mode and the
// external-TCP tools, whose TCP is fixed in the cell while the flange
// carries the work past it.

#include <time.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

const char *const kToolKeys[6] = {"TOOL_X", "TOOL_Y", "TOOL_Z", "TOOL_A", "TOOL_B", "TOOL_C"};
const char *const kEtcpKeys[6] = {"ETCP_X", "ETCP_Y", "ETCP_Z", "ETCP_A", "ETCP_B", "ETCP_C"};
const char *const kEtoolKeys[6] = {"ETOOL_X", "ETOOL_Y", "ETOOL_Z", "ETOOL_A", "ETOOL_B", "ETOOL_C"};

// Writes six pose keys; a null pose writes zeros.
void persistPose(const char *const *keys, const TOOL *pose) {
    const TOOL none = {0, 0, 0, 0, 0, 0};
    const TOOL &p = pose ? *pose : none;
    const float values[6] = {p.x, p.y, p.z, p.a, p.b, p.c};
    for (int i = 0; i < 6; i++) kin::persist(USER_CONFIG, "USER_PARAM", keys[i], values[i]);
}

bool loadNumOk(uint8_t loadNum) { return loadNum < MAXLOADNUM; }

// Odd while a writer rewrites the shared frame records; each rewrite adds 2.
unsigned g_frameSeq = 0;

// A writer is a command thread or the motion thread. The real-time threads
// must not spin on a writer of lower priority that they preempted on their
// own CPU: that writer would never finish. After a short spin the waiter
// sleeps for a moment, which lets such a writer run its few stores.
void waitForWriter(int *spins) {
    if (++*spins < 64) {
        __builtin_ia32_pause();
        return;
    }
    const struct timespec pause = {0, 20000};
    nanosleep(&pause, nullptr);
}

}  // namespace

unsigned jmcFramesReadBegin(void) {
    int spins = 0;
    for (;;) {
        const unsigned seq = SharedLoad(g_frameSeq);
        if ((seq & 1u) == 0) return seq;
        waitForWriter(&spins);
    }
}

bool jmcFramesReadDone(unsigned begin) { return SharedLoad(g_frameSeq) == begin; }

TRSF jmcLoadFrame(const TRSF &slot) {
    for (;;) {
        const unsigned before = jmcFramesReadBegin();
        const TRSF copy = SharedLoadFrame(slot);
        if (jmcFramesReadDone(before)) return copy;
        __builtin_ia32_pause();
    }
}

void jmcStoreFrame(TRSF &slot, const TRSF &frame) { SharedStoreFrame(slot, frame); }

void jmcFramesWriteBegin(void) {
    int spins = 0;
    for (;;) {
        unsigned seq = SharedLoad(g_frameSeq);
        if ((seq & 1u) == 0 &&
            __atomic_compare_exchange_n(&g_frameSeq, &seq, seq + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            return;
        }
        waitForWriter(&spins);
    }
}

void jmcFramesWriteEnd(void) { SharedStore(g_frameSeq, SharedLoad(g_frameSeq) + 1); }

kin::FrameWrite::FrameWrite() { jmcFramesWriteBegin(); }

kin::FrameWrite::~FrameWrite() { jmcFramesWriteEnd(); }

int jmcSetTool(int toolNum, TOOL tool, uint8_t loadNum) {
    if (!kin::toolNumOk(toolNum)) return -1;
    if (!loadNumOk(loadNum)) return -2;
    const TRSF t = kin::toolToTrsf(tool);
    {
        kin::FrameWrite w;
        jmcStoreFrame(mpb.TOOLList[toolNum], t);
        SharedStore(mpb.loadNumList[toolNum], loadNum);
        SharedStore(mpb.toolNum, toolNum);
        jmcStoreFrame(mpb.TOOL, t);
    }
    kin::persist(USER_CONFIG, "USER_PARAM", "TOOL_NUM", toolNum);
    persistPose(kToolKeys, &tool);
    persistPose(kEtcpKeys, nullptr);
    persistPose(kEtoolKeys, nullptr);
    return 0;
}

int jmcSetToolList(int toolNum, TOOL tool, uint8_t loadNum, int curLine) {
    int result = 0;
    if (!kin::toolNumOk(toolNum)) {
        result = -1;
    } else if (!loadNumOk(loadNum)) {
        result = -2;
    } else {
        const TRSF t = kin::toolToTrsf(tool);
        kin::FrameWrite w;
        jmcStoreFrame(mpb.TOOLList[toolNum], t);
        SharedStore(mpb.loadNumList[toolNum], loadNum);
    }
    SharedStore(mpb.currentLine, curLine);
    return result;
}

int jmcSetExTool(int toolNum, TOOL etcp, TOOL etool) {
    if (!kin::toolNumOk(toolNum)) return -1;
    const TRSF c = kin::toolToTrsf(etcp);
    const TRSF e = kin::toolToTrsf(etool);
    {
        kin::FrameWrite w;
        jmcStoreFrame(mpb.ETCPList[toolNum], c);
        jmcStoreFrame(mpb.ETCP, c);
        jmcStoreFrame(mpb.TOOLList[toolNum], e);
        SharedStore(mpb.toolNum, toolNum);
        jmcStoreFrame(mpb.TOOL, e);
    }
    kin::persist(USER_CONFIG, "USER_PARAM", "TOOL_NUM", toolNum);
    persistPose(kEtcpKeys, &etcp);
    persistPose(kEtoolKeys, &etool);
    persistPose(kToolKeys, nullptr);
    return 0;
}

int jmcSetExToolList(int toolNum, TOOL etcp, TOOL etool, int curLine) {
    int result = -1;
    if (kin::toolNumOk(toolNum)) {
        const TRSF c = kin::toolToTrsf(etcp);
        const TRSF e = kin::toolToTrsf(etool);
        kin::FrameWrite w;
        jmcStoreFrame(mpb.ETCPList[toolNum], c);
        jmcStoreFrame(mpb.TOOLList[toolNum], e);
        result = 0;
    }
    SharedStore(mpb.currentLine, curLine);
    return result;
}

int jmcToolTrsfStartEnd(uint8_t status, int toolNum, int curLine) {
    SharedStore(mpb.currentLine, curLine);
    if (status >= 2) return -1;
    if (!kin::toolNumOk(toolNum)) return -1;
    mcb.toolTrsfCtl = status;
    mcb.toolTrsfNum = toolNum;
    return 0;
}

int jmcResetToolTrsf(void) {
    if (mcb.toolTrsfCtl == 1) {
        mcb.toolTrsfCtl = 0;
        mcb.toolTrsfNum = 0;
    }
    return 0;
}

int trsfToEtcpInEtool(int toolNum, TRSF tEndInBase, double *x, double *y, double *z, double *roll,
                      double *pitch, double *yaw) {
    if (!kin::isEtcpTool(toolNum)) return -1;
    // The fixed TCP seen from the carried frame: E^-1 * F^-1 * C.
    const TRSF carried = kin::mult(kin::inverse(jmcLoadFrame(mpb.TOOLList[toolNum])), kin::inverse(tEndInBase));
    const TRSF tcp = kin::mult(carried, jmcLoadFrame(mpb.ETCPList[toolNum]));
    *x = tcp.p.x;
    *y = tcp.p.y;
    *z = tcp.p.z;
    const VECT rpyRefNow = SharedLoadXyz(mpb.rpyRef);  // the cycle updates it meanwhile
    trsfToRpyRt(roll, pitch, yaw, &tcp, &rpyRefNow);
    return 0;
}

int trsfToEndInBase(int toolNum, TRSF tcpInTool, TRSF *trsf) {
    if (!kin::isEtcpTool(toolNum)) return -1;
    const TRSF a = kin::mult(jmcLoadFrame(mpb.ETCPList[toolNum]), kin::inverse(tcpInTool));
    *trsf = kin::mult(a, kin::inverse(jmcLoadFrame(mpb.TOOLList[toolNum])));
    return 0;
}

int solveExTcfZX(TRSF *tcfTrsf, const TRSF *trsfEtoB) {
    TRSF f;
    f.p = trsfEtoB[0].p;
    VECT d;
    subtractVect(&d, &trsfEtoB[1].p, &trsfEtoB[0].p);
    unitVect(&f.n, &d);
    subtractVect(&d, &trsfEtoB[2].p, &trsfEtoB[0].p);
    unitVect(&f.a, &d);
    // Not normalised again: a taught z that is not square to x shortens y and z.
    crossVect(&f.o, &f.a, &f.n);
    crossVect(&f.a, &f.n, &f.o);
    *tcfTrsf = f;
    return 0;
}

int jmcSolveTcp_FourPoint(VECT *tcp, TRSF *trsfEtoB) {
    // Orientations that do not determine the point leave tcp unsolved: say so.
    return kxcompute_tcp4_Ptcp(tcp, trsfEtoB) < 0 ? -1 : 0;
}
