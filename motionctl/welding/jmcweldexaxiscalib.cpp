// External-axis frame from four reference points.

#include "motionctl/welding/jmcweldexaxiscalib.h"

#include <math.h>

#include "basetools/tools_config.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const char *kUserConfig = "/usr/local/etc/controller/user.config";

// Divides by the length also when it is 0, so coincident points give
// not-a-number angles instead of a silent zero axis.
VECT unitOf(const VECT &v)
{
    const double l = sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return VECT{v.x / l, v.y / l, v.z / l};
}

}  // namespace

// The array holds points 1 to 4 at indices 0 to 3, and only their positions are used.
int fourPointCalibration(TRSF *tcfTrsf, TRSF *trsfTtoB)
{
    TRSF t;
    t.p = trsfTtoB[0].p;
    VECT d;
    subtractVect(&d, &trsfTtoB[1].p, &trsfTtoB[2].p);
    t.n = unitOf(d);
    subtractVect(&d, &trsfTtoB[3].p, &trsfTtoB[0].p);
    const VECT towardsZ = unitOf(d);
    // Crossing z with x, then x with y, makes o and a perpendicular to n even when the taught z
    // direction is not. With n = (1, 0, 0) and a z direction of (0.6, 0, 0.8), o is (0, 0.8, 0)
    // and a is (0, 0, 0.8).
    crossVect(&t.o, &towardsZ, &t.n);
    crossVect(&t.a, &t.n, &t.o);
    *tcfTrsf = t;
    return 0;
}

int jmcExternalAxisCalibration_FourPoint(TOOL *exAxisInBase, TRSF *trsfTtoB)
{
    TRSF t;
    fourPointCalibration(&t, trsfTtoB);
    double rz, ry, rx;
    trsfToRpyRt(&rz, &ry, &rx, &t, &mpb.rpyRef);
    *exAxisInBase = TOOL{(float)t.p.x, (float)t.p.y, (float)t.p.z, (float)rx, (float)ry, (float)rz};
    // Checked before the origin and the configuration are touched, so a failed calibration leaves
    // the previous frame in force.
    if (isnan(rx) || isnan(ry) || isnan(rz)) return -1;
    mpb.externalAxisInBase_Origin = t;
    // Keys and values pair by index; A, B and C take rx, ry and rz, the reverse of the order in
    // which trsfToRpyRt returns them.
    const char *keys[6] = {"EXTERNALAXIS_X", "EXTERNALAXIS_Y", "EXTERNALAXIS_Z",
                           "EXTERNALAXIS_A", "EXTERNALAXIS_B", "EXTERNALAXIS_C"};
    const double values[6] = {t.p.x, t.p.y, t.p.z, rx, ry, rz};
    for (int k = 0; k < 6; k++) ConfigWriteEntry(kUserConfig, "EXTERNAL_AXIS", keys[k], (float)values[k]);
    return 0;
}
