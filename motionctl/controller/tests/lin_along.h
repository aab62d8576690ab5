#ifndef MOTIONCTL_CONTROLLER_TESTS_LIN_ALONG_H
#define MOTIONCTL_CONTROLLER_TESTS_LIN_ALONG_H

// A MoveL of dx mm along base x from where the arm stands, at vel per cent
// of the Cartesian speed, with the goal joints solved near the present ones.

#include <string.h>

#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/planning/jmcadvancemath.h"

// A MoveL to a flange pose in the base frame with a search flag, the goal
// joints solved near the present ones; jmcLin's result (-9 when the goal has
// no solution).
inline int LinToPose(const ROBCARTPOS &goal, float vel, uint8_t searchFlag, int line)
{
    JNTS here;
    memset(&here, 0, sizeof here);
    for (int j = 0; j < 6; ++j) here.v[j] = how.ang[j];
    ROBPOS solved = RobPosAt(here);
    if (jmcGetInverseKinematicNoLine(0, goal, &solved) != 0) return -9;
    JNTS to = here;
    const double joints[6] = {solved.j1, solved.j2, solved.j3, solved.j4, solved.j5, solved.j6};
    for (int j = 0; j < 6; ++j) to.v[j] = joints[j];
    const DYNAMIC dyn = {50, 50, vel, 50, 50, 50};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
    uint8_t turns[4] = {0, 0, 0, 0};
    return jmcLin(0, 1, RobPosAt(to), noAxes, dyn, ova, 0, searchFlag, 0, 0, 0, 0, turns, line);
}

// The flange pose of the present joints in the base frame.
inline ROBCARTPOS PoseHere()
{
    JNTS here;
    memset(&here, 0, sizeof here);
    for (int j = 0; j < 6; ++j) here.v[j] = how.ang[j];
    const ROBPOS p = RobPosAt(here);
    return ROBCARTPOS{p.a1, p.a2, p.a3, p.a4, p.a5, p.a6, -1};
}

// jmcLin's result (-9 when the goal has no solution); *start is the flange
// position the line starts from.
inline int LinAlongX(double dx, float vel, int line, VECT *start)
{
    ROBCARTPOS goal = PoseHere();
    *start = VECT{goal.x, goal.y, goal.z};
    goal.x += (float)dx;
    return LinToPose(goal, vel, 0, line);
}

#endif
