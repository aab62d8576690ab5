// IO switched during motion.

#include "motionctl/iofault/jmcmotionfly.h"
#include "basetools/sharedword.h"

#include <math.h>

#include "basetools/tools_log.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// The output words are shared with the programs and the task cycle.
void setBit(uint16_t &word, int no, bool on)
{
    if (no < 0 || no > 15) return;
    setOutputBit(word, no, on);
}

bool inRange(double v, double lo, double hi) { return v >= lo && v <= hi; }

// The fields of one control-box or tool DO switched during motion.
struct FlyDo {
    uint8_t &status;
    int &num;
    double &first;  // pitch, or the start time
    double &second;  // duty cycle, or the end time
    uint16_t &word;
    int count;
};

FlyDo flyDoFields(bool tool, bool once)
{
    MOTION_FLY_DO &f = mcb.motionFlyDo;
    uint16_t &cabinet = howOutputBuf.pioOutput[0], &axle = howOutputBuf.axlePioOutput[0];
    if (once)
        return tool ? FlyDo{f.motionFlyAxleDoOnceStatus, f.motionFlyAxleDoOnceNum, f.motionFlyAxleDoOnceStartTime,
                            f.motionFlyAxleDoOnceEndTime, axle, mpb.axlePioOutNo}
                    : FlyDo{f.motionFlyDoOnceStatus, f.motionFlyDoOnceNum, f.motionFlyDoOnceStartTime,
                            f.motionFlyDoOnceEndTime, cabinet, mpb.pioOutNo};
    return tool ? FlyDo{f.motionFlyAxleDoStatus, f.motionFlyAxleDoNum, f.motionFlyAxleDoDistance,
                        f.motionFlyAxleDoDutyCycle, axle, mpb.axlePioOutNo}
                : FlyDo{f.motionFlyDoStatus, f.motionFlyDoNum, f.motionFlyDoDistance, f.motionFlyDoDutyCycle, cabinet,
                        mpb.pioOutNo};
}

int refuseNumber(void)
{
    SharedStore(mcb.ioError, kxCtlIONOError);
    return -1;
}

// Start or stop of a DO switched during motion (once: the one-shot DO).
int flyDoStartStop(bool tool, bool once, uint8_t status, int doNum, double first, double second, int curLine)
{
    SharedStore(mpb.currentLine, curLine);
    if (status > 1) return -1;
    FlyDo f = flyDoFields(tool, once);
    if (status == 0) {
        // A never-started DO has number 0: DO 0 is switched off.
        f.status = 0;
        setBit(f.word, f.num, false);
        f.num = 0;
        f.first = f.second = 0;
        return 0;
    }
    if (doNum < 0 || doNum >= f.count) return refuseNumber();
    const bool ok = once ? inRange(first, -1, 1000) && inRange(second, -1, 1000)
                         : inRange(first, 1e-6, 500) && inRange(second, 1e-6, 99.999999);
    if (!ok) return -1;
    f.num = doNum;
    f.first = first;
    f.second = second;
    f.status = 1;
    return 0;
}

struct FlyAo {
    uint8_t &status;
    int &num;
    double &maxSpeed;
    double &percent;
    double &zeroZone;
    uint16_t &output;  // of the first channel; num indexes from it
    int count;
};

FlyAo flyAo(bool tool)
{
    MOTION_FLY_AO &f = mcb.motionFlyAo;
    if (tool)
        return {f.motionFlyAxleAoStatus, f.motionFlyAxleAoNum, f.motionFlyAxleAoMaxTCPSpeed,
                f.motionFlyAxleAoPercent, f.motionFlyAxleZerozoneComp, howOutputBuf.axleDacOutput[0],
                mpb.axleDacOutNo < 1 ? mpb.axleDacOutNo : 1};
    return {f.motionFlyAoStatus, f.motionFlyAoNum, f.motionFlyAoMaxTCPSpeed, f.motionFlyAoPercent,
            f.motionFlyZerozoneComp, howOutputBuf.dacOutput[0], mpb.dacOutNo < 2 ? mpb.dacOutNo : 2};
}

bool aoNumberOk(const FlyAo &a, int no) { return no >= 0 && no < a.count; }
uint16_t &aoOutput(const FlyAo &a, int no) { return (&a.output)[no]; }

int flyAoStartStop(bool tool, uint8_t status, int aoNum, int maxTCPSpeed, int maxAOPercent, int zerozoneComp,
                   int curLine)
{
    SharedStore(mpb.currentLine, curLine);
    if (status > 1) return -1;
    FlyAo a = flyAo(tool);
    if (status == 0) {
        a.status = 0;
        // A never-started AO has number 0: AO 0 is set to 0.
        if (aoNumberOk(a, a.num) || a.num == 0) SharedStore(aoOutput(a, a.num), 0);
        a.num = 0;
        a.maxSpeed = a.percent = a.zeroZone = 0;
        return 0;
    }
    if (!aoNumberOk(a, aoNum)) return refuseNumber();
    if (!inRange(maxTCPSpeed, 1, 5000) || !inRange(maxAOPercent, 1, 100) || !inRange(zerozoneComp, 0, 100))
        return -1;
    a.num = aoNum;
    a.maxSpeed = maxTCPSpeed;
    a.percent = maxAOPercent;
    a.zeroZone = zerozoneComp;
    a.status = 1;
    return 0;
}

void distanceDo(const VECT &tcp, const VECT &start, uint8_t status, int num, double pitch, double duty,
                uint16_t &word, const char *name)
{
    if (status != 1) return;
    if (pitch < 1e-6) {
        Write_Log(LOG_ERR, "%s %f", name, pitch);
        return;
    }
    const double dx = tcp.x - start.x, dy = tcp.y - start.y, dz = tcp.z - start.z;
    const double d = sqrt(dx * dx + dy * dy + dz * dz);
    const long n = (long)(d / pitch);
    const double r = d - n * pitch;
    setBit(word, num, n >= 1 && r <= duty / 100.0 * pitch);
}

void onceDo(uint8_t status, int num, double startTime, double endTime, const JMC_TIMES &t, uint16_t &word)
{
    if (status != 1) return;
    double start = startTime, end = endTime;
    if (startTime == -1 && endTime == -1) {
        start = t.tPs * 1000.0;
        end = t.tNgt * 1000.0;
    }
    const double c = mpb.ci.c, s = mpb.ci.sigma;
    if (SharedLoad(mcb.splineControl) != 1) {
        setBit(word, num, c >= start && c <= s - end);
        return;
    }
    // Spline motion: on from the start, off only at the end of the last move.
    if (c >= start) setBit(word, num, true);
    if (mpb.hasNextMotionOn == 0 && jmcMqIsEmpty() == 1 && c >= s - end) setBit(word, num, false);
}

void speedAo(bool tool)
{
    FlyAo a = flyAo(tool);
    if (a.status != 1) return;
    if (!aoNumberOk(a, a.num)) {
        Write_Log(LOG_ERR, tool ? "motionFlyAxleAoNum %d" : "motionFlyAoNum %d", a.num);
        return;
    }
    if (a.maxSpeed < 1e-6) {
        Write_Log(LOG_ERR, tool ? "motionFlyAxleAoMaxTCPSpeed %f" : "motionFlyAoMaxTCPSpeed %f", a.maxSpeed);
        return;
    }
    double pct = a.percent * mpb.tcpCmdVel / a.maxSpeed;
    if (pct > 100) pct = 100;
    if (pct < a.zeroZone) pct = a.zeroZone;
    SharedStore(aoOutput(a, a.num), (uint16_t)(pct / 100.0 * 4095.0));
}

// Lowest set bit of the ten selection bits, or -1.
int lowestBit(uint16_t word)
{
    for (int i = 0; i < 10; i++)
        if ((word >> i) & 1u) return i;
    return -1;
}

}  // namespace

int jmcFlyDOStartStop(uint8_t status, int doNum, double distance, double dutyCycle, int curLine)
{
    return flyDoStartStop(false, false, status, doNum, distance, dutyCycle, curLine);
}

int jmcFlyAxleDOStartStop(uint8_t status, int doNum, double distance, double dutyCycle, int curLine)
{
    return flyDoStartStop(true, false, status, doNum, distance, dutyCycle, curLine);
}

int jmcFlyDOOnceStartStop(uint8_t status, int doNum, int startTime, int endTime, int curLine)
{
    return flyDoStartStop(false, true, status, doNum, startTime, endTime, curLine);
}

int jmcFlyAxleDOOnceStartStop(uint8_t status, int doNum, int startTime, int endTime, int curLine)
{
    return flyDoStartStop(true, true, status, doNum, startTime, endTime, curLine);
}

int jmcFlyAOStartStop(uint8_t status, int aoNum, int maxTCPSpeed, int maxAOPercent, int zerozoneComp, int curLine)
{
    return flyAoStartStop(false, status, aoNum, maxTCPSpeed, maxAOPercent, zerozoneComp, curLine);
}

int jmcFlyAxleAOStartStop(uint8_t status, int aoNum, int maxTCPSpeed, int maxAOPercent, int zerozoneComp,
                          int curLine)
{
    return flyAoStartStop(true, status, aoNum, maxTCPSpeed, maxAOPercent, zerozoneComp, curLine);
}

int motionFlyDOProcess(TRSF preEndTrsf)
{
    const MOTION_FLY_DO &f = mcb.motionFlyDo;
    if (f.motionFlyDoStatus != 1 && f.motionFlyAxleDoStatus != 1) return 0;
    ROBCARTPOS p;
    jointTrsfToToolCartTCF_RT(0, mpb.j6.v, &p);
    const VECT tcp = {p.x, p.y, p.z};
    distanceDo(tcp, preEndTrsf.p, f.motionFlyDoStatus, f.motionFlyDoNum, f.motionFlyDoDistance,
               f.motionFlyDoDutyCycle, howOutputBuf.pioOutput[0], "motionFlyDoDistance");
    distanceDo(tcp, preEndTrsf.p, f.motionFlyAxleDoStatus, f.motionFlyAxleDoNum, f.motionFlyAxleDoDistance,
               f.motionFlyAxleDoDutyCycle, howOutputBuf.axlePioOutput[0], "motionFlyAxleDoDistance");
    return 0;
}

int motionFlyDOOnceProcess(JMC_TIMES finalTrjTime)
{
    const MOTION_FLY_DO &f = mcb.motionFlyDo;
    onceDo(f.motionFlyDoOnceStatus, f.motionFlyDoOnceNum, f.motionFlyDoOnceStartTime, f.motionFlyDoOnceEndTime,
           finalTrjTime, howOutputBuf.pioOutput[0]);
    onceDo(f.motionFlyAxleDoOnceStatus, f.motionFlyAxleDoOnceNum, f.motionFlyAxleDoOnceStartTime,
           f.motionFlyAxleDoOnceEndTime, finalTrjTime, howOutputBuf.axlePioOutput[0]);
    return 0;
}

int motionFlyAOProcess(void)
{
    speedAo(false);
    speedAo(true);
    return 0;
}

int resetMotionFlyDOPara(void)
{
    MOTION_FLY_DO &f = mcb.motionFlyDo;
    // The distance-periodic outputs stay as they are.
    f.motionFlyDoStatus = 0;
    f.motionFlyAxleDoStatus = 0;
    if (f.motionFlyDoOnceStatus == 1) flyDoStartStop(false, true, 0, 0, 0, 0, SharedLoad(mpb.currentLine));
    if (f.motionFlyAxleDoOnceStatus == 1) flyDoStartStop(true, true, 0, 0, 0, 0, SharedLoad(mpb.currentLine));
    return 0;
}

int resetMotionFlyAOPara(void)
{
    for (int side = 0; side < 2; side++) {
        const bool tool = side == 1;
        FlyAo a = flyAo(tool);
        if (a.status != 1) continue;
        a.status = 0;
        if (aoNumberOk(a, a.num)) SharedStore(aoOutput(a, a.num), 0);
        a.num = 0;
        a.maxSpeed = a.percent = a.zeroZone = 0;
    }
    return 0;
}

int tpdIOProcess(int blend, int num)
{
    const TPD &t = mpb.TPDPos;
    long k = num;
    if (blend == 1) {
        if (t.timeInterval <= 0 || t.ovl <= 0) return 0;
        k = (long)(num / (t.timeInterval / t.ovl) + 0.5);
        // The curve ends on the last sample at the motion's last count.
        if (num >= mpb.ci.sigma - mpb.endCount - 2) k = t.num - 1;
    }
    if (k < 0 || k >= t.num || k >= MAXPNUM) return 0;
    const int src = lowestBit(t.diChoose);
    const int dst = lowestBit(t.doChoose);
    if (src < 0 || dst < 0) return 0;
    const bool value = src <= 7 ? (t.tpdCtlBoxInput[k] >> src) & 1u : (t.tpdAxleInput[k] >> (src - 7)) & 1u;
    if (dst <= 7)
        setBit(howOutputBuf.pioOutput[0], dst, value);
    else
        setBit(howOutputBuf.axlePioOutput[0], dst - 8, value);
    return 0;
}
