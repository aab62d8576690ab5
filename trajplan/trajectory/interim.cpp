// Entry points whose features are not built yet, each with its behaviour
// while the feature is off: planners plan nothing (or refuse), per-cycle
// functions hand the nominal set-point through unchanged.

#include <cstring>

#include "kxmctrajectoryblock.h"

namespace {

void copyJoints(const double *from, double *to)
{
    for (int i = 0; i < 6; ++i) to[i] = from[i];
}

}  // namespace

// ---- Singularity protection: no singular area is ever recorded ----

int kxmcSingularJudgement(int, double *, double *, TRSF, float, float, float) { return 0; }

int kxmcSingularRecordInit(double *) { return 0; }

int kxmcSingularRecord(int, double *, TRSF, float, float, float, unsigned long, unsigned long,
                       uint8_t)
{
    return 0;
}

int kxmcSmoothShiftInterplation(unsigned long, double *jntPos, double *calcJntPos)
{
    copyJoints(jntPos, calcJntPos);
    return 0;
}

int kxmcDescQuatSingularAvoid(unsigned long, TRSF tr, float, float, float, TRSF *cPoint)
{
    *cPoint = tr;
    return 0;
}

int kxmcThroughInterplation(unsigned long *, double *jntPos, double *calcJntPos)
{
    copyJoints(jntPos, calcJntPos);
    return 0;
}
