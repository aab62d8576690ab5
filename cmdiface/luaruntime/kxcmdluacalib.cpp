// Lua built-ins of the kinematic calibration: DH identification from tracker
// points, the all-parameter calibration and check from the front end's point
// files, and the base-frame and TCP identification.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "basetools/sysroot.h"
#include "cmdiface/luaruntime/kxcmdluaargs.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "trajplan/kinematicmodel/kxmcdhcalibrationblock.h"

using namespace luaargs;

namespace {

// Feeds calibration samples from Lua tables and point files to the kinematic solvers and writes
// their output as result text. The DH identification keeps its samples in calib_param between
// calls: one built-in stores joint angles per point, another stores tracker and tool positions,
// and the compute step replaces the joints before it solves on a copy. The all-parameter
// calibration and its check take tracker points from files, while the base-frame identification
// works from its arguments alone. Solver output goes into the text, and Lua itself mostly receives
// just a 1, so the order and separators of that text are the interface to its reader.
const int kPoints = 20;
const char kTrackerAll[] = "/tmp/tracker_all.txt";
const char kRobotPointAll[] = "/tmp/robot_point_all.txt";
const char kTrackerCheck[] = "/tmp/tracker_check_all.txt";

// Samples shared by the record and compute built-ins; entry k holds point k + 1 of the Lua side.
// They outlive a call, so values from an earlier session stay until they are overwritten.
CARLIBRATIONPARAM calib_param[kPoints];

// The front end writes the point files into the shared /tmp: they are read
// only as regular files, never through a symbolic link.
FILE *openPointFile(const char *name)
{
    const std::string path = SysPath(name);
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and
    // O_NONBLOCK keeps a FIFO without a writer from hanging the Lua program here.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    // The type is checked on the open descriptor rather than on the name, so the file tested is
    // the file read even if the name is replaced in between.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    // On success the stream owns the descriptor and fclose releases both; only when fdopen fails
    // must it be closed by hand.
    FILE *f = fdopen(fd, "r");
    if (f == nullptr) close(fd);
    return f;
}

// Reads up to count lines of width values each into out (row after row).
void readPointLines(FILE *f, double *out, int count, int width)
{
    char line[1024];
    // Row i starts at out + i * width, so with width 3 the second line fills out[3] to out[5]. A
    // short file or a field that does not parse leaves the remaining values untouched, which is
    // why callers zero the array first.
    for (int i = 0; i < count && fgets(line, sizeof line, f) != nullptr; i++) {
        double *v = out + i * width;
        if (width == 3) sscanf(line, "%lf %lf %lf", &v[0], &v[1], &v[2]);
        else sscanf(line, "%lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    }
}

// False means only that the file could not be opened as a regular file; one with fewer rows than
// count still returns true. The stream is closed before returning, so a caller may raise a Lua
// error without leaking it.
bool readPointFile(const char *name, double *out, int count, int width)
{
    FILE *f = openPointFile(name);
    if (f == nullptr) return false;
    readPointLines(f, out, count, width);
    fclose(f);
    return true;
}

// The lead joins a group to the text before it: "," with the values 1 and 2 gives
// ",1.000000,2.000000", while an empty lead starts the text.
void appendGroup(const double *v, int n, const char *lead)
{
    luaResultAppend("%s", lead);
    for (int i = 0; i < n; i++) luaResultAppend(i == 0 ? "%lf" : ",%lf", v[i]);
}

// Ten poses of six table values into x, y, z and rz, ry, rx.
void readPoses(lua_State *L, int arg, CARTPOSE *poses)
{
    double v[60];
    tableNumbers(L, arg, v, 60);
    for (int k = 0; k < 10; k++) {
        const double *g = v + 6 * k;
        // The three angles are stored in reverse of the table order. For k = 1 the pose uses table
        // elements 7 to 12, with 12, 11 and 10 going in as the last three fields.
        poses[k] = CARTPOSE{g[0], g[1], g[2], g[5], g[4], g[3]};
    }
}

void appendVectors(const VECT *v, int n)
{
    for (int i = 0; i < n; i++) luaResultAppend(i == 0 ? "%f,%f,%f" : ",%f,%f,%f", v[i].x, v[i].y, v[i].z);
}

}  // namespace

int RobotDHPointRecord(lua_State *L)
{
    needArgs(L, 1);
    const int n = luaNumberToInt(luaL_checkinteger(L, 1));
    // Points count from 1, so 20 lands in the last entry. A number outside 1 to 20 stores nothing
    // and still returns 1.
    if (n >= 1 && n <= kPoints) jmcGetActualJointPos_radian(calib_param[n - 1].jnt.q, CurrentLine(L));
    return pushOne(L);
}

// Both tables are read in full before a sample changes, so a bad element raises with the old
// samples intact. Joint angles are not touched, and the single tool position is copied into each
// sample.
int TrackerDHPointRecord(lua_State *L)
{
    needArgs(L, 2);
    double points[3 * kPoints];
    double tool[3];
    tableNumbers(L, 1, points, 3 * kPoints);
    tableNumbers(L, 2, tool, 3);
    for (int k = 0; k < kPoints; k++) {
        memcpy(calib_param[k].POS.pos, points + 3 * k, sizeof calib_param[k].POS.pos);
        memcpy(calib_param[k].toolpos, tool, sizeof tool);
    }
    return pushOne(L);
}

int RobotDHCompute(lua_State *L)
{
    needArgs(L, 3);
    const uint8_t coordinate = untypedByte(L, 1);
    const uint8_t mode = untypedByte(L, 2);
    double joints[6 * kPoints];
    tableNumbers(L, 3, joints, 6 * kPoints);
    // The joints passed in replace those taken by RobotDHPointRecord; for k = 1 they are elements
    // 7 to 12 of the table.
    for (int k = 0; k < kPoints; k++) memcpy(calib_param[k].jnt.q, joints + 6 * k, sizeof calib_param[k].jnt.q);
    int robotType = 0;
    jmcGetRobotType(&robotType);
    // The identification converts its input in place; the samples stay as
    // they were entered for the next compute.
    CARLIBRATIONPARAM samples[kPoints];
    memcpy(samples, calib_param, sizeof samples);
    double error[kPoints] = {0};
    double rms = 0;
    DHCPARAM dh;
    memset(&dh, 0, sizeof dh);
    kxmcglobalcomputerdh(samples, mode, coordinate, error, &rms, &dh, robotType);
    luaResultBegin();
    // The text is one flat comma list of 51 numbers: 20 point errors, the RMS, then five groups of
    // six.
    appendGroup(error, kPoints, "");
    luaResultAppend(",%lf", rms);
    appendGroup(dh.d, 6, ",");
    appendGroup(dh.theta, 6, ",");
    appendGroup(dh.a, 6, ",");
    appendGroup(dh.alpha, 6, ",");
    appendGroup(dh.base, 6, ",");
    return pushOne(L);
}

int SetDHCompensation(lua_State *L)
{
    needArgs(L, 1);
    double v[6];
    tableNumbers(L, 1, v, 6);
    jmcSetDHPara(JMC_DH_CMPST{v[0], v[1], v[2], v[3], v[4], v[5]});
    return 0;
}

int GetDHCompensation(lua_State *L)
{
    needArgs(L, 0);
    JMC_DH_CMPST dh;
    memset(&dh, 0, sizeof dh);
    jmcGetDHPara(&dh);
    const double v[6] = {dh.cmpstD1, dh.cmpstA2, dh.cmpstA3, dh.cmpstD4, dh.cmpstD5, dh.cmpstD6};
    luaResultBegin();
    appendGroup(v, 6, "");
    // Pushed in the same order as the text, so the script receives six separate results.
    for (double x : v) lua_pushnumber(L, x);
    return 6;
}

int SetDHCompenMode(lua_State *L)
{
    needArgs(L, 1);
    raiseIf(L, jmcSetDHCompenMode(typedByte(L, 1)) == -1, kParamValue);
    return pushOne(L);
}

// The parameters are handed over only after the fifth table has been read, so a wrong element in a
// later table applies none of them.
int SetAllDHCompensation(lua_State *L)
{
    needArgs(L, 5);
    DHCPALLPARAM dh;
    memset(&dh, 0, sizeof dh);
    tableNumbers(L, 1, dh.d, 6);
    tableNumbers(L, 2, dh.theta, 6);
    tableNumbers(L, 3, dh.a, 6);
    tableNumbers(L, 4, dh.alpha, 6);
    tableNumbers(L, 5, dh.beta, 6);
    jmcSetAllDHPara(dh);
    return pushOne(L);
}

int AllParamCalibration(lua_State *L)
{
    needArgs(L, 4);
    const int type = typedInt(L, 1);
    const int model = typedInt(L, 2);
    double tool[6], sensor[6];
    tableNumbers(L, 3, tool, 6);
    tableNumbers(L, 4, sensor, 6);
    static ALLPARAMCALIBPOINTDATA points[ALLPARAM_POINTS];
    // The array is static and keeps the last run's samples, so it is cleared before each use.
    memset(points, 0, sizeof points);
    double tracker[3 * ALLPARAM_POINTS] = {0};
    double joints[6 * ALLPARAM_POINTS] = {0};
    // A file that cannot be opened raises the command failure code, whereas a refusal by the
    // solver below raises the parameter value code.
    raiseIf(L, !readPointFile(kTrackerAll, tracker, ALLPARAM_POINTS, 3), kCmdFailure);
    raiseIf(L, !readPointFile(kRobotPointAll, joints, ALLPARAM_POINTS, 6), kCmdFailure);
    for (int k = 0; k < ALLPARAM_POINTS; k++) {
        memcpy(points[k].POS.pos, tracker + 3 * k, sizeof points[k].POS.pos);
        memcpy(points[k].jnt.q, joints + 6 * k, sizeof points[k].jnt.q);
    }
    ALLDHCPARAMERR err;
    memset(&err, 0, sizeof err);
    raiseIf(L, kxmcAllParamCalibration(type, model, tool, sensor, points, &err) == -1, kParamValue);
    luaResultBegin();
    // Each point error is followed by a comma, the last one too, so the text reads "e1,e2,\t"
    // before the RMS. Tabs then separate the seven groups of six.
    for (int i = 0; i < ALLPARAM_POINTS; i++) luaResultAppend("%f,", err.errPosPoint[i]);
    luaResultAppend("\t%f", err.errRMS);
    const double *groups[7] = {err.errD, err.errS, err.errA, err.errP, err.errB, err.errM, err.errT};
    for (const double *g : groups) {
        luaResultAppend("\t");
        for (int i = 0; i < 6; i++) luaResultAppend(i == 0 ? "%f" : ",%f", g[i]);
    }
    return pushOne(L);
}

int AllParamCheck(lua_State *L)
{
    needArgs(L, 6);
    const int type = typedInt(L, 1);
    const int model = typedInt(L, 2);
    const int stdValue = typedInt(L, 3);
    CARTPOSE poses[ALLPARAM_CHECK_POINTS];
    // readPoses writes ten poses whatever the array size, so ALLPARAM_CHECK_POINTS must not drop
    // below 10.
    readPoses(L, 4, poses);
    double measured[3 * ALLPARAM_CHECK_POINTS] = {0};
    raiseIf(L, !readPointFile(kTrackerCheck, measured, ALLPARAM_CHECK_POINTS, 3), kCmdFailure);
    VECT points[ALLPARAM_CHECK_POINTS];
    for (int k = 0; k < ALLPARAM_CHECK_POINTS; k++)
        points[k] = VECT{measured[3 * k], measured[3 * k + 1], measured[3 * k + 2]};
    double tool[6], sensor[6];
    tableNumbers(L, 5, tool, 6);
    tableNumbers(L, 6, sensor, 6);
    ALLDHCPARAMCHECKERR err;
    memset(&err, 0, sizeof err);
    raiseIf(L, kxmcAllParamCheck(type, model, stdValue, poses, points, tool, sensor, &err) == -1, kParamValue);
    luaResultBegin();
    // Five brace groups follow each other: three point lists, the mean error per coordinate and
    // the three integer results.
    luaResultAppend("{");
    appendVectors(err.measurePosReal, ALLPARAM_CHECK_POINTS);
    luaResultAppend("},{");
    appendVectors(err.robotPosReal, ALLPARAM_CHECK_POINTS);
    luaResultAppend("},{");
    appendVectors(err.errCoord, ALLPARAM_CHECK_POINTS);
    luaResultAppend("},{%f,%f,%f},{%d,%d,%d}", err.errMeanCoord[0], err.errMeanCoord[1], err.errMeanCoord[2],
                    err.result[0], err.result[1], err.result[2]);
    return pushOne(L);
}

int RobotCoordTrans(lua_State *L)
{
    needArgs(L, 4);
    CARTPOSE poses[10];
    readPoses(L, 1, poses);
    double m[30];
    tableNumbers(L, 2, m, 30);
    VECT measured[10];
    for (int k = 0; k < 10; k++) measured[k] = VECT{m[3 * k], m[3 * k + 1], m[3 * k + 2]};
    const uint8_t coordinate = untypedByte(L, 3);
    double t[3];
    tableNumbers(L, 4, t, 3);
    VECT trans[10];
    CARTPOSE base;
    VECT tcp;
    memset(trans, 0, sizeof trans);
    memset(&base, 0, sizeof base);
    memset(&tcp, 0, sizeof tcp);
    // The solver's -1 raises before any text is begun. Otherwise the text holds 30 numbers for the
    // ten points, six for the base frame and three for the TCP.
    raiseIf(L, kxmcCoordTrans(poses, measured, coordinate, VECT{t[0], t[1], t[2]}, trans, &base, &tcp) == -1,
            kParamValue);
    luaResultBegin();
    luaResultAppend("{");
    for (int i = 0; i < 10; i++) luaResultAppend(i == 0 ? "%lf,%lf,%lf" : ",%lf,%lf,%lf", trans[i].x, trans[i].y, trans[i].z);
    luaResultAppend("},{%lf,%lf,%lf,%lf,%lf,%lf},{%lf,%lf,%lf}", base.x, base.y, base.z, base.rx, base.ry, base.rz,
                    tcp.x, tcp.y, tcp.z);
    return pushOne(L);
}
