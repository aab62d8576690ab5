// Kinematics presets written into a given array.

#include <string.h>

#include <gtest/gtest.h>

#include "plcsrv/datasheet/kinematics_presets.h"

namespace {

// Expected values of one preset; index is its place in the array, so the rows may stand in any
// order.
struct PresetCase {
    int index;
    const char *robot;
    Int j1Neg, j1Pos, j6Neg, j6Pos;
    Real a2, d4, baseZ;
    Int direction4;
    Int orientationSelect;
};

TEST(KinematicsPresets, EntriesByValue)
{
    KINEMATICSDEFINITION presets[KINEMATICS_PRESET_COUNT];
    init_robot_vendor(presets);
    const PresetCase cases[] = {
        {10, "Generic MCD Robot", -171, 170, -270, 270, 300, -367, 0, -1, 1},
        {3, "Preset 03", -170, 170, -2700, 2700, 370, -385.94f, 0, 1, 13},
        {11, "Preset 11", -180, 180, -360, 360, 260, -290, 330, 1, 4},
    };
    for (const PresetCase &c : cases) {
        const KINEMATICSDEFINITION &k = presets[c.index];
        // Adds the preset's index to each failure in this round.
        SCOPED_TRACE(c.index);
        EXPECT_STREQ(k.Robot, c.robot);
        EXPECT_EQ(+k.Joint_limits.J1_Neg, c.j1Neg);
        EXPECT_EQ(+k.Joint_limits.J1_Pos, c.j1Pos);
        EXPECT_EQ(+k.Joint_limits.J6_Neg, c.j6Neg);
        EXPECT_EQ(+k.Joint_limits.J6_Pos, c.j6Pos);
        EXPECT_FLOAT_EQ(+k.DH_Parameters.a[2], c.a2);
        EXPECT_FLOAT_EQ(+k.DH_Parameters.d[4], c.d4);
        EXPECT_FLOAT_EQ(+k.Base_Offsets.Z, c.baseZ);
        EXPECT_EQ(+k.Joint_direction.J4, c.direction4);
        EXPECT_EQ(+k.Orientation_Select, c.orientationSelect);
    }
    // These two values hold for every preset, not only for the three picked above.
    for (const KINEMATICSDEFINITION &k : presets) {
        EXPECT_EQ(+k.Dependent_J3_To_J2, 0);
        EXPECT_EQ(+k.DH_Parameters.alfa[0], 0.0f);
    }
}

// Filling the name must stop at its terminator. "Preset 00" has 9 characters, so element 9 becomes
// 0 and element 10 keeps the 0x5A written beforehand.
TEST(KinematicsPresets, NameFieldRestIsKept)
{
    KINEMATICSDEFINITION presets[KINEMATICS_PRESET_COUNT];
    // 0x5A is positive as a signed char too, so the comparisons below do not depend on the
    // signedness of the name's type.
    memset(static_cast<void *>(presets), 0x5A, sizeof presets);
    init_robot_vendor(presets);
    const size_t len = strlen("Preset 00");
    EXPECT_EQ(+presets[0].Robot[len], '\0');
    EXPECT_EQ(presets[0].Robot[len + 1], 0x5A);
    EXPECT_EQ(+presets[14].Robot[59], 0x5A);
}

// k gets no initialiser, so the zeros have to come from its own constructor. The memcmp covers
// padding as well.
TEST(KinematicsPresets, NewDefinitionIsZero)
{
    KINEMATICSDEFINITION k;
    const KINEMATICSDEFINITION zero = [] {
        KINEMATICSDEFINITION z;
        memset(static_cast<void *>(&z), 0, sizeof z);
        return z;
    }();
    EXPECT_EQ(memcmp(&k, &zero, sizeof k), 0);
}

}  // namespace
