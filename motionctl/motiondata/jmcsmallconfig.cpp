// Loaders of the DH-correction, payload and speed files, with their
// start-up and check wrappers.

#include <cstdio>

#include "motionctl/motiondata/jmcconfigreader.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

using motiondata::ConfigKeyReader;
using motiondata::KeyName;

// Each loader hands its own string to versionMatches before it reads a key, so a file of another
// revision ends the load before it changes the parameters.
char dhparaConfigVersion[255] = "000-000-002";
char loadConfigVersion[255] = "000-000-001";
char speedConfigVersion[255] = "000-000-001";

constexpr int kJoints = 6;

// Prints the wrapper's message; a failure leaves the file's load code.
int report(int result, const char *what, uint32_t loadCode, MOTION_CONTROL_BLOCK *c) {
    // Any non-zero loader result comes out as -1. The store below runs after the loader, so the
    // load code replaces whatever the version test may have put in fileError; a success leaves
    // fileError as it is.
    if (result != 0) {
        std::printf("Can't load the %s configure file.\n", what);
        c->fileError = loadCode;
        return -1;
    }
    std::printf("Successfully load the %s configure file.\n", what);
    return 0;
}

// Reads slot after slot straight into the block, so a failed read in slot 3 returns 1 with slots 0
// to 2 already replaced. Slot numbers start at 0: n = 2 reads LOAD2_WEIGHT into loadWeightList[2]
// and LOAD2_Coord_X into loadCoordList[2].x.
int loadLoad(const char *filename, MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    ConfigKeyReader r(filename, false);
    if (!r.versionMatches(loadConfigVersion, nullptr, kxCtlLoadConfigVersionError, &c->fileError)) {
        return 1;
    }
    const char *s = "LOAD_PARAM";
    for (int n = 0; n < MAXLOADNUM; n++) {
        VECT &coord = p->loadCoordList[n];
        if (!r.f64(s, KeyName("LOAD%d_WEIGHT", n), &p->loadWeightList[n]) ||
            !r.f64(s, KeyName("LOAD%d_Coord_X", n), &coord.x) ||
            !r.f64(s, KeyName("LOAD%d_Coord_Y", n), &coord.y) ||
            !r.f64(s, KeyName("LOAD%d_Coord_Z", n), &coord.z)) {
            return 1;
        }
    }
    return 0;
}

int speedLoad(const char *filename, MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    ConfigKeyReader r(filename, false);
    if (!r.versionMatches(speedConfigVersion, nullptr, kxCtlSpeedConfigVersionError, &c->fileError)) {
        return 1;
    }
    const char *s = "SPEED_PARAM";
    // A maximum that is no limit keeps the arm's own (vqr.config), else the default.
    const double vel = p->defaultTransVel > 0 ? p->defaultTransVel : motiondata::kDefaultTransVel;
    // Both fallbacks are copied before the reads below write to the same fields. A stored 1500 is
    // kept as the fallback, while 0 or a negative value gives way to the built-in default.
    const double acc = p->defaultTransAccel > 0 ? p->defaultTransAccel : motiondata::kDefaultTransAccel;
    if (!r.limit(s, "MAX_CART_VELOCITY", &p->defaultTransVel, vel) ||
        !r.limit(s, "MAX_CART_ACCELERATION", &p->defaultTransAccel, acc) ||
        !r.f64(s, "DEFAULT_VELOCITY", &p->defaultVelRatio) ||
        !r.f64(s, "DEFAULT_ACCELERATION", &p->defaultAccRatio) ||
        !r.f64(s, "MIN_VELOCITY", &p->minVelRatio) || !r.f64(s, "MIN_ACCELERATION", &p->minAccRatio)) {
        return 1;
    }
    return 0;
}

// Loader of a file without outside effects, in the shape the check takes.
template <int (*Loader)(const char *, MOTION_PARAMETER_BLOCK *, MOTION_CONTROL_BLOCK *)>
int checkCopy(const char *copy, MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    // The live flag stays unnamed because these loaders write only through the two block pointers,
    // so a dry run on scratch blocks needs no special case.
    auto load = [copy](bool, MOTION_PARAMETER_BLOCK *lp, MOTION_CONTROL_BLOCK *lc) {
        return Loader(copy, lp, lc);
    };
    return motiondata::dryRunThenLoad(load, p, c);
}

}  // namespace

// Walks a table of five key groups over six joints and returns 1 at the first failed read;
// corrections read up to then stay in the control block.
int jmcDHParaConfigLoad(const char *filename, MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    (void)p;  // the corrections live in the control block only
    ConfigKeyReader r(filename, true);
    if (!r.versionMatches(dhparaConfigVersion, "DH VERSION CANNOT FIND", kxCtlDHParaConfigVersionError,
                          &c->fileError)) {
        return 1;
    }

    const char *s = "DH_PARAM";
    DHCPALLPARAM &all = c->dhAllParaDelta;
    JMC_DH_CMPST &cmpst = c->dhParaDelta;
    // The compensation record takes D1, A2, A3, D4, D5 and D6 as well.
    double *dCopies[kJoints] = {&cmpst.cmpstD1, nullptr, nullptr, &cmpst.cmpstD4, &cmpst.cmpstD5, &cmpst.cmpstD6};
    // The index is the joint number less one, and nullptr marks a joint without a field in the
    // compensation record.
    double *aCopies[kJoints] = {nullptr, &cmpst.cmpstA2, &cmpst.cmpstA3, nullptr, nullptr, nullptr};
    struct Group {
        const char *pattern;
        double *values;
        double **copies;
    };
    const Group groups[] = {
        {"DH_DELTA_D%d", all.d, dCopies},         {"DH_DELTA_A%d", all.a, aCopies},
        {"DH_DELTA_SITA%d", all.theta, nullptr},  {"DH_DELTA_ALPHA%d", all.alpha, nullptr},
        {"DH_DELTA_BETA%d", all.beta, nullptr},
    };
    for (const Group &g : groups) {
        // Keys count from 1 and arrays from 0: in the first group j = 3 reads DH_DELTA_D4 into
        // all.d[3] and then into cmpstD4, while j = 1 fills all.d[1] alone.
        for (int j = 0; j < kJoints; j++) {
            if (!r.f64(s, KeyName(g.pattern, j + 1), &g.values[j])) {
                return 1;
            }
            // Two tests are needed, since the three angle groups have no copy table at all and the
            // other two tables have gaps.
            if (g.copies != nullptr && g.copies[j] != nullptr) {
                *g.copies[j] = g.values[j];
            }
        }
    }
    return 0;
}

// Gives the caller the bare 0 or 1, without the message and the error code that report adds.
int jmcLoadConfigLoad(const char *filename, MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    return loadLoad(filename, p, c);
}

int jmcSpeedConfigLoad(const char *filename, MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    return speedLoad(filename, p, c);
}

int jmcDHParaInit(MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    return report(jmcDHParaConfigLoad("/usr/local/etc/controller/dhpara.config", p, c), "dhPara",
                  kxCtlDHParaConfigLoadError, c);
}

// Loads straight into the caller's blocks, whereas the check below goes through checkCopy and
// tries the web copy out first.
int jmcLoadInit(MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    return report(loadLoad("/usr/local/etc/controller/load.config", p, c), "load", kxCtlLoadConfigLoadError, c);
}

int jmcLoadCheck(MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    return report(checkCopy<loadLoad>("/usr/local/etc/web/controller/load.config", p, c), "load",
                  kxCtlLoadConfigLoadError, c);
}

int jmcSpeedInit(MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    return report(speedLoad("/usr/local/etc/controller/speed.config", p, c), "speed", kxCtlSpeedConfigLoadError,
                  c);
}

int jmcSpeedCheck(MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    return report(checkCopy<speedLoad>("/usr/local/etc/web/controller/speed.config", p, c), "speed",
                  kxCtlSpeedConfigLoadError, c);
}
