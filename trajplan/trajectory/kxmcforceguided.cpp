// Force-guided moves: a spiral search in a plane, rotational and linear
// insertion, surface finding along one axis, and the centre of the contacts
// that surface finding collected. Each move ends early when the motion
// controller sees the finishing flag that the per-cycle function raises.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kxmctrajectoryblock.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kCycle = 0.001;

// Running state of the spiral.
typedef struct {
    double phi;   // current angle, rad
    double v;     // current path speed
    double r;     // current radius
    double r0;    // start radius
    double amax;  // speed increase per second
} SPRL_SRCH_param;

// Cosine-ramped velocity profile of the insertion moves, by phase: ramp up,
// cruise, ramp down. A zero record is the zero-length motion.
typedef struct {
    double A[3];    // half-amplitude of the ramp
    double K[3];    // mean velocity of the phase
    double w[3];    // angular frequency of the ramp
    double phi[3];  // phase offset of the ramp
    double y[2];    // position at the end of phases 1 and 2
} ROT_INSRT_param;

SPRL_SRCH_param SpiralSearch;
ROT_INSRT_param RotationalInsertion;
ROT_INSRT_param LINInsertion;
ROT_INSRT_param lsv_FindSurface;

// Thresholds are compared as the sensor's integer readings.
int truncated(double v) { return std::abs(static_cast<int32_t>(v)); }

// Plans travel q1 at speed vmax (negated when the sense is 2); a zero speed
// or travel plans a motion of zero length.
void planInsertion(double q1, double vmax, int sense, ROT_INSRT_param *prof, JMC_TIMES *tTraj)
{
    std::memset(prof, 0, sizeof(*prof));
    tTraj->tPs = tTraj->tCrs = tTraj->tNgt = 0.0;
    if (q1 == 0.0 || vmax == 0.0) return;
    if (vmax > 1.25 * q1) vmax = 1.25 * q1;  // keeps the cruise at least 1/1.25 - pi/4 s
    if (sense == 2) {
        vmax = -vmax;
        q1 = -q1;
    }
    const double acc = 2.0 * vmax;
    const double T1 = vmax * (kPi / 2.0) / acc;
    const double T2 = q1 / vmax - T1;
    const double T3 = T1;
    prof->A[0] = prof->A[2] = vmax / 2.0;
    prof->K[0] = prof->K[2] = vmax / 2.0;
    prof->K[1] = vmax;
    prof->w[0] = kPi / T1;
    prof->w[2] = kPi / T3;
    prof->phi[0] = 3.0 * kPi / 2.0;
    prof->phi[2] = kPi / 2.0;
    prof->y[0] = -(prof->A[0] / prof->w[0]) * std::cos(prof->w[0] * T1 + prof->phi[0]) +
                 prof->K[0] * T1;
    prof->y[1] = prof->y[0] + prof->K[1] * T2;
    tTraj->tCrs = T2;
    tTraj->tNgt = T1;
    tTraj->tPs = T3;
}

// Travel at cycle numpoint; held at its end from T1 + T2 + T3 on.
double insertionTravel(const ROT_INSRT_param &prof, const JMC_TIMES &tTraj, long numpoint)
{
    const double T1 = tTraj.tNgt;
    const double T2 = tTraj.tCrs;
    const double T3 = tTraj.tPs;
    double t = numpoint * kCycle;
    if (t > T1 + T2 + T3) t = T1 + T2 + T3;
    if (t < T1 && prof.w[0] != 0.0)
        return -(prof.A[0] / prof.w[0]) * std::cos(prof.w[0] * t + prof.phi[0]) + prof.K[0] * t;
    if (t < T1 + T2) return prof.y[0] + (t - T1) * prof.K[1];
    if (prof.w[2] == 0.0) return prof.y[1];
    const double u = t - T1 - T2;
    return prof.y[1] - (prof.A[2] / prof.w[2]) * std::cos(prof.w[2] * u + prof.phi[2]) +
           prof.K[2] * u;
}

// The start pose moved by d, in the start's tool frame (frame 0) or the base frame.
void offsetStart(const TRSF &startpoint, int forceSensorRcs, VECT d, TRSF *cpoint)
{
    *cpoint = startpoint;
    if (forceSensorRcs == 0) {
        ROTRSF rot = {startpoint.n, startpoint.o, startpoint.a};
        VECT inBase;
        multRotrsfVect(&inBase, &rot, &d);
        d = inBase;
    }
    addVect(&cpoint->p, &startpoint.p, &d);
}

}  // namespace

// ---- Planners ----

int kxmcSpiralSearch(SPRL_SRCH param, TRSF, JMC_TIMES *tTraj)
{
    tTraj->tPs = 0.0;
    tTraj->tCrs = param.t / 1000.0;
    tTraj->tNgt = 0.0;
    return 0;
}

int kxmcRotationalInsertion(ROT_INSRT param, TRSF, JMC_TIMES *tTraj)
{
    planInsertion(param.angleMax, param.angVelRot, param.rotorn, &RotationalInsertion, tTraj);
    return 0;
}

int kxmcLinearInsertion(LIN_INSRT param, TRSF, JMC_TIMES *tTraj)
{
    if (param.lin_v == 0.0) {  // hold mode: watch the force at the start pose
        tTraj->tCrs = 60.0;
        tTraj->tNgt = 0.0;
        tTraj->tPs = 0.0;
        return 0;
    }
    planInsertion(param.distanceMax, param.lin_v, param.linorn, &LINInsertion, tTraj);
    return 0;
}

int kxmcFindSurface(FIND_SURFACE_PARA param, TRSF, JMC_TIMES *tTraj)
{
    planInsertion(param.distanceMax, param.lin_v, param.direction, &lsv_FindSurface, tTraj);
    return 0;
}

// ---- Per-cycle functions ----

int kxmcSpiralSearchvelacc(JMC_TIMES, SEARCH_FORCESENSOR_DATA wrench, SPRL_SRCH param,
                           TRSF startpoint, unsigned long numPoint, TRSF *cpoint, int *flag)
{
    SPRL_SRCH_param &s = SpiralSearch;
    if (numPoint == 0) {
        s.r0 = 0.01;
        s.phi = 0.0;
        s.v = 0.0;
        s.r = 0.0;
        s.amax = 2.0 * param.vmax;
    }
    s.r = s.r0 + param.dr * s.phi / (2.0 * kPi);
    if (s.v < param.vmax)
        s.v += s.amax * kCycle;
    else
        s.v = param.vmax;
    s.phi += (s.v / s.r) * kCycle;
    offsetStart(startpoint, param.forceSensorRcs, {s.r * std::cos(s.phi), s.r * std::sin(s.phi), 0.0},
                cpoint);
    *flag = truncated(wrench.fz) <= truncated(param.fFinish) ? 1 : 0;
    return 0;
}

int kxmcRotationalInsertionvelacc(JMC_TIMES tTraj, VECT rpyRef, SEARCH_FORCESENSOR_DATA wrench,
                                  ROT_INSRT param, TRSF startpoint, int numpoint, TRSF *cpoint,
                                  int *flag)
{
    const double y = insertionTravel(RotationalInsertion, tTraj, numpoint);
    if (param.forceSensorRcs == 0) {
        TRSF turn;
        zeroTrsf(&turn);
        rpyToTrsf(&turn, y, 0.0, 0.0);
        multTrsf(cpoint, &startpoint, &turn);
    } else {
        double rz, ry, rx;
        trsfToRpyRt(&rz, &ry, &rx, &startpoint, &rpyRef);
        *cpoint = startpoint;
        rpyToTrsf(cpoint, rz + y, ry, rx);
    }
    cpoint->p = startpoint.p;
    *flag = 0;
    if (param.orn == 1 && truncated(wrench.fz) <= truncated(param.forceInsertion)) *flag = 1;
    if (param.orn == 2 && truncated(wrench.mz) >= truncated(param.forceInsertion)) *flag = 1;
    return 0;
}

int kxmcLinearInsertionvelacc(JMC_TIMES tTraj, SEARCH_FORCESENSOR_DATA wrench, LIN_INSRT param,
                              TRSF startpoint, int numpoint, TRSF *cpoint, int *flag)
{
    if (param.lin_v == 0.0) {
        *cpoint = startpoint;
    } else {
        const double y = insertionTravel(LINInsertion, tTraj, numpoint);
        if (param.forceSensorRcs == 0) {
            offsetStart(startpoint, 0, {0.0, 0.0, y}, cpoint);
        } else {
            *cpoint = startpoint;
            cpoint->p.z += y;
        }
    }
    *flag = truncated(param.forceGoal) <= truncated(wrench.fz) ? 1 : 0;
    return 0;
}

int kxmcFindSurfacevelacc(JMC_TIMES tTraj, SEARCH_FORCESENSOR_DATA wrench, FIND_SURFACE_PARA param,
                          TRSF startpoint, int numpoint, TRSF *cpoint, int *flag,
                          CAL_CENTER_PARA *collection)
{
    const double y = insertionTravel(lsv_FindSurface, tTraj, numpoint);
    VECT d = {0.0, 0.0, y};
    double force = 0.0;
    double *contactA = nullptr;
    double *contactB = nullptr;
    switch (param.axis) {
    case 1:
        d = {y, 0.0, 0.0};
        force = wrench.fx;
        contactA = &collection->xa;
        contactB = &collection->xb;
        break;
    case 2:
        d = {0.0, y, 0.0};
        force = wrench.fy;
        contactA = &collection->ya;
        contactB = &collection->yb;
        break;
    case 3:
        force = wrench.fz;
        contactA = &collection->za;
        contactB = &collection->zb;
        break;
    default:
        break;  // moves along z and never finishes
    }
    offsetStart(startpoint, param.forceSensorRcs, d, cpoint);
    *flag = 0;
    if (contactA != nullptr && truncated(param.forceGoal) <= truncated(force)) {
        if (param.direction == 1) *contactA = y;
        if (param.direction == 2) *contactB = y;
        *flag = 1;
    }
    return 0;
}

// ---- Centre of the collected contacts ----

int kxmccalCenter(CAL_CENTER_PARA *collection, uint8_t sign, TRSF startpoint, int forceSensorRcs,
                  VECT rpyRef, KINROBCARTPOS *result)
{
    if (sign == 1) {
        std::memset(collection, 0, sizeof(*collection));
        collection->init_point = startpoint;
    } else if (sign == 0) {
        const TRSF &init = collection->init_point;
        double rz, ry, rx;
        trsfToRpyRt(&rz, &ry, &rx, &init, &rpyRef);
        result->c = static_cast<float>(rz);
        result->b = static_cast<float>(ry);
        result->a = static_cast<float>(rx);
        const VECT d = {(collection->xa + collection->xb) / 2.0,
                        (collection->ya + collection->yb) / 2.0,
                        (collection->za + collection->zb) / 2.0};
        TRSF centre;
        offsetStart(init, forceSensorRcs, d, &centre);
        result->x = static_cast<float>(centre.p.x);
        result->y = static_cast<float>(centre.p.y);
        result->z = static_cast<float>(centre.p.z);
        std::memset(collection, 0, sizeof(*collection));
    }
    return 0;
}
