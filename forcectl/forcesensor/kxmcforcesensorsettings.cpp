// Settings of the tool-flange force/torque sensor.

#include "forcectl/forcesensor/kxmcforcesensorsettings.h"
#include "basetools/sharedword.h"

#include <math.h>
#include <stdio.h>

#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "ecathal/jhalgripper.h"
#include "forcectl/forcesensor/kxmcconstforcecycle.h"
#include "forcectl/forcesensor/kxmcconstforcestate.h"
#include "forcectl/forcesensor/kxmcenddrag.h"
#include "forcectl/forcesensor/kxmcforcesensorprocess.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// Command-side settings of the flange sensor, kept in the shared blocks mcb and mpb and partly in
// user.config. For a persisted setting the arguments are checked first, then the shared fields are
// stored, then the keys are written, so a refused value reaches neither. Values that the motion
// cycle must see as one set are stored between jmcFramesWriteBegin and jmcFramesWriteEnd. Zeroing
// and payload depend on each other: jmcSetForceSensorZero refuses to run until both payload
// setters have been brought back to zero. The tool-end device switch goes through the same
// activation setter as a direct command, but remembers its own last switch.
uint8_t forcesensorFlag;

namespace {

const char kUserConfig[] = "/usr/local/etc/controller/user.config";
const char kSection[] = "FORCE_SENSOR";

// The activation last made by the tool-end device switch.
uint8_t forceSensorActflag;

// Narrows to float, so the file keeps about seven significant digits while the shared fields hold
// the value as it was given.
void persist(const char *key, double value) { ConfigWriteEntry(kUserConfig, kSection, key, (float)value); }

// Builds each key from prefix and axis, so "FORCESENSOR_ZERO_" gives FORCESENSOR_ZERO_FX to
// FORCESENSOR_ZERO_MZ. The order of axes must match that of values.
void persistWrench(const char *prefix, const FORCESENSOR_DATA &w)
{
    static const char *const axes[6] = {"FX", "FY", "FZ", "MX", "MY", "MZ"};
    const double values[6] = {w.fx, w.fy, w.fz, w.mx, w.my, w.mz};
    for (int i = 0; i < 6; ++i) {
        char key[64];
        snprintf(key, sizeof key, "%s%s", prefix, axes[i]);
        persist(key, values[i]);
    }
}

// Records the line even though the setting is refused, and returns the -1 that callers pass
// straight on.
int refuseIoValue(int curLine)
{
    SharedStore(mcb.ioError, kxCtlIOVALUEError);
    SharedStore(mpb.currentLine, curLine);
    return -1;
}

}  // namespace

int forceSensorPayloadLimit(int robotType, double *limit)
{
    // One family table for every payload: the arm payload slots use it too.
    return jmcPayloadWeightLimit(robotType, limit);
}

// A centre alone counts as a payload: weight 0 with a centre of (0, 0, 5) gives 1 and so blocks
// zeroing. The small tolerance lets rounding residue pass as unset.
int forceSensorPayloadIsSet(void)
{
    const VECT c = SharedLoadXyz(mpb.forceSensorLoadCoord);
    return SharedLoad(mpb.forceSensorLoadWeight) > 1e-6 || fabs(c.x) > 1e-6 || fabs(c.y) > 1e-6 || fabs(c.z) > 1e-6;
}

int jmcSetForceSensorAct(uint8_t actFlag, int curLine)
{
    if (actFlag > 1) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return -1;
    }
    SharedStore(mcb.forceControl.forceSensorAct, actFlag);
    persist("FORCESENSOR_SETFLAG", actFlag);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcSetForceSensorRcs(uint8_t rcs, const float *Coord, int curLine)
{
    if (rcs > 2) return refuseIoValue(curLine);
    FORCE_CONTROL &fc = mcb.forceControl;
    // Copied before the write bracket opens. The array store below relies on x, y, z, a, b, c
    // lying one after another in that order. The file writes come after the bracket, which
    // therefore spans only memory stores.
    const FORCESENSOR_COORD s = {Coord[0], Coord[1], Coord[2], Coord[3], Coord[4], Coord[5]};
    // The cycle takes the frame and its reference whole.
    jmcFramesWriteBegin();
    SharedStore(fc.forceSensorRcs, rcs);
    SharedStoreArray(&fc.forceSensorCoord.x, &s.x, 6);
    jmcFramesWriteEnd();
    persist("FORCESENSOR_COORD_X", s.x);
    persist("FORCESENSOR_COORD_Y", s.y);
    persist("FORCESENSOR_COORD_Z", s.z);
    persist("FORCESENSOR_COORD_A", s.a);
    persist("FORCESENSOR_COORD_B", s.b);
    persist("FORCESENSOR_COORD_C", s.c);
    persist("FORCESENSOR_REFCOORD", rcs);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcSetForceSensorZero(uint8_t status, int curLine)
{
    if (status > 1) return refuseIoValue(curLine);
    FORCE_CONTROL &fc = mcb.forceControl;
    // These two refusals apply to status 0 as well, so an existing zero cannot be cleared in the
    // base frame or under a payload. They set no error word and leave currentLine alone.
    if (SharedLoad(fc.forceSensorRcs) == 1) return -2;
    if (forceSensorPayloadIsSet()) return -3;
    FORCESENSOR_DATA zero{};
    // mpb.forceOrigin still contains the zero, so a repeated zeroing replaces the old value
    // instead of adding to it. With fz at 12.5 the new zero is 12.5, whatever was stored before.
    // Status 0 keeps the all-zero wrench.
    if (status == 1) SharedLoadArray(&zero.fx, &mpb.forceOrigin.fx, 6);
    const FORCESENSOR_DATA noOffset{};
    // The cycle takes the zero with the offset whole.
    jmcFramesWriteBegin();
    SharedStore(fc.forceSensorZeroFlag, status);
    SharedStoreArray(&fc.zeroValue.fx, &zero.fx, 6);
    SharedStoreArray(&fc.zeroOffset.fx, &noOffset.fx, 6);
    jmcFramesWriteEnd();
    persist("FORCESENSOR_ZEROFLAG", status);
    persistWrench("FORCESENSOR_ZERO_", zero);
    persistWrench("FORCESENSOR_ZEROOFFSET_", noOffset);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcGetForceSensorAct(uint8_t *actFlag)
{
    *actFlag = SharedLoad(mcb.forceControl.forceSensorAct);
    return 0;
}

int jmcSetForceSensorDragAutoFlag(uint8_t status)
{
    if (status > 1) return -1;
    SharedStore(mcb.forceSensorDragAutoFlag, status);
    persist("FORCESENSOR_ENDDRAGAUTOFLAG", status);
    return 0;
}

int kxmcEndForceDragStartStopControl(int status)
{
    if ((status != 0 && status != 1) || SharedLoad(mcb.forceControl.forceSensorAct) != 1) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return -1;
    }
    SharedStore(mcb.forceControl.endforcedrag.flag, status);
    return 0;
}

int kxmcGetEndForceDragStartStopState(int *status)
{
    *status = SharedLoad(mcb.forceControl.endforcedrag.flag);
    return 0;
}

int jmcSetForceSensorLoadWeight(double weight, int curLine)
{
    double limit = 0.0;
    // For a type without a limit tested is 0 and limit means nothing, which leaves isfinite as the
    // only check. With a limit of 5, a weight of -5e-7 is accepted as rounding and 5.001 is
    // refused.
    const int tested = forceSensorPayloadLimit(mcb.robotType, &limit);
    // A value that is not a number would pass the range test unseen.
    if (!isfinite(weight) || (tested && !(weight >= -1e-6 && weight <= limit))) {
        SharedStore(mcb.paraError, kxCtlLoadWeightError);
        return -1;
    }
    jmcFramesWriteBegin();
    SharedStore(mpb.forceSensorLoadWeight, weight);
    jmcFramesWriteEnd();
    Write_Log(LOG_DEBUG, "forceSensorLoadWeight:%f", weight);
    persist("FORCESENSOR_LOADWEIGHT", weight);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcSetForceSensorLoadCoord(VECT loadCoord, int curLine)
{
    const double values[3] = {loadCoord.x, loadCoord.y, loadCoord.z};
    static const uint32_t errors[3] = {kxCtlLoadCoordXError, kxCtlLoadCoordYError, kxCtlLoadCoordZError};
    for (int i = 0; i < 3; ++i) {
        // Written as a negated inside test because comparisons with NaN are false, so NaN is
        // refused too; 1000.0 itself passes. The return comes before any store, so one bad axis
        // leaves the whole old centre in place.
        if (!(values[i] >= -1000.0 && values[i] <= 1000.0)) {
            SharedStore(mcb.paraError, errors[i]);
            return -1;
        }
    }
    jmcFramesWriteBegin();
    SharedStoreXyz(mpb.forceSensorLoadCoord, loadCoord);
    jmcFramesWriteEnd();
    Write_Log(LOG_DEBUG, "forceSensorLoadCoord:%f %f %f", loadCoord.x, loadCoord.y, loadCoord.z);
    persist("FORCESENSOR_LOADCOORDX", loadCoord.x);
    persist("FORCESENSOR_LOADCOORDY", loadCoord.y);
    persist("FORCESENSOR_LOADCOORDZ", loadCoord.z);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int kxmcSetAxleDeviceType(uint8_t value)
{
    forcesensorFlag = value & 1;
    kxHalEnableAxleDeviceType(value);
    // The latch starts at 0 and makes this act on changes only. Masks 0, 1, 3, 2 in turn do
    // nothing, switch on, do nothing and switch off. A first mask with bit 0 clear therefore
    // leaves the present activation untouched.
    if (forcesensorFlag == 1 && forceSensorActflag == 0) {
        Write_Log(LOG_INFO, "jmcSetForceSensorAct = 1");
        jmcSetForceSensorAct(1, 0);
        forceSensorActflag = 1;
    }
    if (forcesensorFlag == 0 && forceSensorActflag == 1) {
        Write_Log(LOG_INFO, "jmcSetForceSensorAct = 0");
        jmcSetForceSensorAct(0, 0);
        forceSensorActflag = 0;
    }
    return 0;
}

int kxmcCloseForceSensor(void)
{
    // Stored directly because kxmcEndForceDragStartStopControl would refuse the stop while the
    // sensor is inactive.
    SharedStore(mcb.forceControl.endforcedrag.flag, 0);
    mcb.forceControl.forceandtorquedrag.status = 0;
    resetForceControlPara();
    kxmcEndForceDragParamReset();
    return 0;
}

int kxmcGetForceSensorState(uint8_t *state)
{
    *state = SharedLoad(mcb.forceControl.forceSensorState);
    return 0;
}
