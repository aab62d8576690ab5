#ifndef MOTIONCTL_MOTIONDATA_JMCCONFIGREADER_H
#define MOTIONCTL_MOTIONDATA_JMCCONFIGREADER_H

// Key-by-key reader shared by the motion configuration loaders. Every key a
// loader reaches is mandatory: each read reports whether the key was found,
// converts and stores the value at once, and (when the loader logs) writes
// "<KEY> CANNOT FIND" for a missing one. Private to the motion data module.

#include <stdint.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "jubomath.h"

namespace motiondata {

// A key name built from a pattern, e.g. KeyName("J%d_VEL_LIMIT", 0).
class KeyName {
public:
    KeyName(const char *pattern, ...) __attribute__((format(printf, 2, 3)));
    operator const char *() const { return text_; }

private:
    char text_[64];
};

// Six values of a pose key group: position x, y, z and angles a, b, c (deg).
struct PoseValues {
    float x, y, z, a, b, c;
};

class ConfigKeyReader {
public:
    ConfigKeyReader(const char *filename, bool logMissing) : file_(filename), logMissing_(logMissing) {}

    // The file's VERSION of section "JUBO" equals expected (whole string).
    // Otherwise *fileError takes versionCode, and a missing key is logged as
    // missingLine when one is given.
    bool versionMatches(const char *expected, const char *missingLine, uint32_t versionCode, uint32_t *fileError);

    // Each returns false when the key is missing, after its log line.
    bool text(const char *section, const char *key);
    bool i32(const char *section, const char *key, int *out);
    bool u8(const char *section, const char *key, uint8_t *out);
    bool f32(const char *section, const char *key, float *out);
    bool f64(const char *section, const char *key, double *out);
    bool i64(const char *section, const char *key, int64_t *out);
    // A maximum speed or acceleration. A value that is not a positive finite
    // number is no limit an arm can run (the planners divide by it): the key
    // is logged and *out takes fallback. False only for a missing key.
    bool limit(const char *section, const char *key, float *out, double fallback);
    bool limit(const char *section, const char *key, double *out, double fallback);
    // Reads the six keys prefix X, Y, Z, A, B, C (prefix ends before the letter).
    bool pose(const char *section, const char *prefix, PoseValues *out);

    // The same by the type of the target, for the templates below.
    bool get(const char *section, const char *key, int *out) { return i32(section, key, out); }
    bool get(const char *section, const char *key, uint8_t *out) { return u8(section, key, out); }
    bool get(const char *section, const char *key, float *out) { return f32(section, key, out); }
    bool get(const char *section, const char *key, double *out) { return f64(section, key, out); }
    bool get(const char *section, const char *key, int64_t *out) { return i64(section, key, out); }

    // Reads count keys made from pattern and the numbers first, first + 1, ...
    // into out[0 .. count - 1]; stops at the first missing one.
    template <typename T>
    bool series(const char *section, const char *pattern, int first, int count, T *out) {
        for (int n = 0; n < count; n++) {
            if (!get(section, KeyName(pattern, first + n), &out[n])) {
                return false;
            }
        }
        return true;
    }

    // The same lookup without the log line.
    bool quiet(const char *section, const char *key);

    const char *value() const { return value_; }

private:
    bool limitIn(const char *section, const char *key, double most, double fallback, double *out);
    template <typename T, typename Convert>
    bool convert(const char *section, const char *key, T *out, Convert conversion);

    const char *file_;
    bool logMissing_;
    char value_[255] = "0";
    int lineno_ = 0;
};

// The maxima a loader keeps for a key that is no limit: those of the
// shipped configuration (mm/s, mm/s^2, deg/s, deg/s^2).
constexpr double kDefaultTransVel = 1000, kDefaultTransAccel = 2000;
constexpr double kDefaultRotVel = 180, kDefaultRotAccel = 360;
constexpr double kDefaultJointVel = 180, kDefaultJointAccel = 360;

// Frame of a pose group: rotation from the angles c, b, a, translation x, y, z.
void poseToFrame(const PoseValues &pose, TRSF *frame);

// A scratch copy of a block on the heap: the blocks are too large for a stack.
template <typename T>
std::unique_ptr<T> scratchCopy(const T &live) {
    return std::unique_ptr<T>(new T(live));
}

// Check of an uploaded copy: the loader runs first on scratch copies of the
// blocks with its outside effects off (live == false); only a copy that
// passes is then loaded into the live blocks, so a bad copy never leaves a
// mixture of old and new values in force. Result of the live load, or of the
// dry run when that failed.
template <typename Load, typename... Blocks>
int dryRunThenLoad(Load load, Blocks *...live) {
    int dry = load(false, scratchCopy(*live).get()...);
    if (dry != 0) {
        return dry;
    }
    return load(true, live...);
}

}  // namespace motiondata

#endif
