/*
 * Looks up configuration keys one at a time and converts the text found to the caller's type.
 * Every read ends in quiet(), which hands the shared value_ and lineno_ to ConfigFindEntry, so a
 * value must be used before the next lookup. The typed reads pass through convert() and text(),
 * which adds the log line for a missing key. An output is written only once its key is found, so a
 * load that stops midway keeps what it had already stored.
 */
#include "motionctl/motiondata/jmcconfigreader.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "basetools/tools_config.h"
#include "basetools/tools_log.h"

namespace motiondata {

// A name longer than 63 characters is cut to fit text_, and the lookup would then search for the
// shortened key.
KeyName::KeyName(const char *pattern, ...) {
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text_, sizeof text_, pattern, args);
    va_end(args);
}

bool ConfigKeyReader::quiet(const char *section, const char *key) {
    return ConfigFindEntry(file_, section, key, &lineno_, value_) == 0;
}

// A version that is present but different sets *fileError without a log line; on a match
// *fileError is left as it was.
bool ConfigKeyReader::versionMatches(const char *expected, const char *missingLine, uint32_t versionCode,
                                     uint32_t *fileError) {
    bool found = quiet("JUBO", "VERSION");
    if (found && std::strcmp(value_, expected) == 0) {
        return true;
    }
    if (!found && missingLine != nullptr) {
        Write_Log(LOG_ERR, "%s", missingLine);
    }
    *fileError = versionCode;
    return false;
}

bool ConfigKeyReader::text(const char *section, const char *key) {
    if (quiet(section, key)) {
        return true;
    }
    if (logMissing_) {
        Write_Log(LOG_ERR, "%s CANNOT FIND", key);
    }
    return false;
}

template <typename T, typename Convert>
bool ConfigKeyReader::convert(const char *section, const char *key, T *out, Convert conversion) {
    if (!text(section, key)) {
        return false;
    }
    *out = conversion(value_);
    return true;
}

// True means the key exists, not that its text is a number: "12abc" gives 12 and "abc" gives 0.
bool ConfigKeyReader::i32(const char *section, const char *key, int *out) {
    return convert(section, key, out, [](const char *v) { return std::atoi(v); });
}

bool ConfigKeyReader::u8(const char *section, const char *key, uint8_t *out) {
    // Only the low byte is kept: -1 reads as 255 and 256 as 0.
    return convert(section, key, out, [](const char *v) { return static_cast<uint8_t>(std::atoi(v)); });
}

bool ConfigKeyReader::f32(const char *section, const char *key, float *out) {
    return convert(section, key, out, [](const char *v) { return static_cast<float>(std::atof(v)); });
}

bool ConfigKeyReader::f64(const char *section, const char *key, double *out) {
    return convert(section, key, out, [](const char *v) { return std::atof(v); });
}

bool ConfigKeyReader::i64(const char *section, const char *key, int64_t *out) {
    return convert(section, key, out, [](const char *v) { return static_cast<int64_t>(std::atol(v)); });
}

// NaN fails the first comparison and infinity the second, so both take the fallback. With a
// fallback of 180, "-5" or "abc" (read as 0) stores 180 and still returns true.
bool ConfigKeyReader::limitIn(const char *section, const char *key, double most, double fallback, double *out) {
    double value = 0;
    if (!f64(section, key, &value)) {
        return false;
    }
    if (value > 0 && value <= most) {
        *out = value;
    } else {
        Write_Log(LOG_ERR, "%s %s is no limit, %g kept", key, value_, fallback);
        *out = fallback;
    }
    return true;
}

bool ConfigKeyReader::limit(const char *section, const char *key, double *out, double fallback) {
    return limitIn(section, key, DBL_MAX, fallback, out);
}

// The bound is FLT_MAX here because the result is narrowed to float: 1e39 fits a double but not a
// float, so it takes the fallback.
bool ConfigKeyReader::limit(const char *section, const char *key, float *out, double fallback) {
    double value = 0;
    if (!limitIn(section, key, FLT_MAX, fallback, &value)) {
        return false;
    }
    *out = static_cast<float>(value);
    return true;
}

bool ConfigKeyReader::pose(const char *section, const char *prefix, PoseValues *out) {
    float *fields[] = {&out->x, &out->y, &out->z, &out->a, &out->b, &out->c};
    const char letters[] = "XYZABC";
    for (int n = 0; n < 6; n++) {
        if (!f32(section, KeyName("%s%c", prefix, letters[n]), fields[n])) {
            return false;
        }
    }
    return true;
}

void poseToFrame(const PoseValues &pose, TRSF *frame) {
    rpyToTrsf(frame, pose.c, pose.b, pose.a);
    frame->p.x = pose.x;
    frame->p.y = pose.y;
    frame->p.z = pose.z;
}

}  // namespace motiondata
