/*
 * Builds poses and compares them element by element through gtest expectations, which report a
 * mismatch and let the test go on, so one call can yield several failures.
 */
#ifndef TRAJPLAN_TRAJECTORY_TESTS_TRAJ_TEST_UTIL_H
#define TRAJPLAN_TRAJECTORY_TESTS_TRAJ_TEST_UTIL_H

// Pose builders and comparisons shared by the trajectory library tests.

#include <gtest/gtest.h>

#include <cmath>

#include "trajplan/trajectory/kxmctrajectoryblock.h"

inline TRSF identityPose(double x = 0, double y = 0, double z = 0)
{
    TRSF t;
    zeroTrsf(&t);
    t.n.x = t.o.y = t.a.z = 1.0;
    t.p = {x, y, z};
    return t;
}

// Pose with the rotation of the fixed-axis angles (degrees) and a position.
inline TRSF rpyPose(double rz, double ry, double rx, double x = 0, double y = 0, double z = 0)
{
    TRSF t = identityPose(x, y, z);
    // Runs after the position is set, so it relies on rpyToTrsf leaving t.p alone.
    rpyToTrsf(&t, rz, ry, rx);
    return t;
}

inline void expectVectNear(const VECT &a, const VECT &b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Leaves the positions out of the comparison; a tol of 0 demands equal elements.
inline void expectRotationNear(const TRSF &a, const TRSF &b, double tol)
{
    expectVectNear(a.n, b.n, tol);
    expectVectNear(a.o, b.o, tol);
    expectVectNear(a.a, b.a, tol);
}

inline KINROBCARTPOS cartPos(float x, float y, float z, float a = 0, float b = 0, float c = 0,
                             int config = 0)
{
    return KINROBCARTPOS{x, y, z, a, b, c, config};
}

#endif
