// Speed planning of the look-ahead polyline: every corner transition runs at
// a constant speed limited by its curvature, the straight pieces between
// accelerate and decelerate on double-S profiles; a forward and a backward
// pass make the corner speeds reachable from both sides.

#include <cmath>

#include "kxmclookahead.h"

namespace {

// A corner speed at or below this would give an endless transition.
const double kMinCornerSpeed = 1e-6;

// Samples of a transition's curvature in its search for the peak (even, so
// that the middle is one). The peak lies near the ends, about 0.08 of the
// parameter in, and 48 samples find it within 1 %.
const int kCurvatureSamples = 48;

VECT secondDerivative(const VECT P[6], double u)
{
    const double v = 1.0 - u;
    const double w[4] = {v * v * v, 3 * u * v * v, 3 * u * u * v, u * u * u};
    VECT d = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        d.x += 20.0 * w[i] * (P[i + 2].x - 2 * P[i + 1].x + P[i].x);
        d.y += 20.0 * w[i] * (P[i + 2].y - 2 * P[i + 1].y + P[i].y);
        d.z += 20.0 * w[i] * (P[i + 2].z - 2 * P[i + 1].z + P[i].z);
    }
    return d;
}

double curvatureAt(const VECT P[6], double u)
{
    const VECT d1 = kxmcBezierDerivative(P, u), d2 = secondDerivative(P, u);
    VECT cross;
    crossVect(&cross, &d1, &d2);
    const double len = norm2Vect(&d1);
    double D = std::pow(len * len, 1.5);
    if (std::fabs(D) < 1e-5) D = 1000000.0;
    return norm2Vect(&cross) / D;
}

double pieceLength(int i, int N)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    return (i < N - 2) ? g.L[i][0] : g.L[N - 3][2];
}

// Plans piece i from speed a to speed b; the speeds it used come back.
int planPiece(int i, int N, float *a, float *b)
{
    if (kxmcMySlinePara(0, pieceLength(i, N), *a, *b) != 0) return -1;
    *a = static_cast<float>(kxsparams.v0);
    *b = static_cast<float>(kxsparams.v1);
    return 0;
}

}  // namespace

int kxmcLookAheadVel(void)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const int N = g.TotalPoints;
    float *limv = g.limv;

    limv[0] = 0;
    for (int k = 0; k <= N - 3; ++k) {
        VECT P[6];
        kxmcCornerPoints(k, P);
        const double Kmax = std::fmax(curvatureAt(P, 0.0), std::fmax(curvatureAt(P, 0.5), curvatureAt(P, 1.0)));
        double v = (Kmax == 0) ? g.vmax : std::sqrt(150.0 / Kmax);
        // The three samples miss the curvature's peak near the ends, which
        // on a shallow corner is up to ten times that of the middle; at the
        // peak the acceleration across the path keeps within amax.
        double Kpeak = 0;
        for (int j = 0; j <= kCurvatureSamples; ++j)
            Kpeak = std::fmax(Kpeak, curvatureAt(P, static_cast<double>(j) / kCurvatureSamples));
        if (Kpeak > 0) v = std::fmin(v, std::sqrt(g.amax / Kpeak));
        limv[k + 1] = static_cast<float>(std::fmin(v, g.vmax));
    }
    limv[N - 1] = 0;

    for (int i = 0; i <= N - 2; ++i)
        if (planPiece(i, N, &limv[i], &limv[i + 1]) != 0) return -1;
    limv[0] = limv[N - 1] = 0;

    for (int i = N - 1; i >= 1; --i)
        if (planPiece(i - 1, N, &limv[i], &limv[i - 1]) != 0) return -1;
    limv[0] = limv[N - 1] = 0;

    double cycles = 0;
    for (int i = 0; i <= N - 2; ++i) {
        if (planPiece(i, N, &limv[i], &limv[i + 1]) != 0) return -1;
        const KXMCSLINEPARAMS &s = kxsparams;
        const double values[15] = {s.Ta, s.Tv, s.Td, s.Tj1, s.Tj2, s.T, s.q0, s.q1,
                                   s.v0, s.v1, s.vlim, s.alima, s.alimd, s.jmax, s.jmin};
        for (int f = 0; f < 15; ++f) g.sparam[i][f] = static_cast<float>(values[f]);
        // The duration counts the cycles the step really takes. A segment
        // switches in the first cycle at which its transition's target passes
        // the transition's length, and the part of that cycle past the end
        // runs on the next line: the clock of the whole run thus keeps to the
        // sum of the pieces' and transitions' times, and the last piece ends
        // in the first whole cycle at or past that sum; one cycle more keeps
        // that cycle inside the duration when the last switch came late.
        const double pieceMs = g.sparam[i][5] * 1000.0;
        if (i < N - 2) {
            if (!(limv[i + 1] > kMinCornerSpeed)) return -1;
            const float tc = g.L[i][1] / limv[i + 1];
            const float tcms = tc * 1000.0f;
            cycles += pieceMs + tcms;
        } else {
            cycles += pieceMs;
        }
    }
    cycles = std::ceil(cycles) + 1.0;
    g.totaltime += cycles * g.dt;
    limv[0] = limv[N - 1] = 0;
    return 0;
}
