// Loader of the user configuration file user.config, with its start-up,
// reload and check wrappers. Keys are read one at a time in the file's fixed
// order; every key reached is mandatory and the first missing key or failed
// range test ends the load with 1.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "jubomath.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmctoolblock.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcconfigreader.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

using motiondata::ConfigKeyReader;
using motiondata::KeyName;
using motiondata::PoseValues;

// Must equal the version in the file, because the readers below rely on one fixed set and order of
// keys. Change it together with them.
char userConfigVersion[255] = "000-000-065";

// The external-axis set-points are taken over from the drives on the first
// complete pass of the process only.
int auxInitFlag = 0;

constexpr int kJoints = 6;
// Also the number of enable bits taken from EXTERNALAXIS_NUM and the length walked in the
// external-axis position arrays.
constexpr int kExAxes = 4;
constexpr uint8_t kDoErrorStop = 1;
// Largest distance between set-point and actual position that still passes. The comparison is
// strict, so exactly 5.0 is accepted in both directions.
constexpr float kExAxisMaxCmdDiff = 5.0f;

// Both ends belong to the range; the arm family tests below count on that, as in 201 to 400
// followed by 401 to 500.
bool inRange(int type, int low, int high) { return type >= low && type <= high; }

// 701 to 900 without 702 and 703: the family with its own wrist limits.
bool hbFamily(int type) { return inRange(type, 701, 900) && type != 702 && type != 703; }

// A stop setting the file holds outside what its setter accepts, or no
// number: logged, and the shipped value used, so that a root with such a
// file still starts.
double stopSettingOr(const char *key, double value, bool accepted, double fallback) {
    // Callers phrase the test as "inside the bounds", so a NaN compares false and ends up with the
    // fallback like any value out of range.
    if (accepted) {
        return value;
    }
    Write_Log(LOG_ERR, "%s RangeOver %f, %g used", key, value, fallback);
    return fallback;
}

int jointLoopCount(const MOTION_PARAMETER_BLOCK *p) {
    // Bounds the loops over six-element joint arrays whatever the block holds: -1 gives 0, 4 gives
    // 4 and 7 gives 6.
    if (p->sysJntsNo < 0) {
        return 0;
    }
    return p->sysJntsNo > kJoints ? kJoints : p->sysJntsNo;
}

// One pass of the loader. live == false is the dry run of a check on scratch
// blocks: the hardware image, the DO outputs and the first-pass flag are left
// alone.
class UserConfigLoad {
public:
    // Keeps the pointers without owning the blocks, so they must outlive the object. Nothing is
    // loaded until run is called.
    UserConfigLoad(const char *file, bool live, MOTION_PARAMETER_BLOCK *p, JLC *jl, MOTION_CONTROL_BLOCK *c)
        : r_(file, true), live_(live), p_(p), jlc_(jl), c_(c) {}

    int run() {
        // Comes before every key, so a file of another version leaves the settings in the blocks
        // untouched.
        if (!r_.versionMatches(userConfigVersion, "USER VERSION CANNOT FIND", kxCtlUserConfigVersionError,
                               &c_->fileError)) {
            return 1;
        }
        // The chain stops at the first step that returns false, and settings stored up to then
        // remain in the blocks. The order matters beyond the file layout: the robot type read
        // first selects the payload limit, the joint limit keys and the accelerations, and the
        // tool number from frames indexes the payload list in collisionAndPayload.
        bool ok = robotAndKinematicState() && frames() && collisionAndPayload() && jointLimitsAndGains() &&
                  ioSetUp() && motionOptions() && reducedSpeedModes() && interferenceZones() &&
                  safetyPlanes() && weaveSets() && seamSensor() && externalAxes() && conveyor() &&
                  forceSensor() && safety() && remoteCentre() && dragLock() && testGains();
        return ok ? 0 : 1;
    }

private:
    static constexpr const char *kUser = "USER_PARAM";

    // A value outside its range: the error word (when the key has one), result 1.
    bool refuse(uint32_t paraError) {
        // Returning false lets a caller store the code and leave in one statement. The offending
        // value itself has often been written to its block already.
        c_->paraError = paraError;
        return false;
    }

    bool refuseLogged(const char *key) {
        // For keys without an error word: paraError keeps its value and the log line is the trace
        // of the refusal.
        Write_Log(LOG_ERR, "%s OVERRANGE", key);
        return false;
    }

    // Sets the arm type and its default limits, then rebuilds the whole commanded state from the
    // measured joint angles. It runs first because later steps choose by robotType.
    bool robotAndKinematicState() {
        if (!r_.i32(kUser, "ROBOT_TYPE", &c_->robotType)) {
            return false;
        }
        // Type 0 is flagged but not refused. The load goes on with the plain key names and the
        // type 0 payload limit, and can still return 0 with this code left in fileError.
        if (c_->robotType == 0) {
            c_->fileError = kxCtlNotSetRobotTypeError;
        }
        overrideJointLimits(c_->robotType);

        // Takes over the measured angles of the joints in use; entries past that count keep what
        // they held. Everything below is derived from j6, so this must come first.
        for (int i = 0; i < jointLoopCount(p_); i++) {
            p_->j6.v[i] = how.ang[i];
        }
        // Fills the pose and the arm configuration from the joint angles. Both are copied on
        // below, so later targets agree with the joints they came from.
        newFwdKinematics(&p_->t6, &p_->config, p_->j6.v);
        double rz = 0, ry = 0, rx = 0;
        // The angles come back in the order rz, ry, rx and are stored the other way round, x
        // taking rx and z taking rz.
        trsfToRpy(&rz, &ry, &rx, &p_->t6);
        p_->rpyRef.x = rx;
        p_->rpyRef.y = ry;
        p_->rpyRef.z = rz;

        // The planner's current and goal pose restart at the actual pose.
        p_->oldT6 = p_->goalPos = p_->tC = p_->COORD = p_->tB_est = p_->lastTC0 = p_->t6;
        // Copied after the chain above, so it holds the new goal and not the one from before the
        // load.
        p_->originGoalPos = p_->goalPos;
        p_->tCLast = p_->tC;
        // The joint side is reset in the same way as the pose side. Resetting just one of them
        // would leave a planner state whose joints and pose disagree.
        p_->oldJ6 = p_->jointPos = p_->jC = p_->jC0 = p_->jB_est = p_->lastJC0 = p_->j6;
        p_->jCLast = p_->jC;
        p_->configTarget = p_->config;

        // The motion thread reads the overrides all the while.
        float scale = 0;
        // Read into a local first, so the shared word gets one complete store and a failed read
        // leaves the old override in force. If the manual key then fails, the automatic override
        // has already changed.
        if (!r_.f32(kUser, "SPEEDSCALE_AUTO", &scale)) return false;
        SharedStore(c_->speedScaleAuto, scale);
        if (!r_.f32(kUser, "SPEEDSCALE_MANUAL", &scale)) return false;
        SharedStore(c_->speedScaleManual, scale);
        return true;
    }

    // Arms with stronger first joints keep lower default limits there.
    void overrideJointLimits(int type) {
        // Zero joints means no override, so a type such as 3 keeps its defaults. Type 450 sets
        // joints 1 to 3 to velocity 120 and acceleration 120. The velocities last, but
        // applyAccRatio later in the load writes the accelerations of the joints in use again.
        int joints = 0;
        double vel = 0, acc = 0;
        if (inRange(type, 201, 400)) {
            joints = 2, vel = 120, acc = 240;
        } else if (inRange(type, 401, 500)) {
            joints = 3, vel = 120, acc = 120;
        } else if (type == 702 || type == 703 || type == 901) {
            joints = 3, vel = 150, acc = 300;
        } else if (type == 902) {
            joints = 2, vel = 120, acc = 240;
        } else if (inRange(type, 1001, 1100)) {
            joints = 3, vel = 120, acc = 120;
        }
        // Only the leading joints are touched; for type 250 that is j = 0 and 1, and joint 3
        // onward stays as it was.
        for (int j = 0; j < joints; j++) {
            p_->defaultJointVel.v[j] = vel;
            p_->defaultJointAccel.v[j] = acc;
        }
    }

    // Loads the current tool and work piece and enters each in its list under its number. Both
    // numbers go through a local, so the block never holds an index that failed its range test.
    bool frames() {
        // The tool and work-piece numbers index fixed tables.
        int toolNum = 0;
        if (!r_.i32(kUser, "TOOL_NUM", &toolNum)) {
            return false;
        }
        // Valid numbers run from 0 to MAXTOOLNUM - 1. The test stands before the list writes
        // below, which use the number as an index.
        if (toolNum < 0 || toolNum >= MAXTOOLNUM) {
            return refuse(kxCtlToolNumError);
        }
        p_->toolNum = toolNum;
        PoseValues pose{};
        if (!r_.pose(kUser, "TOOL_", &pose)) {
            return false;
        }
        // The active frame and its list entry are set together so that they agree; the other tools
        // in the list are left alone.
        motiondata::poseToFrame(pose, &p_->TOOL);
        p_->TOOLList[toolNum] = p_->TOOL;
        // External tools carry an external TCP and a tool frame of their own.
        if (toolNum >= 20 && toolNum <= 39) {
            if (!r_.pose(kUser, "ETCP_", &pose)) {
                return false;
            }
            motiondata::poseToFrame(pose, &p_->ETCP);
            p_->ETCPList[toolNum] = p_->ETCP;
            if (!r_.pose(kUser, "ETOOL_", &pose)) {
                return false;
            }
            motiondata::poseToFrame(pose, &p_->TOOL);
            p_->TOOLList[toolNum] = p_->TOOL;
        }

        int workPieceNum = 0;
        if (!r_.i32(kUser, "WORKPIECE_NUM", &workPieceNum)) {
            return false;
        }
        // Same pattern as for the tool: the test protects the index into WPList, and a refusal
        // leaves the old work-piece number in place.
        if (workPieceNum < 0 || workPieceNum >= MAXWORKPIECENUM) {
            return refuse(kxCtlWorkPieceNumError);
        }
        p_->workPieceNum = workPieceNum;
        if (!r_.pose(kUser, "WORKPIECE_", &pose)) {
            return false;
        }
        // Every work piece but the current one starts at identity.
        TRSF unit;
        // Zero angles give the rotation part of an identity frame; the position is set separately
        // on the next line.
        rpyToTrsf(&unit, 0, 0, 0);
        unit.p.x = unit.p.y = unit.p.z = 0;
        // The whole list is reset before the current entry is written. The other order would wipe
        // the frame just loaded.
        for (TRSF &wp : p_->WPList) {
            wp = unit;
        }
        motiondata::poseToFrame(pose, &p_->wpInBase);
        p_->WPList[workPieceNum] = p_->wpInBase;
        // Previous and current number agree after a load, and the temporary frame and its update
        // flag go back to their idle values with them.
        p_->lastWorkPieceNum = workPieceNum;
        p_->WPListTemp = unit;
        p_->WPListUpdateFlag = 0;
        return true;
    }

    // Reads collision detection, payload, mounting and position-done settings. It needs robotType
    // and toolNum from the earlier steps.
    bool collisionAndPayload() {
        // Modes 0 to 2 are accepted. The value is stored before it is tested, and a refusal here
        // ends the load without an error word.
        if (!r_.u8(kUser, "COLLISION_MODE", &p_->collisionMode) || p_->collisionMode > 2) {
            return false;
        }
        if (!r_.u8(kUser, "COLLISION_THRESHOLDMODE", &p_->collisionThresholdMode) ||
            p_->collisionThresholdMode > 1) {
            return false;
        }
        for (int j = 0; j < kJoints; j++) {
            if (!r_.f32(kUser, KeyName("J%d_COLLISION_LEVEL", j + 1), &p_->collisionLevel[j])) {
                return false;
            }
            // The configured level is kept beside the working level. The copy is made before the
            // range test, so a refused level stands in both arrays.
            p_->configCollisionLevel[j] = p_->collisionLevel[j];
            // Both ends are valid: 0 and 100 pass, 100.5 is refused with the error word.
            if (p_->collisionLevel[j] < 0 || p_->collisionLevel[j] > 100) {
                return refuse(kxCtlCollisionLevelNumError);
            }
        }
        COLLISION_DETECTION &cd = c_->collisionDetection;
        if (!r_.u8(kUser, "COLLISION_PAUSE", &c_->collisionPauseFlag) ||
            !r_.i32(kUser, "COLLISION_SAFETIME", &cd.safeTime) ||
            !r_.i32(kUser, "COLLISION_SAFEDISTANCE", &cd.safeDistance) ||
            !r_.i32(kUser, "COLLISION_SAFESPEED", &cd.safeSpeed) ||
            !r_.series(kUser, "COLLISION_SAFEMARGIN%d", 1, kJoints, cd.safetyMargin) ||
            !r_.u8(kUser, "COLLISION_STATIC", &cd.staticCollisionFlag) ||
            !r_.u8(kUser, "POWER_FLAG", &cd.powerFlag) || !r_.f64(kUser, "POWER_LIMIT", &cd.powerLimit)) {
            return false;
        }

        if (!r_.u8(kUser, "LOAD_NUM", &p_->loadNum) || p_->loadNum > 20) {
            return false;
        }
        // Ties the payload number to the tool in use, so it relies on frames having stored a
        // tested toolNum.
        p_->loadNumList[p_->toolNum] = p_->loadNum;
        if (!r_.f64(kUser, "LOAD_WEIGHT", &p_->loadWeight)) {
            return false;
        }
        double limit = 0;
        // A type without a row in the limit table returns 0 here, and its payload weight is then
        // not tested at all.
        const bool tested = jmcPayloadWeightLimit(c_->robotType, &limit) == 1;
        // The small negative margin admits a zero that was rounded slightly below. For type 250
        // the limit is 10, so 10.0 passes and 10.1 is refused. Written as a negated "inside" test,
        // the condition also refuses a NaN.
        if (tested && !(p_->loadWeight >= -0.000001 && p_->loadWeight <= limit)) {
            return refuse(kxCtlLoadWeightError);
        }
        // Puts key, target and error word of one axis in a row, so that a refusal names the axis
        // at fault.
        struct Coord {
            const char *key;
            double *value;
            uint32_t error;
        };
        const Coord coords[] = {{"LOAD_Coord_X", &p_->loadCoord.x, kxCtlLoadCoordXError},
                                {"LOAD_Coord_Y", &p_->loadCoord.y, kxCtlLoadCoordYError},
                                {"LOAD_Coord_Z", &p_->loadCoord.z, kxCtlLoadCoordZError}};
        for (const Coord &coord : coords) {
            if (!r_.f64(kUser, coord.key, coord.value)) {
                return false;
            }
            // The bounds themselves are valid, so -1000 and 1000 pass. A refused value has already
            // replaced the old one in loadCoord.
            if (*coord.value < -1000 || *coord.value > 1000) {
                return refuse(coord.error);
            }
        }

        if (!r_.u8(kUser, "LOAD_IDENTIFY_DYN", &c_->loadIdentifyDyn.loadIdentifyDynCtl) ||
            !r_.i32(kUser, "LOAD_IDENTIFY_TIME", &c_->loadIdentifyDyn.loadIdentifyDynTime) ||
            !r_.u8(kUser, "INSTALL_POS", &c_->robotInstallPos) ||
            !r_.f64(kUser, "INSTALL_YANGLE", &c_->robotInstallYangle) ||
            !r_.f64(kUser, "INSTALL_ZANGLE", &c_->robotInstallZangle)) {
            return false;
        }
        if (!r_.f64(kUser, "POSCMD_DONERANGE", &p_->posCmdDoneRange)) {
            return false;
        }
        // Zero is refused: the smallest accepted range is 0.000001 and the largest 0.5.
        if (p_->posCmdDoneRange < 0.000001 || p_->posCmdDoneRange > 0.5) {
            return refuse(kxCtlPosCmdDoneRangeError);
        }
        return r_.f64(kUser, "POSCMD_DONETIME", &p_->posCmdDoneTime) &&
               r_.u8(kUser, "POSCMD_DONEMODE", &p_->posCmdDoneMode) &&
               r_.i32(kUser, "VEL_INTERVAL", &p_->velCalcuInterval);
    }

    // The soft limit keys of one joint: prefix of the arm family, joint number.
    struct LimitKeys {
        const char *prefix;
        // Counts from 1 as the key names do; users subtract 1 to index the limit arrays.
        int joint;
    };

    // Fills the six entries in the order in which the file holds the keys, which is joint 1, 5, 6,
    // 2, 3, 4. For type 3 the result is J1, J5, J6, KX3_LEFT_J2, KX3_J3 and KX3_LEFT_J4.
    static void limitKeysOf(int type, LimitKeys keys[kJoints]) {
        // This family has its own names for joints 1, 5 and 6, so type 550 reads LYR_J1, LYR_J5
        // and LYR_J6 but the plain J2 keys.
        if (inRange(type, 501, 700)) {
            keys[0] = {"LYR_", 1}, keys[1] = {"LYR_", 5}, keys[2] = {"LYR_", 6};
        } else {
            const char *j5 = "";
            // hbFamily already leaves out 702 and 703, which therefore keep the plain joint 5 keys
            // and get a prefix of their own on joint 6.
            if (hbFamily(type)) {
                j5 = "HB_";
            } else if (type == 902) {
                j5 = "GC10_";
            } else if (type == 901) {
                j5 = "PZ3_";
            }
            keys[0] = {"", 1};
            keys[1] = {j5, 5};
            keys[2] = {(type == 702 || type == 703) ? "KX3HBL_" : "", 6};
        }
        keys[3] = {type == 3 ? "KX3_LEFT_" : "", 2};
        const char *j3 = "";
        // Joint 3 shares its keys across families: types 1 to 100, 501 to 600 and 901 use one
        // prefix. Type 650 falls through to the plain name although its wrist keys have the LYR_
        // prefix.
        if (inRange(type, 1, 100) || inRange(type, 501, 600) || type == 901) {
            j3 = "KX3_";
        } else if (hbFamily(type)) {
            j3 = "HB_";
        }
        keys[4] = {j3, 3};
        const char *j4 = "";
        if (hbFamily(type)) {
            j4 = "HB_";
        } else if (type == 3) {
            j4 = "KX3_LEFT_";
        }
        keys[5] = {j4, 4};
    }

    bool jointLimitsAndGains() {
        LimitKeys keys[kJoints];
        limitKeysOf(c_->robotType, keys);
        // The loop follows the key order, but each value is stored by joint number: the second
        // entry has joint 5 and goes to jmax[4] and jmin[4].
        for (const LimitKeys &k : keys) {
            if (!r_.f32(kUser, KeyName("%sJ%d_MAX_JOINT_LIMIT", k.prefix, k.joint), &jlc_->jmax[k.joint - 1]) ||
                !r_.f32(kUser, KeyName("%sJ%d_MIN_JOINT_LIMIT", k.prefix, k.joint), &jlc_->jmin[k.joint - 1])) {
                return false;
            }
        }
        // Evaluated from left to right, so these keys are read in the written order.
        // collisionValues comes last because its keys follow COLLISION_ERROR_TIME.
        return r_.u8(kUser, "FRIC_COMPENSATION", &c_->fricCompensationFlag) &&
               r_.i32(kUser, "FRIC_JOINTSTIFFNESSTYPE", &c_->jointStiffnessType) &&
               r_.series(kUser, "FRIC_VALUE_FREE_J%d", 1, kJoints, p_->friction_Free) &&
               r_.series(kUser, "FORDEAD_GAIN%d", 1, kJoints, p_->ForDeadGain) &&
               r_.series(kUser, "REVDEAD_GAIN%d", 1, kJoints, p_->RevDeadGain) &&
               r_.series(kUser, "FORFAST_GAIN%d", 1, kJoints, p_->ForFastGain) &&
               r_.series(kUser, "REVFAST_GAIN%d", 1, kJoints, p_->RevFastGain) &&
               r_.i32(kUser, "COLLISION_ERROR_TIME", &p_->collisionErrorTime) && collisionValues();
    }

    bool collisionValues() {
        // The block has six separate fields instead of an array; the pointer table lets one loop
        // fill them by joint index.
        float *values[kJoints] = {&p_->j1CollisionValue, &p_->j2CollisionValue, &p_->j3CollisionValue,
                                  &p_->j4CollisionValue, &p_->j5CollisionValue, &p_->j6CollisionValue};
        for (int j = 0; j < kJoints; j++) {
            if (!r_.f32(kUser, KeyName("J%d_COLLISIONVALUE", j + 1), values[j])) {
                return false;
            }
        }
        return true;
    }

    // A filter time of 0 to 200 ms; outside, the key's error word or its
    // "OVERRANGE" line.
    bool filterTime(const char *key, int *out, uint32_t paraError) {
        // The value lands in its field before the range test, so a refused time stays there while
        // the load ends. 200 passes and 201 does not.
        if (!r_.i32(kUser, key, out)) {
            return false;
        }
        if (*out >= 0 && *out <= 200) {
            return true;
        }
        // Zero as the error word means the key has none, and the refusal is then logged under the
        // key's name.
        return paraError != 0 ? refuse(paraError) : refuseLogged(key);
    }

    // Levels are 0 or 1 after narrowing to a byte.
    bool levels(const char *section, const char *pattern, int first, int count, uint8_t *out, uint32_t paraError) {
        // The key number starts at first but the array index starts at 0: with first = 8,
        // CTL_DI8_LEVEL goes to out[0] and CTL_DI15_LEVEL to out[7].
        for (int n = 0; n < count; n++) {
            if (!r_.u8(section, KeyName(pattern, first + n), &out[n])) {
                return false;
            }
            if (out[n] > 1) {
                return refuse(paraError);
            }
        }
        return true;
    }

    bool ioSetUp() {
        INPUTFILTER &f = c_->inputFilter;
        // Clears the whole structure before the reads, so after a failure the filters not yet
        // reached are zero and do not keep their old times.
        std::memset(&f, 0, sizeof f);
        const uint32_t di = kxCtlDIConfigLevelError;
        const uint32_t dout = kxCtlDOConfigLevelError;
        // Keys passed with 0 as the last argument are refused with a log line, the others with
        // their own error word.
        if (!filterTime("CTL_DI_FILTERTIME", &f.diFilterTime, kxCtlDIFilterTimeError) ||
            !filterTime("AXLE_DI_FILTERTIME", &f.axleDiFilterTime, kxCtlAxleDIFilterTimeError) ||
            !filterTime("TB_DI_FILTERTIME", &f.tbDiFilterTime, 0) ||
            !filterTime("EXT_DI_FILTERTIME", &f.extDiFilterTime, 0) ||
            !filterTime("SMART_TOOL_DI_FILTERTIME", &f.axleExtDiFilterTime, 0) ||
            !filterTime("CTL_AI0_FILTERTIME", &f.aiFilterTime[0], kxCtlAIFilterTimeError) ||
            !filterTime("CTL_AI1_FILTERTIME", &f.aiFilterTime[1], kxCtlAIFilterTimeError) ||
            !filterTime("AXLE_AI0_FILTERTIME", &f.axleAiFilterTime[0], kxCtlAxleAIFilterTimeError)) {
            return false;
        }
        for (int n = 0; n < 4; n++) {
            // The temporary key lives until the call has returned, so filterTime can still print
            // it when it refuses the value.
            if (!filterTime(KeyName("EXT_AI%d_FILTERTIME", n), &f.extAiFilterTime[n], 0)) {
                return false;
            }
        }
        // Inputs and outputs 0 to 7 have a level only, 8 to 15 a function number and a level. Both
        // go to arrays counted from 0, so CTL_DI12_CONFIG ends in diConfig[4]. All functions of a
        // group are read before its levels, so a new key must be placed where the file has it.
        return levels(kUser, "CTL_DI%d_LEVEL", 0, 8, c_->diCommonLevel, di) &&
               r_.series(kUser, "CTL_DI%d_CONFIG", 8, 8, c_->diConfig) &&
               levels(kUser, "CTL_DI%d_LEVEL", 8, 8, c_->diConfigLevel, di) &&
               levels(kUser, "CTL_DO%d_LEVEL", 0, 8, c_->doCommonLevel, dout) &&
               r_.series(kUser, "CTL_DO%d_CONFIG", 8, 8, c_->doConfig) &&
               levels(kUser, "CTL_DO%d_LEVEL", 8, 8, c_->doConfigLevel, dout) &&
               r_.series(kUser, "TOOL_DI%d_CONFIG", 1, 2, c_->toolDiConfig) &&
               levels(kUser, "TOOL_DI%d_LEVEL", 1, 2, c_->toolDiConfigLevel, di) &&
               r_.series(kUser, "TOOL_DO%d_CONFIG", 0, 2, c_->toolDoConfig) &&
               levels(kUser, "TOOL_DO%d_LEVEL", 0, 2, c_->toolDoConfigLevel, dout) &&
               r_.u8(kUser, "EXT_AI_ARCWELDTRACE", &c_->arcWeldTraceChannel) &&
               r_.u8(kUser, "EXT_NUM_AIRCONTROL", &c_->airCtlExtDoNum) &&
               r_.u8(kUser, "EXT_NUM_ARCSTART", &c_->arcStartExtDoNum) &&
               r_.u8(kUser, "EXT_NUM_WIREREVERSEFEED", &c_->wireRFeedExtDoNum) &&
               r_.u8(kUser, "EXT_NUM_WIREFORWARDFEED", &c_->wireFFeedExtDoNum) &&
               r_.u8(kUser, "EXT_NUM_WIRESEARCHSTART", &c_->wireSearchStartExtDoNum) &&
               r_.u8(kUser, "EXT_NUM_WELDCTLMODE", &c_->weldMachineCtlModeExtDoNum) &&
               r_.i32(kUser, "EXT_NUM_ARCDONE", &c_->arcDoneExtDiNum) &&
               r_.i32(kUser, "EXT_NUM_WELDREADY", &c_->weldReadyExtDiNum) &&
               r_.i32(kUser, "EXT_NUM_INTERRUPTRECOVER", &c_->interruptRecoverExtDiNum) &&
               r_.i32(kUser, "EXT_NUM_INTERRUPTEXIT", &c_->interruptExitExtDiNum) &&
               r_.i32(kUser, "EXT_NUM_WIRESEARCHDONE", &c_->wireSearchDoneExtDiNum) &&
               r_.u8(kUser, "CTL_DO_OUTPUT_RESET", &c_->ctlDOResetFlag) &&
               r_.u8(kUser, "CTL_AO_OUTPUT_RESET", &c_->ctlAOResetFlag) &&
               r_.u8(kUser, "AXLE_DO_OUTPUT_RESET", &c_->axleDOResetFlag) &&
               r_.u8(kUser, "AXLE_AO_OUTPUT_RESET", &c_->axleAOResetFlag) &&
               r_.u8(kUser, "EXT_DO_OUTPUT_RESET", &c_->extDOResetFlag) &&
               r_.u8(kUser, "EXT_AO_OUTPUT_RESET", &c_->extAOResetFlag) &&
               r_.u8(kUser, "SMARTTOOL_DO_OUTPUT_RESET", &c_->smartToolDOResetFlag);
    }

    // Joint accelerations of a ratio r, by arm family.
    void applyAccRatio(double r) {
        // The first two joints share one base and the third has its own; later joints use 360.
        // With r = 1.5, type 250 gets 360 for joints 1 and 2 and 540 for the rest. With r = 2,
        // type 450 gets 240 for joints 1 to 3 and 720 beyond.
        double first = 360, third = 360;
        const int type = c_->robotType;
        // Types in no branch, 702 for one, keep the base of 360 on every joint.
        if (inRange(type, 201, 400) || type == 902) {
            first = 240;
        } else if (inRange(type, 401, 500) || inRange(type, 1001, 1100)) {
            first = 120, third = 120;
        } else if (type == 901) {
            first = 300, third = 300;
        }
        // Writes over the accelerations that overrideJointLimits set earlier in the same load, for
        // the joints in use.
        for (int i = 0; i < jointLoopCount(p_); i++) {
            double base = i < 2 ? first : (i == 2 ? third : 360);
            p_->defaultJointAccel.v[i] = r * base;
        }
    }

    // Treats bad values in two ways: the two stop settings fall back to a default and the load
    // goes on, while a bad MAXACC_RATIO ends it.
    bool motionOptions() {
        if (!r_.u8(kUser, "ORIGIN_SETFLAG", &c_->originFlag) ||
            !r_.series(kUser, "ORIGIN_J%d", 1, kJoints, c_->originJointValue) ||
            !r_.u8(kUser, "AUTO_MODE_COLOUR", &c_->modeLEDColour[0]) ||
            !r_.u8(kUser, "MANUAL_MODE_COLOUR", &c_->modeLEDColour[1]) ||
            !r_.u8(kUser, "DRAG_MODE_COLOUR", &c_->modeLEDColour[2]) ||
            !r_.u8(kUser, "SAFETY_STOP_PAUSE", &c_->safetyStopPauseFlag) ||
            !r_.u8(kUser, "SAFETY_OPEN_CLOSE", &c_->safetyStopCloseFlag) ||
            !r_.series(kUser, "J%d_A_FF_RATIO", 1, kJoints, p_->jointAccFFRatio) ||
            !r_.series(kUser, "J%d_D_FF_RATIO", 1, kJoints, p_->jointDynFFRatio) ||
            !r_.series(kUser, "J%d_V_FF_RATIO", 1, kJoints, p_->jointVelFFRatio) ||
            !r_.f64(kUser, "FF_MAX_VEL", &p_->ffMaxVel)) {
            return false;
        }
        // Read as a double so that the range can be judged before the value is narrowed to a byte.
        double stopMode = 0;
        if (!r_.f64(kUser, "SLOWDOWNSTOP_MODE", &stopMode)) {
            return false;
        }
        // 0 brakes each joint on its own, 1 all of them together; the value is
        // truncated toward zero. Any other would choose a braking unnoticed (a
        // mode above 1 brakes per joint, 257 through the byte synchronously).
        stopMode = stopSettingOr("SLOWDOWNSTOP_MODE", stopMode, stopMode > -1.0 && stopMode < 2.0, 0.0);
        // The cast must follow the range test, since converting a double that does not fit the
        // byte is undefined. Within the test -0.5 becomes 0 and 1.9 becomes 1.
        c_->slowDownStopMode = static_cast<uint8_t>(stopMode);
        if (!r_.f64(kUser, "SLOWDOWNSTOP_DCC", &c_->slowDownStopDcc)) {
            return false;
        }
        // The stop brakes at this percentage of each joint's default acceleration.
        // Outside what the setter accepts a stop would brake far harder than any
        // move, or at 0 and below not at all.
        const double dcc = c_->slowDownStopDcc;
        // Both 1 and 300 are kept; 0.5, 350 or a NaN turns into 100. The raw value was read
        // straight into the block, so this store is what replaces it.
        c_->slowDownStopDcc = stopSettingOr("SLOWDOWNSTOP_DCC", dcc, dcc >= 1.0 && dcc <= 300.0, 100.0);
        if (!r_.u8(kUser, "POSITIONPOSTURE_STRATEGY", &c_->positionPostureStrategy) ||
            !r_.u8(kUser, "ARCCIRCLEPOSTURE_STRATEGY", &c_->arccirclePostureStrategy) ||
            !r_.f64(kUser, "MAXACC_RATIO", &c_->maxAccRatio)) {
            return false;
        }
        // The margin of 0.000001 at each end lets 1 and 4 pass despite rounding. A refusal is
        // logged and sets no error word.
        if (c_->maxAccRatio < 0.999999 || c_->maxAccRatio > 4.000001) {
            Write_Log(LOG_ERR, "MAXACC_RATIO RangeOver %f", c_->maxAccRatio);
            return false;
        }
        // Runs after the range test, so a ratio below 1 or above 4 does not reach the joint
        // accelerations.
        applyAccRatio(c_->maxAccRatio);
        return r_.u8(kUser, "POWEROFF_DISABLE", &c_->powerOffDisable) &&
               tcpCalibCoord() && r_.u8(kUser, "STATUSWORD_STOPMODE", &c_->statusWordStopMode) &&
               r_.u8(kUser, "DHCOMPEN_MODE", &c_->dhCompenMode) &&
               r_.u8(kUser, "ACCSMOOTH_CTL", &c_->accSmoothCtl);
    }

    bool tcpCalibCoord() {
        // The string also holds a terminating zero, so the loop counts to 6 and not to the array
        // size. TCP_COORD_A goes to index 3.
        const char letters[] = "XYZABC";
        for (int n = 0; n < 6; n++) {
            if (!r_.f64(kUser, KeyName("TCP_COORD_%c", letters[n]), &p_->tcpCalibCoord[n])) {
                return false;
            }
        }
        return true;
    }

    bool reducedSpeedModes() {
        const char *s = "REDUCEMODE_PARAM";
        // Each mode has six joint speeds followed by one TCP speed, and mode 1 is complete before
        // mode 2 starts.
        return r_.series(s, "REDUCEMODE1_J%d_V", 1, kJoints, c_->reduceMode1JointVel) &&
               r_.f64(s, "REDUCEMODE1_TCP_V", &c_->reduceMode1CartVel) &&
               r_.series(s, "REDUCEMODE2_J%d_V", 1, kJoints, c_->reduceMode2JointVel) &&
               r_.f64(s, "REDUCEMODE2_TCP_V", &c_->reduceMode2CartVel);
    }

    // Reads the joint zone, then the cube zone, then the drag setting. Nothing is range-tested
    // here, so users of these fields get the values as the file has them.
    bool interferenceZones() {
        const char *s = "INTERFERE_PARAM";
        INTERFERE_JOINT &zj = c_->interfereJoint;
        if (!r_.u8(s, "INTERFERE_STOP", &c_->interfereStop) ||
            !r_.u8(s, "INTERFERE_JOINT_SETFLAG", &zj.setFlag_joint) ||
            !r_.u8(s, "INTERFERE_JOINT_DATACHECK", &zj.dataCheck_joint) ||
            !r_.u8(s, "INTERFERE_JOINT_MODE", &zj.mode_joint)) {
            return false;
        }
        for (int j = 0; j < kJoints; j++) {
            // The three keys of one joint are read together, so the file runs joint by joint and
            // not field by field.
            if (!r_.u8(s, KeyName("INTERFERE_J%d_ENABLE", j + 1), &zj.enable_joint[j]) ||
                !r_.f64(s, KeyName("INTERFERE_J%d_MAX", j + 1), &zj.max_joint[j]) ||
                !r_.f64(s, KeyName("INTERFERE_J%d_MIN", j + 1), &zj.min_joint[j])) {
                return false;
            }
        }
        INTERFERE_CUBE &zc = c_->interfereCube;
        TOOL &frame = zc.wpCoord_cube;
        if (!r_.u8(s, "INTERFERE_CUBE_SETFLAG", &zc.setFlag_cube) ||
            !r_.u8(s, "INTERFERE_CUBE_REFCOORD", &zc.refCoord_cube) ||
            !r_.u8(s, "INTERFERE_CUBE_COORDNUM", &zc.wpNum_cube) ||
            !r_.f32(s, "INTERFERE_CUBE_COORD_X", &frame.x) || !r_.f32(s, "INTERFERE_CUBE_COORD_Y", &frame.y) ||
            !r_.f32(s, "INTERFERE_CUBE_COORD_Z", &frame.z) || !r_.f32(s, "INTERFERE_CUBE_COORD_A", &frame.a) ||
            !r_.f32(s, "INTERFERE_CUBE_COORD_B", &frame.b) || !r_.f32(s, "INTERFERE_CUBE_COORD_C", &frame.c) ||
            !r_.u8(s, "INTERFERE_CUBE_DATACHECK", &zc.dataCheck_cube) ||
            !r_.u8(s, "INTERFERE_CUBE_MODE", &zc.mode_cube) ||
            !r_.u8(s, "INTERFERE_CUBE_METHOD", &zc.calibMethod_cube)) {
            return false;
        }
        struct Corner {
            const char *name;
            INTERFERE_POINT *point;
        };
        // The row order is the key order: INTERFERE_X_MAX, Y and Z of the same point, then MIN,
        // CENTER and LENGTH.
        const Corner corners[] = {
            {"MAX", &zc.max_cube}, {"MIN", &zc.min_cube}, {"CENTER", &zc.center_cube}, {"LENGTH", &zc.length_cube}};
        for (const Corner &k : corners) {
            if (!r_.f64(s, KeyName("INTERFERE_X_%s", k.name), &k.point->x) ||
                !r_.f64(s, KeyName("INTERFERE_Y_%s", k.name), &k.point->y) ||
                !r_.f64(s, KeyName("INTERFERE_Z_%s", k.name), &k.point->z)) {
                return false;
            }
        }
        return r_.u8(s, "INTERFERE_DRAG", &c_->interfereDrag);
    }

    bool safetyPlanes() {
        const char *s = "SAFETYPLANE_PARAM";
        // Planes count from 0 in keys and array alike, so SAFETYPLANE7_ENABLE belongs to
        // safetyPlane[7]. All eight are mandatory, including those that are disabled.
        for (int n = 0; n < 8; n++) {
            SAFETY_PLANE &plane = c_->safetyPlane[n];
            if (!r_.u8(s, KeyName("SAFETYPLANE%d_ENABLE", n), &plane.enableFlag) ||
                !r_.f64(s, KeyName("SAFETYPLANE%d_PLANE_A", n), &plane.planeA) ||
                !r_.f64(s, KeyName("SAFETYPLANE%d_PLANE_B", n), &plane.planeB) ||
                !r_.f64(s, KeyName("SAFETYPLANE%d_PLANE_C", n), &plane.planeC) ||
                !r_.f64(s, KeyName("SAFETYPLANE%d_PLANE_D", n), &plane.planeD) ||
                !r_.f64(s, KeyName("SAFETYPLANE%d_SAFE_DIS", n), &plane.safeDistance)) {
                return false;
            }
        }
        return true;
    }

    bool weaveSets() {
        const char *s = "WEAVE_PARAM";
        // All eight sets must be complete; a missing key in set 5 leaves sets 0 to 4 already
        // replaced.
        for (int n = 0; n < 8; n++) {
            WEAVE_PARA &w = c_->weaveParaList[n];
            if (!r_.u8(s, KeyName("WEAVE%d_TYPE", n), &w.weaveType) ||
                !r_.f32(s, KeyName("WEAVE%d_FREQ", n), &w.weaveFrequency) ||
                !r_.u8(s, KeyName("WEAVE%d_INCTIME", n), &w.weaveIncStayTime) ||
                !r_.f32(s, KeyName("WEAVE%d_RANGE", n), &w.weaveRange) ||
                !r_.f32(s, KeyName("WEAVE%d_LEFTRANGE", n), &w.weaveLeftRange) ||
                !r_.f32(s, KeyName("WEAVE%d_RIGHTRANGE", n), &w.weaveRightRange) ||
                !r_.i32(s, KeyName("WEAVE%d_ORIGINTIME", n), &w.weaveAdditionalStayTime) ||
                !r_.i32(s, KeyName("WEAVE%d_LTIME", n), &w.weaveLeftStayTime) ||
                !r_.i32(s, KeyName("WEAVE%d_RTIME", n), &w.weaveRightStayTime) ||
                !r_.i32(s, KeyName("WEAVE%d_CIRCLERATIO", n), &w.weaveCircleRatio) ||
                !r_.u8(s, KeyName("WEAVE%d_STATIONARY", n), &w.weaveStationary) ||
                !r_.f32(s, KeyName("WEAVE%d_YAWANGLE", n), &w.weaveYawAngle)) {
                return false;
            }
        }
        // No key feeds these two frames. They go back to identity so that no weave offset from
        // before the load is carried on.
        unitTrsf(&p_->nextWeaveInBase);
        unitTrsf(&p_->finalWeaveInBase);
        return true;
    }

    bool seamSensor() {
        const char *s = "WELD_TRACKING";
        POS_SENSOR_CTL &ctl = p_->posSensorCtl;
        // Kept in a local until it has been tested, because it serves as an array index at the end
        // of the pose handling.
        int slot = 0;
        if (!r_.u8(s, "POSSENSOR_INSTALL", &ctl.posSensorInstall) || !r_.i32(s, "POSSENSOR_NUM", &slot)) {
            return false;
        }
        // The slot indexes the sensor frame list.
        if (slot < 0 || slot >= MAXTOOLNUM) {
            return refuseLogged("POSSENSOR_NUM");
        }
        PoseValues pose{};
        if (!r_.pose(s, "POSSENSOR_", &pose)) {
            return false;
        }
        // The frame not in use is cleared to zeros, not to identity.
        if (ctl.posSensorInstall == 0) {
            motiondata::poseToFrame(pose, &ctl.posSensorInEnd);
            std::memset(&ctl.posSensorInBase, 0, sizeof ctl.posSensorInBase);
        } else {
            motiondata::poseToFrame(pose, &ctl.posSensorInBase);
            std::memset(&ctl.posSensorInEnd, 0, sizeof ctl.posSensorInEnd);
        }
        // Copied once flag and both frames are set, so the list entry matches the active record,
        // including the cleared frame.
        p_->posSensorCtlList[slot] = ctl;
        WELD_CONTROL &weld = c_->weldControl;
        return r_.f64(s, "POSSENSOR_MAXDIFF", &weld.posSensorMaxDiff) &&
               r_.u8(s, "POSSENSOR_DATAUSAGE", &weld.posSensorUsage) &&
               r_.f64(s, "POSSENSOR_SENSITIVE_X", &weld.posSensorSensitiveX) &&
               r_.f64(s, "POSSENSOR_SENSITIVE_Y", &weld.posSensorSensitiveY) &&
               r_.f64(s, "POSSENSOR_SENSITIVE_Z", &weld.posSensorSensitiveZ);
    }

    bool externalAxes() {
        const char *s = "EXTERNAL_AXIS";
        EXTERNALAXIS_CONTROL &ax = c_->exAxisControl;
        // exAxisNum is used as a set of bits and not as a count, as the loop below shows.
        if (!r_.u8(s, "EXTERNALAXIS_NUM", &ax.exAxisNum) || !r_.i32(s, "EXTERNALAXIS_N_COORD", &p_->exAxisCoordNum)) {
            return false;
        }
        for (int i = 0; i < kExAxes; i++) {
            // Bits are numbered from 1 and axes from 0, so bit i + 1 sets the enable state of axis
            // i.
            bitGet_uint8(ax.exAxisNum, i + 1, &ax.exAxisEnableState[i]);
        }
        PoseValues pose{};
        if (!r_.u8(s, "EXTERNALAXIS_FLAG_CALIB", &ax.exAxisCalibFlag) || !r_.pose(s, "EXTERNALAXIS_", &pose) ||
            !r_.u8(s, "EXTERNALAXIS_TYPE_COM", &c_->exAxisComType)) {
            return false;
        }
        motiondata::poseToFrame(pose, &p_->externalAxisInBase_Origin);

        // The flag belongs to the process, not to the loader object. A dry run before the first
        // live pass also goes into the first branch, but leaves the flag down for the live pass to
        // follow.
        if (auxInitFlag == 0) {
            takeOverExAxisPositions();
        } else if (ax.exAxisNum != 0) {
            superviseExAxisSetPoints();
        }
        return true;
    }

    // At start-up the external-axis set-points start at the actual positions.
    void takeOverExAxisPositions() {
        // Covers all four axes, enabled or not, so an axis enabled by a later load does not start
        // from an unset position.
        for (int i = 0; i < kExAxes; i++) {
            if (live_) {
                // Kept to live passes, because the hardware image is shared and scratch blocks do
                // not shield it.
                how.auxAngSet[i] = how.auxAng[i];
            }
            p_->externalAxisPos[i] = how.auxAng[i];
            p_->exAxisPos[i] = how.auxAng[i];
            p_->exAxisPrePos[i] = how.auxAng[i];
            p_->preServoJExAxisPos[i] = static_cast<float>(p_->externalAxisPos[i]);
            p_->servoJExAxisPos[i] = static_cast<float>(p_->externalAxisPos[i]);
        }
        // Raised after all set-points are taken over. Had a dry run raised it, the live load after
        // it would go straight to supervision.
        if (live_) {
            auxInitFlag = 1;
        }
    }

    // Later loads only watch the distance of each set-point to its axis.
    void superviseExAxisSetPoints() {
        for (int i = 0; i < kExAxes; i++) {
            if (c_->exAxisControl.exAxisEnableState[i] != 1) {
                continue;
            }
            // With a set-point of 12.0 and an actual 6.5 the difference is 5.5, which raises the
            // error. The sign does not matter, as both directions are tested.
            float diff = how.auxAngSet[i] - how.auxAng[i];
            if (diff > kExAxisMaxCmdDiff || diff < -kExAxisMaxCmdDiff) {
                c_->cmdPointError = kxCtlExAxisCmdDiffError;
            } else if (c_->cmdPointError == kxCtlExAxisCmdDiffError) {
                // Withdraws the distance error alone; a different command point error is not
                // cleared by an axis that is back in range.
                c_->cmdPointError = kxCtlCmdPointOK;
                // The output is a real one, so a dry run clears the code in its scratch block and
                // leaves the output as it is.
                if (live_) {
                    doConfigHandle(kDoErrorStop, 0);
                }
            }
        }
    }

    bool conveyor() {
        const char *s = "CONVEYOR_TRACKING";
        CONVEYOR_PARA &cv = c_->conveyorPara;
        if (!r_.u8(s, "ENCODER_CHANNEL", &cv.encoderChannel)) {
            return false;
        }
        // Channels 0 and 1 are valid. Like the axis test below, it comes after the store and stops
        // the load before the next keys are read.
        if (cv.encoderChannel > 1) {
            return refuse(kxCtlConveyorEncChannelError);
        }
        if (!r_.i32(s, "ENCODER_RESOLUTION", &cv.resolution) || !r_.f64(s, "ENCODER_LEAD", &cv.encoderLead) ||
            !r_.u8(s, "ENCODER_WPAXIS", &cv.workPieceAxis)) {
            return false;
        }
        if (cv.workPieceAxis > 2) {
            return refuse(kxCtlConveyorWpAxisError);
        }
        // One buffer serves all three points, so each pose has to be converted before the next one
        // is read over it.
        PoseValues pose{};
        if (!r_.u8(s, "ENCODER_VISION", &cv.visionFlag) || !r_.f64(s, "ENCODER_SPEEDRATIO", &cv.robotSpeedRatio) ||
            !r_.u8(s, "FOLLOW_TYPE", &cv.followType) || !r_.i32(s, "FOLLOW_STARTDIS", &cv.followStartdis) ||
            !r_.i32(s, "FOLLOW_ENDDIS", &cv.followEnddis) || !r_.i64(s, "POINTIO_ENCODER", &cv.pointIOEncoder) ||
            !r_.pose(s, "POINTA_TOOL_", &pose)) {
            return false;
        }
        motiondata::poseToFrame(pose, &cv.pointA);
        // The file puts the encoder count of point A before the reference pose, and the reference
        // point has no count of its own.
        if (!r_.i64(s, "POINTA_ENCODER", &cv.pointAEncoder) || !r_.pose(s, "POINTREF_TOOL_", &pose)) {
            return false;
        }
        motiondata::poseToFrame(pose, &cv.refPoint);
        if (!r_.pose(s, "POINTB_TOOL_", &pose)) {
            return false;
        }
        motiondata::poseToFrame(pose, &cv.pointB);
        return r_.i64(s, "POINTB_ENCODER", &cv.pointBEncoder) &&
               r_.f64(s, "COMPENSATION_TOOL_X", &cv.xCompValue) &&
               r_.f64(s, "COMPENSATION_TOOL_Y", &cv.yCompValue) && r_.f64(s, "COMPENSATION_TOOL_Z", &cv.zCompValue);
    }

    // Six values of the Cartesian axes X, Y, Z, MX, MY, MZ after prefix.
    bool cartesianSix(const char *section, const char *prefix, double *out) {
        static const char *const axes[] = {"X", "Y", "Z", "MX", "MY", "MZ"};
        // Index and key run in step: with the prefix FORCESENSOR_DAMP_, n = 3 reads
        // FORCESENSOR_DAMP_MX into out[3].
        for (int n = 0; n < 6; n++) {
            if (!r_.f64(section, KeyName("%s%s", prefix, axes[n]), &out[n])) {
                return false;
            }
        }
        return true;
    }

    bool forceData(const char *section, const char *prefix, FORCESENSOR_DATA *d) {
        static const char *const axes[] = {"FX", "FY", "FZ", "MX", "MY", "MZ"};
        // The target has named members, so the table gives them the order of the key endings. A
        // change in one list needs the same change in the other.
        double *fields[] = {&d->fx, &d->fy, &d->fz, &d->mx, &d->my, &d->mz};
        for (int n = 0; n < 6; n++) {
            if (!r_.f64(section, KeyName("%s%s", prefix, axes[n]), fields[n])) {
                return false;
            }
        }
        return true;
    }

    bool forceSensor() {
        const char *s = "FORCE_SENSOR";
        FORCE_CONTROL &fc = c_->forceControl;
        FORCESENSOR_COORD &coord = fc.forceSensorCoord;
        EndForceDrag &drag = fc.endforcedrag;
        // One chain in file order, with the helpers placed where their groups of six stand. A
        // failure halfway leaves the force settings partly new and returns false.
        return r_.u8(s, "FORCESENSOR_SETFLAG", &fc.forceSensorAct) &&
               r_.u8(s, "FORCESENSOR_REFCOORD", &fc.forceSensorRcs) &&
               r_.f64(s, "FORCESENSOR_COORD_X", &coord.x) && r_.f64(s, "FORCESENSOR_COORD_Y", &coord.y) &&
               r_.f64(s, "FORCESENSOR_COORD_Z", &coord.z) && r_.f64(s, "FORCESENSOR_COORD_A", &coord.a) &&
               r_.f64(s, "FORCESENSOR_COORD_B", &coord.b) && r_.f64(s, "FORCESENSOR_COORD_C", &coord.c) &&
               r_.f64(s, "FORCESENSOR_LOADWEIGHT", &p_->forceSensorLoadWeight) &&
               r_.f64(s, "FORCESENSOR_LOADCOORDX", &p_->forceSensorLoadCoord.x) &&
               r_.f64(s, "FORCESENSOR_LOADCOORDY", &p_->forceSensorLoadCoord.y) &&
               r_.f64(s, "FORCESENSOR_LOADCOORDZ", &p_->forceSensorLoadCoord.z) &&
               r_.u8(s, "FORCESENSOR_ZEROFLAG", &fc.forceSensorZeroFlag) &&
               forceData(s, "FORCESENSOR_ZERO_", &fc.zeroValue) &&
               forceData(s, "FORCESENSOR_ZEROOFFSET_", &fc.zeroOffset) &&
               r_.f64(s, "FORCESENSOR_ENDDRAGFMAX", &drag.Fmax) && r_.f64(s, "FORCESENSOR_ENDDRAGVMAX", &drag.Vmax) &&
               forceDragBand(s, drag.F) && r_.u8(s, "FORCESENSOR_ENDDRAGAUTOFLAG", &c_->forceSensorDragAutoFlag) &&
               cartesianSix(s, "FORCESENSOR_INERTIA_", drag.M) &&
               r_.i32(s, "FORCESENSOR_ADAPTIVE_SIGN", &drag.adaptive_sign) &&
               r_.i32(s, "FORCESENSOR_INTERFERE_SIGN", &drag.interfere_drag_sign) &&
               r_.i32(s, "SINGULARITYCONSTRAINTSFLAG", &drag.singularityConstraintsFlag) &&
               cartesianSix(s, "FORCESENSOR_DAMP_", drag.B) && cartesianSix(s, "FORCESENSOR_STIFFNESS_", drag.K) &&
               cartesianSix(s, "FORCESENSOR_KP_", drag.forcesensorKp) &&
               cartesianSix(s, "FORCESENSOR_KD_", drag.forcesensorKd);
    }

    // The dead band keys are FORCESENSOR_ENDDRAGFX .. FORCESENSOR_ENDDRAGMZ.
    bool forceDragBand(const char *section, double *out) {
        static const char *const axes[] = {"FX", "FY", "FZ", "MX", "MY", "MZ"};
        for (int n = 0; n < 6; n++) {
            // The axis name follows the stem directly, without the underscore that the prefixes of
            // the other groups end in.
            if (!r_.f64(section, KeyName("FORCESENSOR_ENDDRAG%s", axes[n]), &out[n])) {
                return false;
            }
        }
        return true;
    }

    bool safety() {
        const char *s = "SAFETY_PARAM";
        // The one key whose absence is not logged.
        if (!r_.quiet(s, "POWERON_ENABLE")) {
            return false;
        }
        // value refers to the key just found, so it must be read before the next key. Text that is
        // no number gives 0 from atoi and so counts as no enabling at power-on.
        c_->powerOnEnableCtl = static_cast<uint8_t>(std::atoi(r_.value()));
        SAFETY_PARA &sp = c_->safetyPara;
        if (!r_.u8(s, "SAFETYSTOP_ENABLE", &sp.safetyStopEnable)) {
            return false;
        }
        // A buffered enable request stands only when the drives are to be
        // enabled at power-on and no safety stop is configured.
        if (sp.safetyStopEnable != 0 || c_->powerOnEnableCtl == 0) {
            // The load can withdraw a request but does not create one. With POWERON_ENABLE 1 and
            // SAFETYSTOP_ENABLE 0 the buffer keeps what it held.
            c_->enableReqBuff = 0;
        }
        // The safety levels cover all 16 inputs and outputs in one array each, unlike the split
        // into 0 to 7 and 8 to 15 in ioSetUp.
        return r_.u8(s, "VELREDUCE_ENABLE", &sp.velReduceEnable) &&
               r_.f32(s, "VELREDUCE_MAXTCPVEL", &sp.velReduceValue) &&
               r_.u8(s, "VELREDUCE_STRATEGY", &sp.velReduceStrategy) &&
               r_.u8(s, "SAFETY_ESTOP_MODE", &sp.eStopMode) &&
               r_.f64(s, "SAFETY_ESTOP_TIMELIMIT", &sp.eStopTimeLimit) &&
               r_.f64(s, "SAFETY_ESTOP_DISLIMIT", &sp.eStopDisLimit) &&
               r_.u8(s, "SAFETY_PSTOP_MODE", &sp.pStopMode) &&
               levels(s, "CTL_DI%d_SAFETY_LEVEL", 0, 16, c_->diSafetyLevel, kxCtlDIConfigLevelError) &&
               levels(s, "CTL_DO%d_SAFETY_LEVEL", 0, 16, c_->doSafetyLevel, kxCtlDOConfigLevelError) &&
               r_.u8(s, "TOOLDIRECTION_ENABLE", &c_->toolDirectEnableFlag) &&
               r_.f64(s, "TOOLDIRECTION_ANGLE", &c_->toolDirectAngle) &&
               r_.f64(s, "TOOLDIRECTION_TOOL_RX", &c_->toolDirectToolRpy.x) &&
               r_.f64(s, "TOOLDIRECTION_TOOL_RY", &c_->toolDirectToolRpy.y) &&
               r_.f64(s, "TOOLDIRECTION_TOOL_RZ", &c_->toolDirectToolRpy.z) &&
               r_.u8(s, "MOMENTUMPOWER_ENABLEFLAG", &c_->momentumPowerEnableFlag) &&
               r_.f32(s, "MOMENTUMPOWER_MOMENTUMLIMIT", &c_->momentumLimit) &&
               r_.f32(s, "MOMENTUMPOWER_POWERLIMIT", &c_->powerLimit);
    }

    bool remoteCentre() {
        const char *s = "RCM_PARAM";
        // The remote centre goes to the control block and the focus point to the parameter block,
        // although both stand in the same section.
        return r_.u8(s, "RCM_ENABLE", &c_->rcmEnable) && r_.u8(s, "RCM_COORD_FLAG", &c_->rcmRecordFlag) &&
               r_.f64(s, "RCM_COORD_X", &c_->rcmCoord.x) && r_.f64(s, "RCM_COORD_Y", &c_->rcmCoord.y) &&
               r_.f64(s, "RCM_COORD_Z", &c_->rcmCoord.z) && r_.f64(s, "FOCUS_COORD_X", &p_->focusPointXYZ.x) &&
               r_.f64(s, "FOCUS_COORD_Y", &p_->focusPointXYZ.y) && r_.f64(s, "FOCUS_COORD_Z", &p_->focusPointXYZ.z);
    }

    // P, I and D gains per Cartesian axis X, Y, Z, A, B, C, axis by axis.
    bool pidGains(const char *section, const char *prefix, double *gp, double *gi, double *gd) {
        const char letters[] = "XYZABC";
        // The file order is P, I, D for X, then the same for Y and so on. With the prefix
        // DRAGLOCK_, k = 3 reads DRAGLOCK_P_A into gp[3].
        for (int k = 0; k < 6; k++) {
            if (!r_.f64(section, KeyName("%sP_%c", prefix, letters[k]), &gp[k]) ||
                !r_.f64(section, KeyName("%sI_%c", prefix, letters[k]), &gi[k]) ||
                !r_.f64(section, KeyName("%sD_%c", prefix, letters[k]), &gd[k])) {
                return false;
            }
        }
        return true;
    }

    bool dragLock() {
        const char *s = "DRAGLOCK_PARAM";
        return r_.u8(s, "DRAGLOCK_ENABLE", &c_->dragLockEnable) &&
               pidGains(s, "DRAGLOCK_", c_->dragLockP, c_->dragLockI, c_->dragLockD);
    }

    // Last step of the chain; when POSBACK_MODE has been read, run returns 0.
    bool testGains() {
        const char *s = "TEST_PARAM";
        ForceAndTorqueDrag &ft = c_->forceControl.forceandtorquedrag;
        return r_.u8(s, "NEW_TEACH_ENABLE", &c_->newTeachEnable) &&
               pidGains(s, "NEW_TEACH_", c_->newTeachP, c_->newTeachI, c_->newTeachD) &&
               r_.series(s, "NEW_TEACH_GAIN%d", 1, kJoints, c_->newTeachGain) &&
               r_.series(s, "NEW_TEACH_GAIN_KF%d", 1, kJoints, c_->newTeachGainKf) &&
               r_.series(s, "NEW_TEACH_GAIN_GADJ%d", 1, kJoints, c_->newTeachGainGAdj) &&
               r_.series(s, "NEW_TEACH_GAIN_KFADJ%d", 1, kJoints, c_->newTeachGainKfAdj) &&
               r_.i32(s, "IMPEDANCE_SIGN", &ft.impedance_sign) &&
               r_.series(s, "LAMDAGAIN%d", 1, kJoints, ft.LamdaGain) &&
               r_.series(s, "KGAIN%d", 1, kJoints, ft.KGain) && r_.series(s, "BGAIN%d", 1, kJoints, ft.BGain) &&
               r_.f64(s, "DRAGMAXTCPVEL", &ft.DragMaxTcpVel) &&
               r_.f64(s, "DRAGMAXTCPORIVEL", &ft.DragMaxTcpOriVel) && r_.u8(s, "POSBACK_MODE", &c_->posBackMode);
    }

    ConfigKeyReader r_;
    // Tested before each effect that would reach beyond the blocks: the set-points, the error
    // output and the first-pass flag.
    bool live_;
    MOTION_PARAMETER_BLOCK *p_;
    JLC *jlc_;
    MOTION_CONTROL_BLOCK *c_;
};

// Builds a fresh loader for each pass, so no reader state is carried from a dry run into the live
// load.
int userLoad(const char *filename, bool live, MOTION_PARAMETER_BLOCK *p, JLC *jl, MOTION_CONTROL_BLOCK *c) {
    return UserConfigLoad(filename, live, p, jl, c).run();
}

// A load resets the commanded pose to the actual one, which must not happen
// under a running motion.
bool armMoves(const MOTION_PARAMETER_BLOCK *p) { return p->state == TGEN_SERVICE || p->state == TGEN_DRAG; }

}  // namespace

// Returns 1 and the limit for a known type. A type in a gap, such as 950, returns 0 with a limit
// of 0, so callers must look at the result before they use the limit.
int jmcPayloadWeightLimit(int robotType, double *limit)
{
    struct Row {
        int low, high;
        double limit;
    };
    static const Row rows[] = {
        {0, 0, 5.0},     {101, 200, 5.0}, {1, 100, 3.0},   {201, 300, 10.0},    {301, 400, 16.0},
        {401, 500, 20.0}, {501, 600, 3.0}, {601, 700, 5.0}, {701, 800, 3.0},     {801, 900, 3.0},
        {901, 901, 5.0}, {902, 902, 10.0}, {1001, 1100, 30.0},
    };
    // The ranges do not overlap, so at most one row fits and the row order has no meaning. Keep it
    // that way when adding a family.
    for (const Row &row : rows) {
        if (inRange(robotType, row.low, row.high)) {
            *limit = row.limit;
            return 1;
        }
    }
    *limit = 0;
    return 0;
}

// Loads live without asking whether the arm moves and without a dry run. That is for the caller to
// settle, as jmcUserInit does for motion.
int jmcUserConfigLoad(const char *filename, MOTION_PARAMETER_BLOCK *p, JLC *jl, MOTION_CONTROL_BLOCK *c) {
    return userLoad(filename, true, p, jl, c);
}

int jmcUserInit(MOTION_PARAMETER_BLOCK *p, JLC *jl, MOTION_CONTROL_BLOCK *c) {
    // Tested before the file is opened. The refusal returns -1 but leaves fileError and both
    // blocks unchanged.
    if (armMoves(p)) {
        Write_Log(LOG_ERR, "user configure reload refused while the arm moves");
        return -1;
    }
    // The load writes straight into the running blocks, so on failure the settings read before the
    // bad key stay in force.
    if (jmcUserConfigLoad("/usr/local/etc/controller/user.config", p, jl, c) != 0) {
        std::puts("Can't load the user configure file.");
        // Replaces a version code that the loader may have left, so the caller sees the general
        // load error.
        c->fileError = kxCtlUserConfigLoadError;
        return -1;
    }
    std::puts("Successfully load the user configure file.");
    return 0;
}

int jmcUserCheck(MOTION_PARAMETER_BLOCK *p, JLC *jl, MOTION_CONTROL_BLOCK *c) {
    const char *copy = "/usr/local/etc/web/controller/user.config";
    // Passes the live flag on, since the user load has effects outside the blocks that a dry run
    // must skip.
    auto load = [copy](bool live, MOTION_PARAMETER_BLOCK *lp, JLC *ljl, MOTION_CONTROL_BLOCK *lc) {
        return userLoad(copy, live, lp, ljl, lc);
    };
    // While the arm moves, the load runs on temporary copies of all three blocks. They last until
    // the call has returned and are then dropped, along with any error word the loader put in
    // them.
    if (armMoves(p)) {
        // The copy is judged, but a passing one is not taken over now.
        int dry = load(false, motiondata::scratchCopy(*p).get(), motiondata::scratchCopy(*jl).get(),
                       motiondata::scratchCopy(*c).get());
        // A passing file still returns -1 because nothing was taken over, but fileError is not
        // set. A failing one goes on to the common error exit below.
        if (dry == 0) {
            Write_Log(LOG_ERR, "user configure check passed, not taken over while the arm moves");
            return -1;
        }
    } else if (motiondata::dryRunThenLoad(load, p, jl, c) == 0) {
        std::puts("Successfully load the user configure check file.");
        return 0;
    }
    // Reached by a failed dry run during motion and by a failed check at rest. The code is set on
    // the caller's block, as the one in a scratch block would be lost.
    std::puts("Can't load the user configure check file.");
    c->fileError = kxCtlUserConfigLoadError;
    return -1;
}
