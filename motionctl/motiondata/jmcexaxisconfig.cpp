// Loader of the external-axis file exaxis.config, with its start-up and
// check wrappers.

#include <cstdio>

#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcconfigreader.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

char exaxisConfigVersion[255] = "000-000-005";

constexpr int kExAxes = 4;

// live == false is the dry run of a check: the frame of the axis end in the
// base is left alone.
int exaxisLoad(const char *filename, bool live, MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    using motiondata::KeyName;
    // With logging on, a failed load names the key that stopped it.
    motiondata::ConfigKeyReader r(filename, true);

    // The version is checked before anything else is stored, so a file of another version changes
    // nothing in the blocks but fileError.
    if (!r.versionMatches(exaxisConfigVersion, "EXAXIS VERSION CANNOT FIND", kxCtlExaxisConfigVersionError,
                          &c->fileError)) {
        return 1;
    }

    const char *axes = "EXTERNAL_AXIS";
    if (!r.u8(axes, "EXTERNALAXIS_INSTALL", &c->exAxisInstall)) {
        return 1;
    }
    // The file numbers axes from 1 and the array from 0: EXTERNALAXIS1_TYPE goes to exAxisJlc[0],
    // EXTERNALAXIS4_TYPE to exAxisJlc[3].
    for (int i = 0; i < kExAxes; i++) {
        EXTERNALAXIS_JLC &a = c->exAxisJlc[i];
        const int n = i + 1;
        double resolution = 0;
        // The || chain stops at the first missing key, so the fields after it keep their previous
        // values.
        if (!r.u8(axes, KeyName("EXTERNALAXIS%d_TYPE", n), &a.exAxisType) ||
            !r.u8(axes, KeyName("EXTERNALAXIS%d_DIRECT", n), &a.exAxisDirection) ||
            !r.f32(axes, KeyName("EXTERNALAXIS%d_MAXPOS", n), &a.exAxisMax) ||
            !r.f32(axes, KeyName("EXTERNALAXIS%d_MINPOS", n), &a.exAxisMin) ||
            !r.f32(axes, KeyName("EXTERNALAXIS%d_VEL", n), &a.exAxisVel) ||
            !r.f32(axes, KeyName("EXTERNALAXIS%d_ACC", n), &a.exAxisAcc) ||
            !r.f32(axes, KeyName("EXTERNALAXIS%d_LEAD", n), &a.exAxisLead) ||
            !r.f64(axes, KeyName("EXTERNALAXIS%d_RESOLUTION", n), &resolution)) {
            return 1;
        }
        // Going through a double accepts exponent notation: "1.31072e5" gives 131072, where an
        // integer read would stop at the point and give 1.
        a.encResolution = static_cast<int64_t>(resolution);  // truncated toward zero
        if (!r.f64(axes, KeyName("EXTERNALAXIS%d_OFFSET", n), &a.exAxisOffset) ||
            !r.u8(axes, KeyName("EXTERNALAXIS%d_COMPANY", n), &a.exAxisCompany) ||
            !r.u8(axes, KeyName("EXTERNALAXIS%d_MODEL", n), &a.exAxisModel) ||
            !r.u8(axes, KeyName("EXTERNALAXIS%d_ENCTYPE", n), &a.exAxisEncType)) {
            return 1;
        }
    }

    motiondata::PoseValues pose{};
    if (!r.pose(axes, "EXTERNALAXIS_OFFSET_", &pose)) {
        return 1;
    }
    motiondata::poseToFrame(pose, &c->exAxisControl.exAxisOffset);
    // Reusing pose is fine because a successful read replaces all six fields; the first group is
    // already in its frame by now.
    if (!r.pose(axes, "EXTERNALAXIS_REFPOINT_", &pose)) {
        return 1;
    }
    motiondata::poseToFrame(pose, &p->refPointInExAxisEnd);
    if (!r.f64(axes, "EXTERNALAXIS_CMDDONETIME", &p->exAxisCmdDoneTime) ||
        !r.f64(axes, "EXTERNALAXIS_CMDDONERANGE", &p->exAxisCmdDoneRange)) {
        return 1;
    }

    EXTERNALAXIS_DH &dh = c->exAxisDHPara;
    // These tables let the loops below reach the separately named members by index:
    // EXTERNALAXIS_DH_D1 is stored through d[0], which is exAxisDH_d1.
    float *d[] = {&dh.exAxisDH_d1, &dh.exAxisDH_d2, &dh.exAxisDH_d3, &dh.exAxisDH_d4};
    float *a[] = {&dh.exAxisDH_a1, &dh.exAxisDH_a2, &dh.exAxisDH_a3, &dh.exAxisDH_a4};
    if (!r.u8("DH_PARA", "EXTERNALAXIS_CONFIGURE", &dh.exAxisConfigure)) {
        return 1;
    }
    for (int i = 0; i < kExAxes; i++) {
        if (!r.f32("DH_PARA", KeyName("EXTERNALAXIS_DH_D%d", i + 1), d[i])) {
            return 1;
        }
    }
    for (int i = 0; i < kExAxes; i++) {
        if (!r.f32("DH_PARA", KeyName("EXTERNALAXIS_DH_A%d", i + 1), a[i])) {
            return 1;
        }
    }

    // The call takes no arguments, so it cannot be pointed at the scratch blocks of a dry run. It
    // comes last, when every key has been stored.
    if (live) {
        externalAxisInBaseRealTimeCalculate();
    }
    return 0;
}

// Turns the loader's 1 into -1 and sets the error on the block passed in. After a failed dry run
// this is what marks the live block, since the loader wrote its own code to a scratch copy.
// Success does not clear an earlier fileError.
int exaxisReport(int result, MOTION_CONTROL_BLOCK *c) {
    if (result != 0) {
        std::puts("Can't load the exaxis configure file.");
        c->fileError = kxCtlExaxisConfigLoadError;
        return -1;
    }
    std::puts("Successfully load the exaxis configure file.");
    return 0;
}

}  // namespace

// Loads straight into the given blocks: after a failure, the values read before the missing key
// remain.
int jmcExaxisConfigLoad(const char *filename, MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    return exaxisLoad(filename, true, p, c);
}

int jmcExaxisInit(MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    return exaxisReport(jmcExaxisConfigLoad("/usr/local/etc/controller/exaxis.config", p, c), c);
}

// The file is read twice, first into scratch copies and then into p and c. If the first pass
// fails, only c->fileError changes in the live blocks.
int jmcExaxisCheck(MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    const char *copy = "/usr/local/etc/web/controller/exaxis.config";
    auto load = [copy](bool live, MOTION_PARAMETER_BLOCK *lp, MOTION_CONTROL_BLOCK *lc) {
        return exaxisLoad(copy, live, lp, lc);
    };
    return exaxisReport(motiondata::dryRunThenLoad(load, p, c), c);
}
