// Orientation along an arc or full circle through three taught poses: each
// quaternion component is a polynomial in the path fraction X that passes
// through the taught orientations where the path passes their positions.

#include <cmath>

#include "kxmctrajinternal.h"
#include "basetools/tools_log.h"

namespace {

const double kPi = 3.141592653589793;
const double kTwoPi = 6.283185307179586;

double angleBetween(VECT &u, VECT &v)
{
    const double cosine = static_cast<double>(dotVect(&u, &v)) / static_cast<double>(normVect(&u)) /
                          static_cast<double>(normVect(&v));
    if (cosine < -1) return kPi;
    if (cosine > 1) return 0.0;
    return std::acos(cosine);
}

}  // namespace

namespace kxtraj {

int arcGeometry(const TRSF &T0, const TRSF &T1, const TRSF &T2, ArcGeometry *geo)
{
    KINROBCARTPOS point[3] = {};
    const TRSF *T[3] = {&T0, &T1, &T2};
    for (int i = 0; i < 3; ++i) {
        point[i].x = static_cast<float>(T[i]->p.x);
        point[i].y = static_cast<float>(T[i]->p.y);
        point[i].z = static_cast<float>(T[i]->p.z);
    }
    if (kxmcitSolveCircleCenter(&geo->center, point) == -1) {
        Write_Log(LOG_ERR, "3 points collinear!");
        return -1;
    }
    VECT vec0, vec1, vec2;
    VECT p0 = T0.p, p1 = T1.p, p2 = T2.p;
    subtractVect(&vec0, &p0, &geo->center);
    subtractVect(&vec1, &p1, &geo->center);
    subtractVect(&vec2, &p2, &geo->center);
    geo->ang01 = angleBetween(vec0, vec1);
    geo->ang12 = angleBetween(vec1, vec2);
    geo->ang02 = angleBetween(vec0, vec2);

    // acos gives the short way between each pair; where one position lies on
    // the short arc between the other two, the path takes the long way there.
    if (std::fabs(geo->ang01 + geo->ang02 - geo->ang12) < 1e-6)
        geo->ang12 = kTwoPi - geo->ang12;
    else if (std::fabs(geo->ang12 + geo->ang02 - geo->ang01) < 1e-6)
        geo->ang01 = kTwoPi - geo->ang01;
    return 0;
}

void alignedQuaternion(const TRSF &T, const double *ref, double *q)
{
    QTRN qt;
    TRSF t = T;
    trsfToQtrn(&qt, &t);
    q[0] = qt.c;
    q[1] = qt.v.x;
    q[2] = qt.v.y;
    q[3] = qt.v.z;
    if (ref && ref[0] * q[0] + ref[1] * q[1] + ref[2] * q[2] + ref[3] * q[3] < 0)
        for (int k = 0; k < 4; ++k) q[k] = -q[k];
}

int fitOrientation(int n, const double *fucX, double Q[][4], CubicCoeff *coeff)
{
    // Row r of the knot matrix holds the (n - 1 - r)-th powers of the knots.
    double inv[4][4] = {};
    if (n == 4) {
        double matX[4][4];
        for (int i = 0; i < 4; ++i) {
            matX[0][i] = fucX[i] * fucX[i] * fucX[i];
            matX[1][i] = fucX[i] * fucX[i];
            matX[2][i] = fucX[i];
            matX[3][i] = 1.0;
        }
        if (determinant(matX, 4) == 0.0) {
            Write_Log(LOG_ERR, "Quartic Matrix Determinant is 0!");
            return -1;
        }
        getInvQuarticMatrix(matX, inv);
    } else {
        double matX[3][3], inv3[3][3];
        for (int i = 0; i < 3; ++i) {
            matX[0][i] = fucX[i] * fucX[i];
            matX[1][i] = fucX[i];
            matX[2][i] = 1.0;
        }
        if (cubicDeterminant(matX, 3) == 0.0) {
            Write_Log(LOG_ERR, "Cubic Matrix Determinant == 0 !");
            return -1;
        }
        getInvCubicMatrix(matX, inv3);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) inv[i][j] = inv3[i][j];
    }
    for (int k = 0; k < 4; ++k) {
        double coef[3] = {0.0, 0.0, 0.0};
        for (int j = 0; j < n - 1; ++j)
            for (int i = 0; i < n; ++i) coef[j] += Q[i][k] * inv[i][j];
        if (n == 4) {
            coeff[k] = {coef[0], coef[1], coef[2], Q[0][k]};
        } else {
            coeff[k] = {0.0, coef[0], coef[1], Q[0][k]};
        }
    }
    return 0;
}

void fractionProfile(double t1, double t2, double t3, PVTparam *p)
{
    const double total = t1 + t2 + t3;
    p->t = total;
    p->t1 = t1;
    p->t2 = t2;
    p->t3 = t3;
    p->vc = 2.0 / (t2 + total);
    p->acc = p->vc / t1;
    p->dec = p->vc / t3;
    p->L = 1.0;
    p->L1 = p->vc * t1 / 2.0;
    p->L2 = p->vc * t2;
    p->L3 = 1.0 - p->L1 - p->L2;
    p->vs = 0.0;
    p->ve = 0.0;
}

}  // namespace kxtraj

using namespace kxtraj;

namespace {

// Orientation blend from T0 to T1 timed with the rotation from T0 to T2 under
// the angular limits; kept for callers that do not pass through the middle pose.
void planWithoutMiddle(const TRSF &T0, const TRSF &T1, const TRSF &T2, uint8_t isCircleFlag,
                       const JMC_TIMES &tTraj, const PVTinputParam &pp, CubicCoeff *cubicCoeff,
                       PVTplanningResult *calcPVT)
{
    const double Ttotal = tTraj.tPs + tTraj.tCrs + tTraj.tNgt;
    PVTparam &P = calcPVT->angularPVT;
    double Q0[4];
    alignedQuaternion(T0, nullptr, Q0);
    if (isCircleFlag) {
        Write_Log(LOG_DEBUG, "isCircleFlag == 1");
        for (int k = 0; k < 4; ++k) cubicCoeff[k] = {0.0, 0.0, 0.0, Q0[k]};
        P = PVTparam{};
        P.t = P.t2 = Ttotal;
        P.vc = 1.0 / Ttotal;
        P.L = P.L2 = 1.0;
        return;
    }
    Write_Log(LOG_DEBUG, "isCircleFlag == 0");
    double Q1[4];
    alignedQuaternion(T1, Q0, Q1);
    for (int k = 0; k < 4; ++k) cubicCoeff[k] = {0.0, 0.0, Q1[k] - Q0[k], Q0[k]};

    double angvec[4];
    TRSFToAngvec(T0, T2, angvec);
    const double theta = angvec[0];
    // The deceleration limit enters this formula as a signed rate.
    const double vf = std::sqrt((pp.aamax * (-2) * pp.admax * theta - pp.avs * pp.avs * pp.admax +
                                 pp.ave * pp.ave * pp.aamax) /
                                (pp.aamax - pp.admax));
    double vc, t1, t2, t3, L1, L2, L3;
    bool useOwnPhases = std::isnan(vf);
    if (!useOwnPhases) {
        vc = (vf > pp.avmax) ? pp.avmax : vf;
        t1 = (vc - pp.avs) / pp.aamax;
        t3 = (pp.ave - vc) / pp.admax;
        L1 = pp.avs * t1 + pp.aamax * t1 * t1 / 2.0;
        L3 = vc * t3 + pp.admax * t3 * t3 / 2.0;
        if (vf > pp.avmax) {
            L2 = theta - L1 - L3;
            t2 = L2 / vc;
        } else {
            L2 = 0.0;
            t2 = 0.0;
        }
        const double t = t1 + t2 + t3;
        if (t < Ttotal) {
            const double k = Ttotal / t;
            vc = (2.0 * theta / k / t - (t1 / t) * pp.avs - (t3 / t) * pp.ave) /
                 ((t1 + 2.0 * t2 + t3) / t);
            t1 *= k;
            t2 *= k;
            t3 *= k;
        } else {
            useOwnPhases = true;
        }
    }
    if (useOwnPhases) {
        t1 = tTraj.tPs;
        t2 = tTraj.tCrs;
        t3 = tTraj.tNgt;
        vc = 2.0 * theta / (tTraj.tCrs + Ttotal);
    }
    const double acc = vc / t1, dec = vc / t3;
    L1 = vc * t1 / 2.0;
    L2 = vc * t2;
    L3 = vc * t3 / 2.0;
    P.t = Ttotal;
    P.t1 = t1;
    P.t2 = t2;
    P.t3 = t3;
    P.vc = vc / theta;
    P.acc = acc / theta;
    P.dec = dec / theta;
    P.L1 = L1 / theta;
    P.L2 = L2 / theta;
    P.L3 = L3 / theta;
    P.L = 1.0;
    P.vs = P.ve = 0.0;
}

}  // namespace

int kxmcArcCirclePosePlanning(TRSF T0, TRSF T1, TRSF T2, uint8_t isCircleFlag, JMC_TIMES tTraj,
                              PVTinputParam planningParam, uint8_t passMidFlag,
                              CubicCoeff *cubicCoeff, PVTplanningResult *calcPVT)
{
    const double Ttotal = tTraj.tPs + tTraj.tCrs + tTraj.tNgt;
    calcPVT->status = 2;
    calcPVT->totalInterpNum = static_cast<int>(std::ceil(Ttotal * 1000.0));

    if (passMidFlag == 0) {
        Write_Log(LOG_DEBUG, "passMidFlag == 0");
        planWithoutMiddle(T0, T1, T2, isCircleFlag, tTraj, planningParam, cubicCoeff, calcPVT);
        return 0;
    }
    Write_Log(LOG_DEBUG, "passMidFlag == 1");
    ArcGeometry geo;
    if (arcGeometry(T0, T1, T2, &geo) != 0) return -1;

    double Q[4][4];
    alignedQuaternion(T0, nullptr, Q[0]);
    alignedQuaternion(T1, Q[0], Q[1]);
    alignedQuaternion(T2, Q[1], Q[2]);
    if (isCircleFlag) {
        // The circle returns to the start orientation at its end.
        const double fucX[4] = {0.0, geo.ang01 / kTwoPi, (geo.ang01 + geo.ang12) / kTwoPi, 1.0};
        alignedQuaternion(T0, Q[2], Q[3]);
        if (fitOrientation(4, fucX, Q, cubicCoeff) != 0) return -1;
    } else {
        const double total = geo.ang01 + geo.ang12;
        const double fucX[3] = {0.0, geo.ang01 / total, 1.0};
        if (fitOrientation(3, fucX, Q, cubicCoeff) != 0) return -1;
    }
    fractionProfile(tTraj.tPs, tTraj.tCrs, tTraj.tNgt, &calcPVT->angularPVT);
    return 0;
}

int kxmcArcCirclePoseInterpolation(CubicCoeff *cubicCoeff, PVTplanningResult calcPVT,
                                   uint8_t passMidFlag, int numPoint, TRSF *cPose)
{
    (void)passMidFlag;
    const double tau = numPoint * 0.001;
    const PVTparam &P = calcPVT.angularPVT;
    double X;
    if (tau < P.t1) {
        X = P.vs * tau + P.acc * tau * tau / 2.0;
    } else if (tau < P.t - P.t3) {
        X = P.L1 + P.vc * (tau - P.t1);
    } else if (tau < P.t) {
        const double r = P.t - tau;
        X = P.L - P.ve * r - P.dec * r * r / 2.0;
    } else {
        X = P.L;
    }
    QTRN q;
    double v[4];
    for (int k = 0; k < 4; ++k) {
        const CubicCoeff &c = cubicCoeff[k];
        v[k] = c.a * X * X * X + c.b * X * X + c.c * X + c.d;
    }
    q.c = v[0];
    q.v = {v[1], v[2], v[3]};
    unitQtrn(&q, &q);
    qtrnToTrsf(cPose, &q);
    return 0;
}
