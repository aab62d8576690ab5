#ifndef MOTIONCTL_CONTROLLER_TESTS_ROBPOS_AT_H
#define MOTIONCTL_CONTROLLER_TESTS_ROBPOS_AT_H

// A move target at joints j, with the Cartesian pose of the bare flange in
// the base frame that the forward kinematics give for them.

#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

inline ROBPOS RobPosAt(const JNTS &j)
{
    ROBPOS p = {};
    p.j1 = j.v[0], p.j2 = j.v[1], p.j3 = j.v[2], p.j4 = j.v[3], p.j5 = j.v[4], p.j6 = j.v[5];
    ROBCARTPOS c = {};
    jointTrsfToToolCartTCF_ToolWorkPiece(0, j.v, 0, 0, mpb.rpyRef, &c);
    p.a1 = c.x, p.a2 = c.y, p.a3 = c.z, p.a4 = c.a, p.a5 = c.b, p.a6 = c.c;
    return p;
}

#endif
