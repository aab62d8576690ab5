// The kinematics presets: one row per arm, copied field by field into the
// data sheet's preset array.

#include "kinematics_presets.h"

#include <string.h>

namespace {

// One preset in compact form. The arrays follow the joint order J1 to J6, while the copy below
// spells out the target fields, so the order of the values within a row is what ties them to a
// joint.
struct KinematicsPresetRow {
    // Copied with its terminating zero at its own length, so it must fit the Robot field and must
    // not be null.
    const char *robot;
    // This and the next two arrays are copied as raw bytes, so the target arrays must have the
    // same element type and hold at least seven elements.
    Real alfa[7];
    Real a[7];
    Real d[7];
    Int direction[6];
    // Whole numbers in pairs: joint n uses index 2n - 2 for the lower bound and 2n - 1 for the
    // upper one. J3 thus reads entries 4 and 5.
    Int limits[12];  // J1_Neg, J1_Pos, ... J6_Neg, J6_Pos
    Real jointOffsets[6];
    Real baseOffsets[3];
    Int orientationSelect;
};

// The row index is the preset's position in the caller's array, so reordering rows changes which
// arm an index selects. Presets 00 and 02 show how close rows can be: they differ only in name, in
// a[2] (290 against 400) and in d[4] (-310 against -450).
const KinematicsPresetRow kPresets[KINEMATICS_PRESET_COUNT] = {
    {"Preset 00", {0, -90, 0, 90, -90, 90, 180}, {0, 0, 290, 0, 0, 0, 0}, {0, 0, 20, 0, -310, 0, -70}, {1, 1, 1, -1, 1, -1}, {-180, 180, -127, 127, -142, 142, -270, 270, -122, 132, -270, 270}, {0, 90, 90, 0, 0, 180}, {0, 0, 375}, 1},
    {"Preset 01", {0, 0, -90, 0, -90, 90, -90}, {0, 0, 0, 290, 0, 0, 0}, {0, 0, 20, 0, -310, 0, -70}, {1, 1, 1, -1, 1, -1}, {-180, 180, -127, 127, -142, 142, -270, 270, -122, 132, -270, 270}, {0, 90, 90, 0, 0, 180}, {0, 0, 375}, 1},
    {"Preset 02", {0, -90, 0, 90, -90, 90, 180}, {0, 0, 400, 0, 0, 0, 0}, {0, 0, 20, 0, -450, 0, -70}, {1, 1, 1, -1, 1, -1}, {-180, 180, -127, 127, -142, 142, -270, 270, -122, 132, -270, 270}, {0, 90, 90, 0, 0, 180}, {0, 0, 375}, 1},
    {"Preset 03", {0, -90, 0, 90, -90, 90, 180}, {0, 50, 370, 50, 0, 0, 0}, {0, 365, 0, 0, -385.94f, 0, -80}, {-1, 1, -1, 1, 1, 1}, {-170, 170, -95, 135, -155, 90, -200, 200, -125, 125, -2700, 2700}, {0, 90, 90, 0, 0, 180}, {0, 0, 0}, 13},
    {"Preset 04", {0, -90, 0, 90, -90, 90, 180}, {0, 0, 429, 411, 0, 0, 0}, {0, 142.2f, 0, 0, -122.3f, 106.5f, -114.15f}, {-1, 1, -1, 1, 1, 1}, {-360, 360, -180, 180, -155, 155, -180, 180, -180, 180, -270, 270}, {0, 90, 90, 0, 0, 180}, {0, 0, 0}, 0},
    {"Preset 05", {0, 90, 0, 0, 90, -90, 0}, {0, 0, -425, -392.43f, 0, 0, 0}, {0, 89.2f, 0, 0, 109, 93.65f, 82}, {1, 1, 1, 1, 1, 1}, {-360, 360, -360, 360, -360, 360, -360, 360, -360, 360, -360, 360}, {0, 0, 0, 0, 0, 0}, {0, 0, 0}, 26},
    {"Preset 06", {0, -90, 0, 90, -90, 90, 180}, {0, 20, 260, 20, 0, 0, 0}, {0, 345, 0, 0, -260, 0, -75}, {-1, 1, 1, 1, 1, 1}, {-170, 170, -170, 50, -110, 155, -175, 175, -120, 120, -350, 350}, {0, 0, 90, 0, 0, 180}, {0, 0, 0}, 3},
    {"Preset 07", {0, -90, 0, 90, -90, 90, 180}, {0, 25, 315, 35, 0, 0, 0}, {0, 400, 0, 0, -365, 0, -80}, {-1, 1, 1, 1, 1, 1}, {-170, 170, -190, 45, -120, 156, -185, 185, -120, 120, -350, 350}, {0, 0, 90, 0, 0, 180}, {0, 0, 0}, 3},
    {"Preset 08", {0, -90, 0, 90, -90, 90, 180}, {0, 0, 210, 75, 0, 0, 0}, {0, 280, 0, 0, -210, 0, -70}, {1, 1, 1, -1, 1, -1}, {-160, 160, -120, 120, 19, 160, -160, 160, -120, 120, -360, 360}, {0, 90, 90, 0, 0, 180}, {0, 0, 0}, 4},
    {"Preset 09", {0, -90, 0, 90, -90, 90, 180}, {0, 0, 350, 42, 0, 0, 0}, {0, 399, 0, 0, -351, 0, -82}, {1, 1, 1, -1, 1, -1}, {-170, 170, -100, 135, -200, 70, -270, 270, -130, 130, -400, 400}, {0, 90, 0, 0, 0, 180}, {0, 0, 0}, 25},
    {"Generic MCD Robot", {0, -90, 0, 90, -90, 90, 180}, {0, 20, 300, 0, 0, 0, 0}, {0, 340, 0, 0, -367, 0, -68}, {1, 1, 1, -1, 1, 1}, {-171, 170, -170, 170, -170, 170, -170, 170, -170, 170, -270, 270}, {0, 90, 0, 0, 0, 180}, {0, 0, 0}, 1},
    {"Preset 11", {0, -90, 0, 90, -90, 90, 180}, {0, 0, 260, 20, 0, 0, 0}, {0, 0, 0, 0, -290, 0, -70}, {1, 1, -1, 1, -1, 1}, {-180, 180, -100, 145, -140, 213, -190, 190, -120, 120, -360, 360}, {0, 90, 0, 0, 0, 0}, {0, 0, 330}, 4},
    {"Preset 12", {0, -90, 0, 90, -90, 90, 180}, {0, 0, 385, 40, 0, 0, 0}, {0, 0, 0, 0, -340, 0, -80}, {1, 1, -1, 1, -1, 1}, {-170, 170, -65, 150, -113, 255, -190, 190, -135, 135, -360, 360}, {0, 90, 0, 0, 0, 0}, {0, 0, 330}, 4},
    {"Preset 13", {0, -90, 0, 90, -90, 90, 180}, {0, 50, 270, 50, 0, 0, 0}, {0, 365, 0, 0, -305.94f, 0, -80}, {-1, 1, -1, 1, 1, 1}, {-170, 170, -95, 135, -155, 90, -200, 200, -125, 125, -2700, 2700}, {0, 90, 90, 0, 0, 180}, {0, 0, 0}, 13},
    {"Preset 14", {0, -90, 0, 90, -90, 90, 180}, {0, 0, 290, 20, 0, 0, 0}, {0, 330, 0, 0, -310, 0, -75}, {-1, 1, 1, 1, 1, 1}, {-170, 170, -195, 40, -115, 150, -185, 185, -120, 120, -350, 350}, {0, 0, 90, 0, 0, 180}, {0, 0, 0}, 3},
};

}  // namespace

// The caller provides an array of at least KINEMATICS_PRESET_COUNT elements; neither null nor size
// is checked. Whatever a preset holds beyond the fields assigned here stays as it was.
void init_robot_vendor(KINEMATICSDEFINITION *presets)
{
    for (int i = 0; i < KINEMATICS_PRESET_COUNT; ++i) {
        // Each index up to the count needs a row of its own: a row left out at the end would be
        // zero-filled, and its null name would be passed to strlen.
        const KinematicsPresetRow &row = kPresets[i];
        KINEMATICSDEFINITION &k = presets[i];
        // Bytes of the field behind the terminating zero keep their earlier contents, so the name
        // has to be read as a zero-terminated string.
        memcpy(k.Robot, row.robot, strlen(row.robot) + 1);
        memcpy(k.DH_Parameters.alfa, row.alfa, sizeof row.alfa);
        memcpy(k.DH_Parameters.a, row.a, sizeof row.a);
        memcpy(k.DH_Parameters.d, row.d, sizeof row.d);
        // Assigned joint by joint because the target has named fields instead of an array. The
        // table uses 1 and -1 only.
        k.Joint_direction.J1 = row.direction[0];
        k.Joint_direction.J2 = row.direction[1];
        k.Joint_direction.J3 = row.direction[2];
        k.Joint_direction.J4 = row.direction[3];
        k.Joint_direction.J5 = row.direction[4];
        k.Joint_direction.J6 = row.direction[5];
        // The Neg field is the lower bound and need not be negative: Preset 08 gives J3 the range
        // 19 to 160.
        k.Joint_limits.J1_Neg = row.limits[0];
        k.Joint_limits.J1_Pos = row.limits[1];
        k.Joint_limits.J2_Neg = row.limits[2];
        k.Joint_limits.J2_Pos = row.limits[3];
        k.Joint_limits.J3_Neg = row.limits[4];
        k.Joint_limits.J3_Pos = row.limits[5];
        k.Joint_limits.J4_Neg = row.limits[6];
        k.Joint_limits.J4_Pos = row.limits[7];
        k.Joint_limits.J5_Neg = row.limits[8];
        k.Joint_limits.J5_Pos = row.limits[9];
        k.Joint_limits.J6_Neg = row.limits[10];
        k.Joint_limits.J6_Pos = row.limits[11];
        // Offsets are kept apart from the limits and directions; nothing here combines them, so
        // the values arrive exactly as the table states them.
        k.Joint_Offsets.J1 = row.jointOffsets[0];
        k.Joint_Offsets.J2 = row.jointOffsets[1];
        k.Joint_Offsets.J3 = row.jointOffsets[2];
        k.Joint_Offsets.J4 = row.jointOffsets[3];
        k.Joint_Offsets.J5 = row.jointOffsets[4];
        k.Joint_Offsets.J6 = row.jointOffsets[5];
        // The three base values are X, Y and Z in that order; Preset 00 has just a Z part, 375.
        k.Base_Offsets.X = row.baseOffsets[0];
        k.Base_Offsets.Y = row.baseOffsets[1];
        k.Base_Offsets.Z = row.baseOffsets[2];
        k.Orientation_Select = row.orientationSelect;
        // The table has no column for this, so all presets get 0. A preset that needs another
        // value would require a new field in the row type.
        k.Dependent_J3_To_J2 = 0;
    }
}
