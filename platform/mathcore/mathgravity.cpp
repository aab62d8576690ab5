// Static gravity loads of the six-joint arms: the torques the joint motors
// must deliver to hold the arm and its payload still.
#include "jubomath.h"

#include <math.h>
#include <string.h>

namespace {

// One arm variant: standard-DH lengths d1, a2, a3, d4, d5, d6 (mm), link
// masses (kg) and link centres of mass (mm, each in the frame at the distal
// end of its own link).
struct LinkSet {
    double sdh[6];
    double mass[6];
    double centre[6][3];
};

const LinkSet kSetA = {
    {152, -425, -395, 102, 102, 100},
    {4.64, 10.08, 2.71, 1.56, 1.56, 0.36},
    {{-0.19, -18.28, 2.26}, {212.47, 0, 121.2}, {122.62, 0.17, 12.59},
     {0.05, -2.33, 14.68}, {-0.05, 2.33, 14.68}, {0.93, 0.81, -20.05}}};
const LinkSet kSetB = {
    {140, -280, -240, 102, 102, 100},
    {2.37, 5.21, 2.31, 1.66, 1.66, 0.34},
    {{0.02, -10.77, 2.16}, {139.64, 0, 104.21}, {49.09, -0.01, 7.84},
     {-0.02, -2.13, 9.03}, {0.02, 2.12, 9.02}, {1.47, -0.28, -19.94}}};
const LinkSet kSetE = {
    {180, -700, -586, 195, 114, 106},
    {12.7, 19.57, 3.87, 2.17, 2, 0.35},
    {{0, -24.27, 3.75}, {491.29, -0.03, 165.79}, {169.53, -0.01, 50.02},
     {-44.97, -6.92, -2.84}, {-0.02, 2.58, 5.66}, {-0.14, -1.54, -20.27}}};
const LinkSet kSetF = {
    {180, -700, -586, 159, 114, 106},
    {11.97, 19.59, 3.7, 1.69, 1.69, 0.35},
    {{-0.1, -26.12, 4.04}, {480.27, 0.01, 164.68}, {211.22, 0.11, 54.21},
     {0.12, -3, 12.18}, {-0.12, 3, 12.18}, {1.24, 0.85, -20.34}}};
const LinkSet kSetG = {
    {180, -520, -400, 195, 114, 106},
    {12.7, 19.57, 3.87, 2.17, 2, 0.35},
    {{0.03, -25.7, 3.78}, {364.73, -0.04, 164.55}, {102.33, 0.03, 51.01},
     {0.04, -7.64, 5.39}, {-0.04, 2.59, 5.83}, {-0.14, -1.54, -20.27}}};
const LinkSet kSetH = {
    {180, -520, -400, 159, 114, 106},
    {11.97, 18.18, 3.22, 1.69, 1.69, 0.35},
    {{-0.1, -26.12, 4.04}, {364.4, 0.01, 163.09}, {135.03, 0.12, 55.58},
     {0.12, -3, 12.18}, {-0.12, 3, 12.18}, {1.24, 0.85, -20.34}}};
const LinkSet kSetI = {
    {215, -1000, -716, 166, 138, 120},
    {20.79, 42.84, 9.88, 4.64, 4.64, 0.6},
    {{-0.19, -36.57, 5.68}, {605.25, 0.06, 202.94}, {262.84, 0.22, 43.08},
     {0.23, -2.28, 18.42}, {-0.23, 2.28, 18.42}, {-2.11, -1.96, -20.38}}};

const LinkSet *linkSetOf(int code)
{
    switch (code) {
    case 1:
    case 2:
        return &kSetB;
    case 101:
    case 102:
        return &kSetA;
    case 201:
        return &kSetE;
    case 202:
        return &kSetF;
    case 301:
        return &kSetG;
    case 302:
        return &kSetH;
    case 401:
    case 402:
        return &kSetI;
    default:
        return nullptr;
    }
}

inline VECT cross(const VECT &a, const VECT &b)
{
    return VECT{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double dot(const VECT &a, const VECT &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// tau_j = -sum over links i >= j of m_i z_(j-1) . ((p_i - o_(j-1)) x g),
// everything in metres, kilograms and the base frame.
int holdingTorques(const JNTS *q, const EX_LOAD *load, JNTS *gtorque, int code, const VECT &g)
{
    const LinkSet *set = linkSetOf(code);
    if (set == nullptr) {
        for (double &v : gtorque->v) {
            v = 0.0;
        }
        return -1;
    }
    static const double kAlpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
    const double d[6] = {set->sdh[0] * 1e-3, 0, 0, set->sdh[3] * 1e-3, set->sdh[4] * 1e-3,
                         set->sdh[5] * 1e-3};
    const double a[6] = {0, -fabs(set->sdh[1]) * 1e-3, -fabs(set->sdh[2]) * 1e-3, 0, 0, 0};

    double mass[6];
    VECT centre[6];
    for (int i = 0; i < 6; ++i) {
        mass[i] = set->mass[i];
        centre[i] = VECT{set->centre[i][0] * 1e-3, set->centre[i][1] * 1e-3,
                         set->centre[i][2] * 1e-3};
    }
    // The payload and link 6 move as one body.
    double m6 = mass[5] + load->mass;
    if (fabs(m6) > 1e-12) {
        centre[5] = VECT{(mass[5] * centre[5].x + load->mass * load->cmc.x * 1e-3) / m6,
                         (mass[5] * centre[5].y + load->mass * load->cmc.y * 1e-3) / m6,
                         (mass[5] * centre[5].z + load->mass * load->cmc.z * 1e-3) / m6};
        mass[5] = m6;
    } else {
        mass[5] = 0.0;  // a payload that cancels the link: nothing to hold
    }

    // Joint axes z_(j-1), their origins o_(j-1) and the link centres p_i.
    VECT axis[6], origin[6], point[6];
    TRSF frame;
    unitTrsf(&frame);
    for (int i = 0; i < 6; ++i) {
        axis[i] = frame.a;
        origin[i] = frame.p;
        TRSF link;
        dhClassic(&link, a[i], kAlpha[i], d[i], q->v[i] * M_PI / 180.0);
        multTrsf(&frame, &frame, &link);
        multTrsfVect(&point[i], &frame, &centre[i]);
    }
    // Weight moments of the links, summed from the flange inwards.
    for (int j = 0; j < 6; ++j) {
        double tau = 0.0;
        for (int i = j; i < 6; ++i) {
            VECT r{point[i].x - origin[j].x, point[i].y - origin[j].y, point[i].z - origin[j].z};
            tau -= mass[i] * dot(axis[j], cross(r, g));
        }
        gtorque->v[j] = tau;
    }
    return 0;
}

}  // namespace

int jmcDynComGravityExload(const JNTS *q, const EX_LOAD *load, JNTS *gtorque, int code)
{
    return holdingTorques(q, load, gtorque, code, VECT{0.0, 0.0, -9.8});
}

int jmcDynComGravityExloadWall(const JNTS *q, const EX_LOAD *load, JNTS *gtorque, int code)
{
    // Base tilted 90 degrees about its y axis: gravity along base +x.
    return holdingTorques(q, load, gtorque, code, VECT{9.8, 0.0, 0.0});
}

int jmcDynComGravityExloadCeiling(const JNTS *q, const EX_LOAD *load, JNTS *gtorque, int code)
{
    return holdingTorques(q, load, gtorque, code, VECT{0.0, 0.0, 9.8});
}
