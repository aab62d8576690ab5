// Loader of the fixed controller and arm parameters of vqr.config.

#include "motionctl/motiondata/jmcconfigreader.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Compared with the file's version before any parameter is read, so a mismatch ends the load with
// the parameter block untouched.
char vqrConfigVersion[255] = "000-000-008";

constexpr int kJointArraySize = 6;

}  // namespace

// Values go into the block as they are read, with no rollback: after a 1, what was read before the
// failing key stays stored and the keys after it are never looked up.
int jmcMpbConfigLoad(const char *filename, MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    using motiondata::KeyName;
    motiondata::ConfigKeyReader r(filename, false);

    // The control block is used for this test alone; the later failures report only through the
    // return value, leaving fileError to the caller.
    if (!r.versionMatches(vqrConfigVersion, nullptr, kxCtlVqrConfigVersionError, &c->fileError)) {
        return 1;
    }

    const char *robot = "ROBOT_PARAM";
    // The cycle time divides every duration and every joint array holds six
    // joints: a value outside is refused before it reaches the block.
    float sampleTime = 0;
    // Written as !(x > 0) so that a NaN is refused too, which x <= 0 would let through.
    if (!r.f32(robot, "SAMPLE_TIME", &sampleTime) || !(sampleTime > 0)) {
        return 1;
    }
    p->sampleTime = sampleTime;
    int joints = 0;
    if (!r.i32(robot, "BOT_AXES_NO", &joints) || joints > kJointArraySize) {
        return 1;
    }
    p->sysJntsNo = joints;
    // The || chain stops at the first key that fails: without PIO_OUT_NO, the four counts before
    // it have been read and dacOutNo keeps its old value.
    if (!r.i32(robot, "AUX_AXES_NO", &p->auxJntsNO) || !r.i32(robot, "PIO_IN_NO", &p->pioInNo) ||
        !r.i32(robot, "AIO_IN_NO", &p->adcInNo) || !r.i32(robot, "PIO_OUT_NO", &p->pioOutNo) ||
        !r.i32(robot, "AIO_OUT_NO", &p->dacOutNo) || !r.i32(robot, "AXLE_PIO_IN_NO", &p->axlePioInNo) ||
        !r.i32(robot, "AXLE_AIO_IN_NO", &p->axleAdcInNo) ||
        !r.i32(robot, "AXLE_PIO_OUT_NO", &p->axlePioOutNo) ||
        !r.i32(robot, "AXLE_AIO_OUT_NO", &p->axleDacOutNo) ||
        !r.f32(robot, "MORTOR_60_RATED_TORQUE", &p->moterRatedTorque_60) ||
        !r.f32(robot, "MORTOR_60L_RATED_TORQUE", &p->moterRatedTorque_60L) ||
        !r.f32(robot, "MORTOR_80_RATED_TORQUE", &p->moterRatedTorque_80) ||
        !r.f32(robot, "MORTOR_130_RATED_TORQUE", &p->moterRatedTorque_130) ||
        !r.f32(robot, "MORTOR_130L_RATED_TORQUE", &p->moterRatedTorque_130L) ||
        !r.i32(robot, "SLAVE_NUM", &p->slaveNum)) {
        return 1;
    }

    const char *planner = "TRAJ_PLANNER";
    if (!r.limit(planner, "MAX_LINEAR_VELOCITY", &p->defaultTransVel, motiondata::kDefaultTransVel) ||
        !r.limit(planner, "MAX_ANGULAR_VELOCITY", &p->defaultRotVel, motiondata::kDefaultRotVel) ||
        !r.limit(planner, "MAX_LINEAR_ACCELERATION", &p->defaultTransAccel, motiondata::kDefaultTransAccel) ||
        !r.limit(planner, "MAX_ANGULAR_ACCELERATION", &p->defaultRotAccel, motiondata::kDefaultRotAccel)) {
        return 1;
    }

    // Joint keys of this file count from 0.
    for (int j = 0; j < kJointArraySize; j++) {
        // All six keys are required whatever BOT_AXES_NO says; J0_VEL_LIMIT fills v[0], the joint
        // that alarms and logs call J1.
        if (!r.limit("JOINTS", KeyName("J%d_VEL_LIMIT", j), &p->defaultJointVel.v[j], motiondata::kDefaultJointVel)) {
            return 1;
        }
    }
    // Runs after all velocities: a failure at J3_ACC_LIMIT comes with six velocity limits and
    // three acceleration limits already accepted.
    for (int j = 0; j < kJointArraySize; j++) {
        if (!r.limit("JOINTS", KeyName("J%d_ACC_LIMIT", j), &p->defaultJointAccel.v[j],
                     motiondata::kDefaultJointAccel)) {
            return 1;
        }
    }
    return 0;
}
