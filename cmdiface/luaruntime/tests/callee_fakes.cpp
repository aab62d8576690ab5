// The recording fakes of the callees the setting built-in tests watch.

#include "callee_fakes.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "luaruntime_fixture.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "trajplan/kinematicmodel/kxmcdhcalibrationblock.h"

namespace fakes {

Record &record()
{
    // Built on first use, so a fake that runs before main still finds a complete record. The
    // reference gives fakes and tests one shared state.
    static Record r;
    return r;
}

// Replaces the whole record, so stubs and cycle marks go together with the noted calls.
void reset() { record() = Record(); }

// The call is logged before the stub lookup, so stubbed and forwarded calls both appear in order.
// Without a stub *result stays unwritten; callers may read it only after true.
bool note(const char *name, const std::string &args, int *result)
{
    record().calls.push_back(std::string(name) + "(" + args + ")");
    auto it = record().stubs.find(name);
    if (it == record().stubs.end()) return false;
    *result = it->second;
    return true;
}

// Compares the entire text, so the arguments must be spelled as the fake formats them:
// "jmcSetRobotMode(1)", or "jmcEnable()" for a call without any.
bool called(const std::string &call)
{
    for (const std::string &c : record().calls)
        if (c == call) return true;
    return false;
}

bool calledName(const char *name)
{
    // The parenthesis ends the name, so "jmcDragS" does not match "jmcDragSwitch(1)".
    const std::string prefix = std::string(name) + "(";
    for (const std::string &c : record().calls)
        if (c.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

std::string numbers(const double *v, int n)
{
    std::string s;
    char b[32];
    for (int i = 0; i < n; i++) {
        // %g keeps six significant digits and drops trailing zeros: 1.0 and 2.5 become "1,2.5".
        snprintf(b, sizeof b, i == 0 ? "%g" : ",%g", v[i]);
        s += b;
    }
    return s;
}

}  // namespace fakes

using fakes::note;
using fakes::numbers;

// Returns from the enclosing fake, so nothing after it runs. The library's function is looked up
// once per fake, at the first forwarded call, and kept in the static.
#define FORWARD(name, ...)                                              \
    do {                                                                \
        static auto fn = fakes::real(&name);           \
        return fn(__VA_ARGS__);                                         \
    } while (0)

int jmcSetJointLimitMax(const double *jMax)
{
    int r;
    if (note("jmcSetJointLimitMax", numbers(jMax, 6), &r)) return r;
    FORWARD(jmcSetJointLimitMax, jMax);
}

int jmcSetJointLimitMin(const double *jMin)
{
    int r;
    if (note("jmcSetJointLimitMin", numbers(jMin, 6), &r)) return r;
    FORWARD(jmcSetJointLimitMin, jMin);
}

int jmcEnable(void)
{
    int r;
    if (note("jmcEnable", "", &r)) return r;
    // Reached only without a stub; a stubbed enable leaves no cycle mark.
    fakes::record().atCycle["jmcEnable"] = LuaRuntimeTest::stepped();
    FORWARD(jmcEnable);
}

int jmcDisable(void)
{
    int r;
    if (note("jmcDisable", "", &r)) return r;
    FORWARD(jmcDisable);
}

int jmcSetRobotMode(int mode)
{
    int r;
    // Set ahead of the stub check, so a stubbed mode change is timed too.
    fakes::record().atCycle["jmcSetRobotMode"] = LuaRuntimeTest::stepped();
    if (note("jmcSetRobotMode", std::to_string(mode), &r)) return r;
    FORWARD(jmcSetRobotMode, mode);
}

int jmcDragState(void)
{
    // The count check comes first because operator[] would insert a missing name with 0, which
    // later calls would take for a stub. These reads add nothing to the call list.
    if (fakes::record().stubs.count("jmcDragState") != 0) return fakes::record().stubs["jmcDragState"];
    FORWARD(jmcDragState);
}

int jmcDragSwitch(uint8_t status)
{
    int r;
    // The uint8_t is promoted to int, so 1 is noted as the digit "1".
    if (note("jmcDragSwitch", std::to_string(status), &r)) return r;
    FORWARD(jmcDragSwitch, status);
}

int jmcGetEnableDone(int *enableDone)
{
    // The stub's number is delivered through the pointer, while the return value reports success.
    if (fakes::record().stubs.count("jmcGetEnableDone") != 0) {
        *enableDone = fakes::record().stubs["jmcGetEnableDone"];
        return 0;
    }
    FORWARD(jmcGetEnableDone, enableDone);
}

int jmcManualModeAxleLEDColour(void)
{
    int r;
    if (note("jmcManualModeAxleLEDColour", "", &r)) return r;
    FORWARD(jmcManualModeAxleLEDColour);
}

int jtmStopLuaFileInterpreter(void)
{
    int r;
    if (note("jtmStopLuaFileInterpreter", "", &r)) return r;
    FORWARD(jtmStopLuaFileInterpreter);
}

// The identification converts its input in place, as the library's does:
// tracker and tool positions from mm to m. The fake notes what it was given.
int kxmcglobalcomputerdh(CARLIBRATIONPARAM *param, uint8_t mode, uint8_t coordinate, double *error, double *RMS,
                         DHCPARAM *fdh, int)
{
    int r = 0;
    // The text must be built before the loop below scales the positions, or it would show metres.
    // Index 19 is the last of the 20 points.
    note("kxmcglobalcomputerdh",
         numbers(param[0].POS.pos, 3) + ";" + numbers(param[19].toolpos, 3) + ";" + numbers(param[19].jnt.q, 6) +
             ";" + std::to_string(mode) + "," + std::to_string(coordinate),
         &r);
    for (int k = 0; k < 20; k++) {
        for (double &v : param[k].POS.pos) v *= 0.001;
        for (double &v : param[k].toolpos) v *= 0.001;
        // A different value per point lets a test detect swapped or shifted results.
        error[k] = k;
    }
    *RMS = 0.5;
    for (int i = 0; i < 6; i++) fdh->d[i] = fdh->theta[i] = fdh->a[i] = fdh->alpha[i] = fdh->base[i] = i;
    return 0;
}

int kxmcAllParamCalibration(const int, int, double *, double *, ALLPARAMCALIBPOINTDATA *pCalib,
                            ALLDHCPARAMERR *err)
{
    int r = 0;
    // A stubbed result returns with *err untouched; otherwise fixed errors are filled in and the
    // library is not called.
    if (note("kxmcAllParamCalibration", numbers(pCalib[24].POS.pos, 3) + ";" + numbers(pCalib[24].jnt.q, 6), &r))
        return r;
    memset(err, 0, sizeof *err);
    err->errRMS = 0.25;
    for (int i = 0; i < 25; i++) err->errPosPoint[i] = i;
    return 0;
}

// Flange poses for the four-point teaching: joint 1 of the status record
// selects one of the test's poses.
TRSF g_fakeFlanges[4];
// Lives outside Record, so reset() does not switch it off.
bool g_fakeFlangesOn = false;

int jmcReadStatus(STATUS_FBK *fbk)
{
    static auto fn = fakes::real(&jmcReadStatus);
    const int r = fn(fbk);
    // Overwrites joint 1 after the library has filled the record, leaving the other fields real.
    if (fakes::record().stubs.count("flangePose") != 0) fbk->axisPos.a1 = (float)fakes::record().stubs["flangePose"];
    return r;
}

int newFwdKinematics(TRSF *trsf, unsigned long *config, const double *joint)
{
    // The joint value is rounded to an index and masked to 0..3: a "flangePose" stub of 2 arrives
    // as 2.0 and selects g_fakeFlanges[2]. *config is not written here.
    if (g_fakeFlangesOn) {
        *trsf = g_fakeFlanges[(int)lround(joint[0]) & 3];
        return 0;
    }
    FORWARD(newFwdKinematics, trsf, config, joint);
}

// A stubbed tool solution: rotation half a turn about x, so that the angle a
// comes out at exactly 180 degrees.
int solveTcfZX(TRSF *tool, const TRSF *flanges)
{
    int r = 0;
    // The pose is written whatever result the stub holds. Its axes stay right-handed, since n
    // cross o gives (0, 0, -1), which is a.
    if (note("solveTcfZX", "", &r)) {
        memset(tool, 0, sizeof *tool);
        tool->n = VECT{1, 0, 0};
        tool->o = VECT{0, -1, 0};
        tool->a = VECT{0, 0, -1};
        tool->p = VECT{1, 2, 3};
        return r;
    }
    FORWARD(solveTcfZX, tool, flanges);
}

int jmcGetToolNum(int *toolNum)
{
    if (fakes::record().stubs.count("jmcGetToolNum") != 0) {
        *toolNum = fakes::record().stubs["jmcGetToolNum"];
        return 0;
    }
    FORWARD(jmcGetToolNum, toolNum);
}
