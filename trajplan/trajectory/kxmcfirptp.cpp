// Time-optimal joint moves: one normalised motion of the largest joint
// distance whose acceleration is shaped by four equal moving-average windows;
// every joint follows the straight joint-space line with the same progress.

#include <climits>
#include <cmath>
#include <cstring>

#include "basetools/tools_log.h"
#include "kxmcfir.h"

// Plans a six-joint move by searching for a jerk whose four-window profile keeps the acceleration
// and velocity limits, then plays it back one cycle per call. All state lives in cstFIR:
// kxmcPtpFIRPlanningStartEnd opens it and stores the acceleration limit, kxmcFIROptimalParameter
// or its joint-limited wrapper plans, and kxmcFIROptimalInterpolation integrates the profile and
// blends the joints. The interpolation carries its integrals from call to call, so cycles have to
// come in order. Its last cycle clears the state, and a further move has to be opened again.
FIRtimeoptimalparameter cstFIR;

namespace {

const double kCoarseStep = 100.0;
const double kFineStep = 10.0;
// The jerk grid is refined tenfold whenever a step would reach zero, down
// to this step; a zero jerk would mean an endless window.
const double kMinJerkStep = 1e-6;
const int kMaxIterations = 10000;

void logPlanParam(uint32_t level, const double *Q0, const double *Q1, double maxACC,
                  const double *maxVEL)
{
    Write_Log(level,
              "FIR PTP Plan Param J0 %lf %lf %lf %lf %lf %lf, J1 %lf %lf %lf %lf %lf %lf maxACC %lf "
              "maxVEL %lf %lf %lf %lf %lf %lf \n",
              Q0[0], Q0[1], Q0[2], Q0[3], Q0[4], Q0[5], Q1[0], Q1[1], Q1[2], Q1[3], Q1[4], Q1[5],
              maxACC, maxVEL[0], maxVEL[1], maxVEL[2], maxVEL[3], maxVEL[4], maxVEL[5]);
}

void logStoredParam(void)
{
    logPlanParam(LOG_ERR, cstFIR.Q0, cstFIR.Q1, cstFIR.maxACC, cstFIR.maxVEL);
}

// One step down the jerk grid, keeping the jerk above zero; false when the
// finest grid is used up.
bool stepDown(double *J, double *step)
{
    // Half a step of tolerance catches a J that would land on zero despite rounding. From J = 10
    // with a step of 10, the step becomes 1 and J becomes 9. The caller keeps the finer step for
    // its later calls.
    while (*J - *step < 0.5 * *step) {
        *step /= 10.0;
        if (*step < kMinJerkStep) return false;
    }
    *J -= *step;
    return true;
}

bool exceedsVelocityLimit(void)
{
    // mV belongs to the joint with the largest distance but is held against all six limits, so the
    // lowest limit decides.
    for (int j = 0; j < 6; ++j) {
        if (cstFIR.mV > cstFIR.maxVEL[j]) return true;
    }
    return false;
}

// Cycle count of a duration that is a whole number of cycles by construction.
int wholeCycles(double seconds) { return static_cast<int>(std::lround(seconds * 1000.0)); }

}  // namespace

// Resets the Cartesian globals along with the joint ones, so opening either kind of move discards
// the other. dt has to be restored because the window calculation divides by it.
int kxmcInitFIROptimalPlanning(void)
{
    std::memset(&cstFIR, 0, sizeof(cstFIR));
    std::memset(&cstFIRparam, 0, sizeof(cstFIRparam));
    std::memset(&posFIR, 0, sizeof(posFIR));
    std::memset(&oriFIR, 0, sizeof(oriFIR));
    std::memset(&ARCparam, 0, sizeof(ARCparam));
    cstFIR.dt = 0.001;
    return 0;
}

int kxmcPtpFIRPlanningStartEnd(uint8_t status, float maxACC)
{
    // Must come before the settings below, which it would otherwise erase.
    kxmcInitFIROptimalPlanning();
    if (status != 0) {
        cstFIR.openFlag = status;
        cstFIR.maxACC = maxACC;
    } else {
        cstFIR.openFlag = 0;
    }
    return 0;
}

int kxmcFilteringTime(double ar, double a0f, double dr, double jr)
{
    const double times[3] = {std::fabs(ar - a0f) / jr, std::fabs(ar) / jr, std::fabs(dr) / jr};
    double largest = times[0];
    for (int i = 1; i < 3; ++i) {
        if (times[i] > largest) largest = times[i];
    }
    // Rounding up to whole cycles can only lower the jerk actually used. An acceleration of 500 at
    // jerk 3000 needs 0.16667, which becomes 0.167.
    cstFIR.Tj = std::ceil(largest / cstFIR.dt) * cstFIR.dt;
    return 0;
}

int kxmcMaxAchievableExerciseVolume(double L, double v0, double tj)
{
    // From rest the length is 2 tj vr, so a longer window lowers both peaks. L = 60 and tj = 0.2
    // give vr = 150 and ar = 750.
    const double vr = (L - v0 * tj) / (2.0 * tj);
    const double ar = (vr - v0) / tj;
    cstFIR.mV = vr;
    cstFIR.mA = ar;
    return 0;
}

int kxmcIterationFactor(double val)
{
    const double a0f = 0.0;
    // Order matters, as the peaks are worked out from the window that this call stores in Tj. With
    // a0f = 0 the move runs from rest to rest.
    kxmcFilteringTime(cstFIR.maxACC, a0f, -cstFIR.maxACC, std::fabs(val));
    kxmcMaxAchievableExerciseVolume(cstFIR.Tj * cstFIR.Tj * a0f / 6.0 + cstFIR.mD, 0.0, cstFIR.Tj);
    return 0;
}

// A higher jerk shortens the window and raises mA, so the search climbs in coarse steps until the
// limit is broken and then backs down finely. With mD = 60 and maxACC = 500, J = 2100 gives a
// window of 0.239 and mA near 525; stepping back by 10 first fits at 2040, with 0.246 and mA near
// 496.
int kxmcLinearIterationMethod(void)
{
    Write_Log(LOG_DEBUG, "iter input maxACC %lf \n", cstFIR.maxACC);
    double J = 0.0;
    cstFIR.mA = 0.0;
    bool done = false;
    int passes = 0, accSteps = 0, velSteps = 0;

    while (cstFIR.mA <= cstFIR.maxACC && !done) {
        ++passes;
        J += kCoarseStep;
        kxmcIterationFactor(J);
        if (cstFIR.mA > cstFIR.maxACC) {
            Write_Log(LOG_DEBUG, "iter exceed maxACC %lf \n", cstFIR.mA);
            double step = kFineStep;
            for (;;) {
                ++accSteps;
                const bool stepped = stepDown(&J, &step);
                if (stepped) kxmcIterationFactor(J);
                if (stepped && cstFIR.mA <= cstFIR.maxACC) break;
                if (!stepped || accSteps >= kMaxIterations) {
                    Write_Log(LOG_ERR, "iter fail maxACC %lf \n", cstFIR.mA);
                    logStoredParam();
                    return -1;
                }
            }
            Write_Log(LOG_DEBUG, "iter satisfy maxACC %lf \n", cstFIR.mA);

            // Lowering J further only lengthens the window, so the acceleration limit just met
            // stays met while the velocity comes down.
            if (exceedsVelocityLimit()) {
                Write_Log(LOG_DEBUG, "iter exceed maxVEL %lf \n", cstFIR.mV);
                for (;;) {
                    ++velSteps;
                    const bool stepped = stepDown(&J, &step);
                    if (stepped) kxmcIterationFactor(J);
                    if (!stepped || velSteps >= kMaxIterations) {
                        Write_Log(LOG_ERR, "iter fail maxVEL %lf \n", cstFIR.mV);
                        logStoredParam();
                        return -1;
                    }
                    if (!exceedsVelocityLimit()) break;
                }
            }
            Write_Log(LOG_DEBUG, "iter satisfy maxVEL %lf \n", cstFIR.mV);
            done = true;
        }
        // A zero distance ends here when the acceleration limit is above zero: mA stays 0 and
        // never passes the limit, however high J climbs.
        if (passes >= kMaxIterations) {
            Write_Log(LOG_ERR, "iter1 fail maxACC %lf \n", cstFIR.mA);
            logStoredParam();
            return -1;
        }
    }

    // A window of no length (zero acceleration limit) or one whose cycle
    // count does not fit gives no usable move.
    if (!(cstFIR.Tj > 0.0) || !(4.0 * cstFIR.Tj / cstFIR.dt < static_cast<double>(INT_MAX))) {
        Write_Log(LOG_ERR, "iter fail window %lf \n", cstFIR.Tj);
        logStoredParam();
        return -1;
    }
    cstFIR.mJ = J;
    return 0;
}

// A is the number of cycles left in the window and B those gone, so the result moves from C to D.
// With A = 146 and B = 100 it is (146 C + 100 D) / 246.
int kxmcMovingAverageFilter(int A, int B, double C, double D)
{
    const double a = A, b = B;
    cstFIR.preNOR = (C * a + D * b) / (a + b);
    return 0;
}

// Status 0 integrates from the stored previous values and ignores preData; status 1 is a plain
// backward difference. Other combinations leave tarData untouched.
int kxmcNewtonCortesIntegrationAndDifferentiation(int status, int flag, double curData,
                                                   double preData, double *tarData)
{
    if (status == 0 && flag == 0) {
        *tarData = cstFIR.prevel + (cstFIR.preacc + curData) / 2.0 * cstFIR.dt;
    } else if (status == 0 && flag == 1) {
        *tarData = cstFIR.predis + (cstFIR.prevel + curData) / 2.0 * cstFIR.dt;
    } else if (status == 1 && flag >= 0 && flag <= 2) {
        *tarData = (curData - preData) / cstFIR.dt;
    }
    return 0;
}

int kxmcLinearPositionInterpolation(double, double, double, double *) { return 0; }

int kxmcFIROptimalParameter(double *Q0, double *Q1, double *maxVEL, unsigned long *interpCount)
{
    if (cstFIR.openFlag == 0) return 1;

    bool negative = cstFIR.maxACC < 0.0 || cstFIR.dt < 0.0;
    for (int j = 0; j < 5; ++j) negative = negative || maxVEL[j] < 0.0;
    if (negative) {
        Write_Log(LOG_ERR,
                  "vel input err! maxVEL[0]=%lf maxVEL[1]=%lf maxVEL[2]=%lf maxVEL[3]=%lf "
                  "maxVEL[4]=%lf maxACC=%f dt=%f",
                  maxVEL[0], maxVEL[1], maxVEL[2], maxVEL[3], maxVEL[4], cstFIR.maxACC, cstFIR.dt);
        return -1;
    }

    logPlanParam(LOG_DEBUG, Q0, Q1, cstFIR.maxACC, maxVEL);
    cstFIR.mD = 0.0;
    for (int j = 0; j < 6; ++j) {
        cstFIR.maxVEL[j] = maxVEL[j];
        cstFIR.Q0[j] = Q0[j];
        cstFIR.Q1[j] = Q1[j];
        const double dist = std::fabs(Q1[j] - Q0[j]);
        // mD scales the profile and later turns distance into progress, so the joint that travels
        // furthest sets the pace.
        if (dist > cstFIR.mD) cstFIR.mD = dist;
    }

    if (kxmcLinearIterationMethod() != 0) {
        // A failed search is an error only for a real distance. Up to 0.001 the move counts as
        // already there: status 1 makes the interpolation output Q1 directly, and interpCount is
        // not written.
        if (cstFIR.mD > 0.001) {
            Write_Log(LOG_ERR, "FIR PTP cal err distance %lf", cstFIR.mD);
            return -1;
        }
        Write_Log(LOG_WARN, "FIR PTP distance minest!");
        cstFIR.status = 1;
        return 1;
    }

    // Tj is a whole number of cycles: round the counts so that a product just
    // below a whole number does not lose a cycle.
    cstFIR.status = 0;
    cstFIR.sumInterpNum = wholeCycles(4.0 * cstFIR.Tj);
    *interpCount = static_cast<unsigned long>(cstFIR.sumInterpNum);
    cstFIR.sumTime = 4.0 * cstFIR.Tj;
    cstFIR.t2 = 2.0 * cstFIR.Tj;
    cstFIR.t3 = 3.0 * cstFIR.Tj;
    cstFIR.n1 = wholeCycles(cstFIR.Tj);
    cstFIR.n2 = wholeCycles(cstFIR.Tj * 2.0);
    cstFIR.n3 = wholeCycles(cstFIR.Tj * 3.0);
    cstFIR.n4 = wholeCycles(cstFIR.sumTime);

    // The integrals start from rest, and preJOT starts at Q0 so that the first velocity difference
    // does not contain a jump.
    cstFIR.preNOR = cstFIR.prevel = cstFIR.preacc = cstFIR.predis = 0.0;
    for (int j = 0; j < 6; ++j) {
        cstFIR.preVEL[j] = 0.0;
        cstFIR.preACC[j] = 0.0;
        cstFIR.preJOT[j] = Q0[j];
    }
    return 0;
}

int kxmcFIRJointLimitedParameter(double *Q0, double *Q1, double *maxVEL, const double *maxJointACC,
                                 unsigned long *interpCount)
{
    if (cstFIR.openFlag == 0) return 1;
    // The profile's acceleration is that of the largest joint distance; a
    // joint moves its share of it, so its limit allows the profile limit
    // times the largest distance over its own.
    double largest = 0.0;
    for (int j = 0; j < 6; ++j) largest = std::fmax(largest, std::fabs(Q1[j] - Q0[j]));
    const double asked = cstFIR.maxACC;
    double allowed = asked;
    for (int j = 0; j < 6; ++j) {
        const double dist = std::fabs(Q1[j] - Q0[j]);
        // A joint covering 30 while the largest covers 90 feels a third of the profile's
        // acceleration, so its limit of 200 allows 600. Joints that stand still or have no
        // positive limit do not restrict the profile.
        if (dist > 0.0 && maxJointACC[j] > 0.0) allowed = std::fmin(allowed, maxJointACC[j] * largest / dist);
    }
    // Lowered before the call because the search reads its limit from cstFIR.
    cstFIR.maxACC = allowed;
    const int ret = kxmcFIROptimalParameter(Q0, Q1, maxVEL, interpCount);
    cstFIR.maxACC = asked;  // the profile's own setting stays for the next move
    return ret;
}

// Returns 1 without writing cJoint when no move is open or num lies past the end, and 0 with a
// joint position otherwise.
int kxmcFIROptimalInterpolation(int num, double *cJoint)
{
    if (cstFIR.openFlag == 0) return 1;

    if (cstFIR.status == 1) {
        for (int j = 0; j < 6; ++j) cJoint[j] = cstFIR.Q1[j];
        Write_Log(LOG_WARN,
                  " FIR PTP dis min direct Q1 %f Q2 %f Q3 %f Q4 %f Q5 %f Q6 %f param %f \n",
                  cstFIR.Q1[0], cstFIR.Q1[1], cstFIR.Q1[2], cstFIR.Q1[3], cstFIR.Q1[4],
                  cstFIR.Q1[5], cstFIR.maxACC);
        return 0;
    }
    if (num > cstFIR.sumInterpNum) return 1;

    // Normalised acceleration: the moving average across the window that
    // holds this cycle; the weights always sum to one window.
    const double t = cstFIR.dt * num;
    const int n1 = cstFIR.n1;
    double a = 0.0;
    int A = 0;
    // Neighbouring windows agree at their common corner: at num = n1 both the first and the second
    // give mA. It therefore does not matter to which side rounding puts a corner cycle.
    if (t < cstFIR.Tj) {
        A = n1 - num;
        kxmcMovingAverageFilter(A, n1 - A, 0.0, cstFIR.mA);
        a = cstFIR.preNOR;
    } else if (t < cstFIR.t2) {
        A = cstFIR.n2 - num;
        kxmcMovingAverageFilter(A, n1 - A, cstFIR.mA, 0.0);
        a = cstFIR.preNOR;
    } else if (t < cstFIR.t3) {
        A = cstFIR.n3 - num;
        kxmcMovingAverageFilter(A, n1 - A, 0.0, -cstFIR.mA);
        a = cstFIR.preNOR;
    } else if (t < cstFIR.sumTime) {
        A = cstFIR.n4 - num;
        kxmcMovingAverageFilter(A, n1 - A, -cstFIR.mA, 0.0);
        a = cstFIR.preNOR;
    }

    double v = 0.0, d = 0.0;
    kxmcNewtonCortesIntegrationAndDifferentiation(0, 0, a, 0.0, &v);
    kxmcNewtonCortesIntegrationAndDifferentiation(0, 1, v, 0.0, &d);
    // Stored only after both integrals, since the distance still needs the previous velocity.
    cstFIR.preacc = a;
    cstFIR.prevel = v;
    cstFIR.predis = d;

    // mD is above zero here, because a move without distance fails the search and leaves through
    // status 1. The cap stops summed rounding from carrying the joints beyond Q1.
    double s = d / cstFIR.mD;
    if (s > 1.0) s = 1.0;
    for (int j = 0; j < 6; ++j) {
        const double joint = cstFIR.Q1[j] * s + (1.0 - s) * cstFIR.Q0[j];
        double vel = 0.0, acc = 0.0, jerk = 0.0;
        // Each difference feeds the next, from joint to velocity to acceleration to jerk, so the
        // three calls cannot be reordered.
        kxmcNewtonCortesIntegrationAndDifferentiation(1, 0, joint, cstFIR.preJOT[j], &vel);
        kxmcNewtonCortesIntegrationAndDifferentiation(1, 1, vel, cstFIR.preVEL[j], &acc);
        kxmcNewtonCortesIntegrationAndDifferentiation(1, 2, acc, cstFIR.preACC[j], &jerk);
        cstFIR.preJOT[j] = joint;
        cstFIR.preVEL[j] = vel;
        cstFIR.preACC[j] = acc;
        // Accelerations take entries 0 to 4 and jerks 5 to 9, which leaves the sixth joint out.
        if (j < 5) {
            it_param[j] = static_cast<float>(acc);
            it_param[5 + j] = static_cast<float>(jerk);
        }
        cJoint[j] = joint;
    }

    // Has to follow the output above, as it wipes cstFIR. openFlag is then 0, so the next call
    // returns 1.
    if (num >= cstFIR.sumInterpNum) kxmcInitFIROptimalPlanning();
    return 0;
}
