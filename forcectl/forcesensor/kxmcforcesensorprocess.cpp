// Scaling, filtering, compensation and frame change of the flange sensor.

#include "forcectl/forcesensor/kxmcforcesensorprocess.h"

#include <math.h>

#include "basetools/sharedword.h"
#include "ecathal/jhalintf.h"
#include "forcectl/forcesensor/kxmcforcesensorsettings.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

uint8_t DragToCartFlag;
TRSF t06Last;

namespace {

ROTRSF rotationOf(const TRSF &t) { return ROTRSF{t.n, t.o, t.a}; }

VECT forcePart(const FORCESENSOR_DATA &w) { return VECT{w.fx, w.fy, w.fz}; }
VECT torquePart(const FORCESENSOR_DATA &w) { return VECT{w.mx, w.my, w.mz}; }

FORCESENSOR_DATA wrenchOf(const VECT &f, const VECT &m) { return FORCESENSOR_DATA{f.x, f.y, f.z, m.x, m.y, m.z}; }

void subtractWrench(FORCESENSOR_DATA *w, const FORCESENSOR_DATA &d)
{
    w->fx -= d.fx;
    w->fy -= d.fy;
    w->fz -= d.fz;
    w->mx -= d.mx;
    w->my -= d.my;
    w->mz -= d.mz;
}

// The scale of one count by maker and model: 0 when no row applies.
int countScale(double *force, double *torque)
{
    const int maker = mcb.fsCompanyID;
    const int model = mcb.fsDeviceID;
    static const double fullScale[12][2] = {{40, 1.6}, {11.2, 0.4}, {100, 2.8}, {160, 4},   {6.4, 0.32}, {20, 0.8},
                                            {10, 1.6}, {20, 1.6},   {40, 1.6},  {60, 1.6}, {80, 1.6},   {120, 15}};
    if (maker == 16 && model >= 0 && model <= 11) {
        force[0] = fullScale[model][0];
        torque[0] = fullScale[model][1];
        return 16;
    }
    const bool tenths = (maker >= 18 && maker <= 22 && model == 0) ||
                        ((maker == 23 || maker == 25 || maker == 80) && model >= 0 && model <= 2) ||
                        (maker == 96 && forcesensorFlag == 1 && model == 0);
    if (!tenths) return 0;
    *force = 0.1;
    *torque = 0.01;
    return 1;
}

// The settings the interpreter rewrites while the cycle runs, taken whole
// under the frames' sequence word: the sensor frame with the frame the
// wrench is given in, the zero and the payload.
struct SensorSettings {
    uint8_t rcs;
    FORCESENSOR_COORD coord;
    uint8_t zeroFlag;
    FORCESENSOR_DATA zeroValue;
    FORCESENSOR_DATA zeroOffset;
    double loadWeight;
    VECT loadCoord;
};

static_assert(sizeof(FORCESENSOR_COORD) == 6 * sizeof(double), "a sensor frame is six words");

FORCESENSOR_DATA loadWrench(const FORCESENSOR_DATA &from)
{
    FORCESENSOR_DATA w;
    SharedLoadArray(&w.fx, &from.fx, 6);
    return w;
}

SensorSettings loadSensorSettings()
{
    const FORCE_CONTROL &fc = mcb.forceControl;
    for (;;) {
        const unsigned before = jmcFramesReadBegin();
        SensorSettings s;
        s.rcs = SharedLoad(fc.forceSensorRcs);
        SharedLoadArray(&s.coord.x, &fc.forceSensorCoord.x, 6);
        s.zeroFlag = SharedLoad(fc.forceSensorZeroFlag);
        s.zeroValue = loadWrench(fc.zeroValue);
        s.zeroOffset = loadWrench(fc.zeroOffset);
        s.loadWeight = SharedLoad(mpb.forceSensorLoadWeight);
        s.loadCoord = SharedLoadXyz(mpb.forceSensorLoadCoord);
        if (jmcFramesReadDone(before)) return s;
        __builtin_ia32_pause();
    }
}

// The sensor frame on the flange: rotation and position in mm.
TRSF sensorOnFlange(const FORCESENSOR_COORD &s)
{
    TRSF ts;
    unitTrsf(&ts);
    rpyToTrsf(&ts, s.c, s.b, s.a);
    ts.p = VECT{s.x, s.y, s.z};
    return ts;
}

// The sensor wrench turned into flange axes and taken about the flange origin.
void toFlange(const TRSF &ts, const VECT &f, const VECT &m, VECT *F, VECT *M)
{
    const ROTRSF rs = rotationOf(ts);
    VECT r;
    scaleVect(&r, &ts.p, 1.0 / 1000.0);
    multRotrsfVect(F, &rs, &f);
    VECT rm, arm;
    multRotrsfVect(&rm, &rs, &m);
    crossVect(&arm, &r, F);
    addVect(M, &rm, &arm);
}

// The inverse of toFlange: a wrench in flange axes about the flange origin
// turned into sensor axes and taken about the sensor origin.
FORCESENSOR_DATA toSensor(const TRSF &ts, const FORCESENSOR_DATA &w)
{
    const ROTRSF rs = rotationOf(ts);
    ROTRSF rsinv;
    invRotrsf(&rsinv, &rs);
    const VECT F = forcePart(w), M = torquePart(w);
    VECT r, arm, about;
    scaleVect(&r, &ts.p, 1.0 / 1000.0);
    crossVect(&arm, &r, &F);
    subtractVect(&about, &M, &arm);
    VECT f, m;
    multRotrsfVect(&f, &rsinv, &F);
    multRotrsfVect(&m, &rsinv, &about);
    return wrenchOf(f, m);
}

// The payload's wrench in the flange frame: m kg with the centre of mass
// at the point `at`, in mm, of the flange frame.
FORCESENSOR_DATA payloadWrench(double m, const VECT &at)
{
    TRSF ident;
    unitTrsf(&ident);
    rpyToTrsf(&ident, 0, 0, 0);
    TRSF pose;
    multTrsf(&pose, &mpb.tC, &ident);
    const ROTRSF r = rotationOf(pose);
    ROTRSF rinv;
    invRotrsf(&rinv, &r);

    const double pi = 3.141592653589793;
    const double y = SharedLoad(mcb.robotInstallYangle) * pi / 180.0;
    const double z = SharedLoad(mcb.robotInstallZangle) * pi / 180.0;
    // The installation's gravity in base axes, for the force and the torque alike.
    const VECT weight{m * 9.8 * sin(y) * cos(z), -m * 9.8 * sin(y) * sin(z), -m * 9.8 * cos(y)};
    VECT g;
    multRotrsfVect(&g, &rinv, &weight);
    VECT c;
    scaleVect(&c, &at, 1.0 / 1000.0);
    VECT torque;
    crossVect(&torque, &c, &g);
    return wrenchOf(g, torque);
}

}  // namespace

int forceSensorDataGravityCompensation(FORCESENSOR_DATA *result)
{
    const SensorSettings s = loadSensorSettings();
    *result = payloadWrench(s.loadWeight, s.loadCoord);
    return 0;
}

namespace {

// The state threads read the two wrenches of the cycle word by word.
static_assert(sizeof(FORCESENSOR_DATA) == 6 * sizeof(double), "a wrench is six words");
void publishWrench(FORCESENSOR_DATA &to, const FORCESENSOR_DATA &from)
{
    SharedStoreArray(&to.fx, &from.fx, 6);
}

}  // namespace

FORCESENSOR_COORD forceSensorCoordLoad(void) { return loadSensorSettings().coord; }

int trsfToRCS_force(FORCESENSOR_DATA *result)
{
    FORCE_CONTROL &fc = mcb.forceControl;
    FORCESENSOR_DATA w = mpb.forceOrigin;
    const SensorSettings set = loadSensorSettings();
    const TRSF ts = sensorOnFlange(set.coord);
    if (set.zeroFlag == 1) subtractWrench(&w, set.zeroValue);
    if (mcb.loadIdentifyDyn.loadIdentifyDynCtl == 0) {
        // The payload's wrench is known on the flange; the sensor measures it
        // in its own axes about its own origin.
        subtractWrench(&w, toSensor(ts, payloadWrench(set.loadWeight, set.loadCoord)));
        subtractWrench(&w, set.zeroOffset);
    }
    fc.forceOriginEnd = w;

    const VECT f = forcePart(w);
    const VECT m = torquePart(w);
    VECT F, M;
    switch (set.rcs) {
    case 0:
        toFlange(ts, f, m, &F, &M);
        break;
    case 1: {
        if (DragToCartFlag == 0) {
            DragToCartFlag = 1;
            t06Last = mpb.tC;
        }
        TRSF tw;
        multTrsf(&tw, &t06Last, &ts);
        const ROTRSF rw = rotationOf(tw);
        multRotrsfVect(&F, &rw, &f);
        multRotrsfVect(&M, &rw, &m);
        break;
    }
    case 2: {
        VECT f0, m0;
        toFlange(ts, f, m, &f0, &m0);
        const TRSF tool = jmcLoadFrame(mpb.TOOL);
        const ROTRSF rt = rotationOf(tool);
        ROTRSF rtinv;
        invRotrsf(&rtinv, &rt);
        multRotrsfVect(&F, &rtinv, &f0);
        if (fc.constForceFlag == 1) {
            // About the tool centre point.
            VECT pt, arm, mt;
            scaleVect(&pt, &tool.p, 1.0 / 1000.0);
            crossVect(&arm, &pt, &f0);
            subtractVect(&mt, &m0, &arm);
            multRotrsfVect(&M, &rtinv, &mt);
        } else {
            multRotrsfVect(&M, &rtinv, &m0);
        }
        break;
    }
    default:
        F = f;
        M = m;
        break;
    }
    *result = wrenchOf(F, M);
    return 0;
}

int forceSensorDataProcess(int32_t *forcedata)
{
    static uint8_t forceKalmanInitFlag;
    FORCE_CONTROL &fc = mcb.forceControl;

    uint16_t din = 0;
    kxHalGetAxleDin(&din);
    const int b6 = (din >> 6) & 1;
    const int b7 = (din >> 7) & 1;
    const uint8_t active = SharedLoad(fc.forceSensorAct);
    if ((b6 || b7) && active == 1) {
        kxmcCloseForceSensor();
        SharedStore(fc.forceSensorState, 2 * b7 + b6);  // the state port reads it
    } else {
        SharedStore(fc.forceSensorState, 0);
    }

    double raw[6];
    for (int i = 0; i < 6; ++i) raw[i] = (int16_t)(uint16_t)((uint32_t)forcedata[i] & 0xFFFFu);

    if (active != 1) {
        forceKalmanInitFlag = 0;
        publishWrench(mpb.forceOrigin, FORCESENSOR_DATA{});
        publishWrench(mpb.forceRCS, FORCESENSOR_DATA{});
        return 0;
    }

    double fscale = 0.0, mscale = 0.0;
    const int kind = countScale(&fscale, &mscale);
    const FORCESENSOR_DATA &o = mpb.forceOrigin;
    double origin[6] = {o.fx, o.fy, o.fz, o.mx, o.my, o.mz};
    for (int i = 0; i < 6 && kind != 0; ++i) {
        const double scale = i < 3 ? fscale : mscale;
        // Maker 16 counts in 1/4096 of the full scale in kgf.
        origin[i] = kind == 16 ? raw[i] * scale / 4096.0 * 9.8 : raw[i] * scale;
    }
    if (forceKalmanInitFlag == 0) {
        for (int i = 0; i < 6; ++i) Init_KalmanInfo(&mpb.forceKalman[i], 1.0, 1.0, origin[i]);
        forceKalmanInitFlag = 1;
    }
    for (int i = 0; i < 6; ++i) origin[i] = KalmanFilter(&mpb.forceKalman[i], origin[i]);
    publishWrench(mpb.forceOrigin, FORCESENSOR_DATA{origin[0], origin[1], origin[2], origin[3], origin[4], origin[5]});

    FORCESENSOR_DATA rcs = mpb.forceRCS;
    trsfToRCS_force(&rcs);
    publishWrench(mpb.forceRCS, rcs);
    return 0;
}
