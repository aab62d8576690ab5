// Seam-sensor mountings and sensor settings.

#include "motionctl/welding/jmcweldsensor.h"

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "jubomath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Turns sensor mounting poses into frames kept in mpb, as the active mounting or as a list entry,
// and stores the tracking settings in mcb.weldControl. Where a setter checks its arguments, it
// does so before the first write to a setting. The active mounting, the jump limit, the data usage
// and the sensitivities also go to the configuration file; list entries set on their own, the
// sensor period and the coordinate mode stay in memory.
const char *kUserConfig = "/usr/local/etc/controller/user.config";
const char *kSection = "WELD_TRACKING";
constexpr uint32_t kParaValueError = 0x19000001;

void persist(const char *key, double value) { ConfigWriteEntry(kUserConfig, kSection, key, (float)value); }

TRSF frameOf(const TOOL &pose)
{
    TRSF t;
    unitTrsf(&t);
    rpyToTrsf(&t, pose.c, pose.b, pose.a);
    t.p = VECT{(double)pose.x, (double)pose.y, (double)pose.z};
    return t;
}

// One set of keys serves both mountings; POSSENSOR_INSTALL, written by jmcSetPosSensor, tells
// which frame the pose belongs to.
void persistPose(const TOOL &pose)
{
    persist("POSSENSOR_X", pose.x);
    persist("POSSENSOR_Y", pose.y);
    persist("POSSENSOR_Z", pose.z);
    persist("POSSENSOR_A", pose.a);
    persist("POSSENSOR_B", pose.b);
    persist("POSSENSOR_C", pose.c);
}

// True means refused, with the parameter error word already set.
bool badSensorNum(int n)
{
    if (n >= 0 && n < MAXTOOLNUM) return false;
    SharedStore(mcb.paraError, kParaValueError);
    return true;
}

// The margin lets 0 and 1 through when they carry a rounding error; NaN fails the comparison and
// is refused.
bool sensitivityOk(double v) { return v >= -1e-6 && v <= 1.000001; }

int setEnd(TOOL sensorInEnd)
{
    mpb.posSensorCtl.posSensorInEnd = frameOf(sensorInEnd);
    persistPose(sensorInEnd);
    return 0;
}

}  // namespace

int jmcSetPosSensor(int posSensorNum, uint8_t install, TOOL posSensor)
{
    if (badSensorNum(posSensorNum)) return -1;
    if (install > 1) return -1;
    // A reference to the active mounting: the frame not chosen by install keeps its earlier value,
    // and the list entry written below receives it along with the new one.
    POS_SENSOR_CTL &ctl = mpb.posSensorCtl;
    ctl.posSensorInstall = install;
    persist("POSSENSOR_INSTALL", install);
    if (install == 1)
        ctl.posSensorInBase = frameOf(posSensor);
    else
        ctl.posSensorInEnd = frameOf(posSensor);
    persist("POSSENSOR_NUM", posSensorNum);
    persistPose(posSensor);
    mpb.posSensorCtlList[posSensorNum] = ctl;
    return 0;
}

int jmcSetPosSensorList(int posSensorNum, uint8_t install, TOOL posSensor, int curLine)
{
    if (badSensorNum(posSensorNum)) {
        SharedStore(mpb.currentLine, curLine);
        return -1;
    }
    // Built afresh, so nothing of the active mounting or of the old entry carries over. An install
    // other than 0 counts as fixed in the cell.
    POS_SENSOR_CTL entry;
    entry.posSensorInstall = install;
    unitTrsf(&entry.posSensorInEnd);
    unitTrsf(&entry.posSensorInBase);
    if (install == 0)
        entry.posSensorInEnd = frameOf(posSensor);
    else
        entry.posSensorInBase = frameOf(posSensor);
    mpb.posSensorCtlList[posSensorNum] = entry;
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcSetLaser_SixPoint_End(TOOL sensorInEnd) { return setEnd(sensorInEnd); }

int jmcSetLaser_EightPoint_End(TOOL sensorInEnd) { return setEnd(sensorInEnd); }

int jmcSetLaserSensorPeriod(int period)
{
    // The tracking derives its path per sensor period from this value; at 0
    // externalAxisInterpolation returns -1.
    SharedStore(mcb.weldControl.laserSensorPeriod, period);
    return 0;
}

int jmcSetLaserSensorCoord(uint8_t coord)
{
    SharedStore(mcb.weldControl.laserSensorCoord, coord);
    return 0;
}

int jmcSetWeldTrackMaxPosDiff(double posDiff)
{
    if (posDiff < 1e-6 || posDiff > 10) return -1;
    SharedStore(mcb.weldControl.posSensorMaxDiff, posDiff);
    persist("POSSENSOR_MAXDIFF", posDiff);
    return 0;
}

int jmcSetLaserSensorUsage(uint8_t usage)
{
    if (usage > 2) return -1;
    SharedStore(mcb.weldControl.posSensorUsage, usage);
    persist("POSSENSOR_DATAUSAGE", usage);
    return 0;
}

int jmcSetWeldTrackSensitivity(double sensitiveX, double sensitiveY, double sensitiveZ)
{
    // The three are checked together before the first store, so one bad value changes none of
    // them.
    if (!sensitivityOk(sensitiveX) || !sensitivityOk(sensitiveY) || !sensitivityOk(sensitiveZ)) return -1;
    WELD_CONTROL &w = mcb.weldControl;
    SharedStore(w.posSensorSensitiveX, sensitiveX);
    SharedStore(w.posSensorSensitiveY, sensitiveY);
    SharedStore(w.posSensorSensitiveZ, sensitiveZ);
    persist("POSSENSOR_SENSITIVE_X", sensitiveX);
    persist("POSSENSOR_SENSITIVE_Y", sensitiveY);
    persist("POSSENSOR_SENSITIVE_Z", sensitiveZ);
    return 0;
}
