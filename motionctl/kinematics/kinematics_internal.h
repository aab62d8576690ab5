#ifndef MOTIONCTL_KINEMATICS_KINEMATICS_INTERNAL_H
#define MOTIONCTL_KINEMATICS_KINEMATICS_INTERNAL_H

// Helpers shared by the kinematics sources, and the services of neighbouring
// subsystems they call.

#include <stdint.h>

#include "exthal/kxexhalDrvapp.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "jubomath.h"
#include "motioncontroller_types.h"

#define USER_CONFIG "/usr/local/etc/controller/user.config"
#define SPEED_CONFIG "/usr/local/etc/controller/speed.config"
#define EXAXIS_CONFIG "/usr/local/etc/controller/exaxis.config"
#define DHPARA_CONFIG "/usr/local/etc/controller/dhpara.config"

// Services of the drives, the safety board and the IO code.
#include "ecathal/jhalintf.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmciooperation.h"

namespace kin {

constexpr int kJoints = 6;
constexpr uint8_t kDoAtOrigin = 14;  // DO function: robot at its home position

inline bool isEtcpTool(int toolNum) { return toolNum >= 20 && toolNum <= 39; }

// Table range checks: outside, the parameter error word names the table.
bool toolNumOk(int toolNum);
bool workPieceNumOk(int workPieceNum);

// Transform of a pose (x, y, z mm; a, b, c degrees).
TRSF poseToTrsf(double x, double y, double z, double a, double b, double c);
TRSF toolToTrsf(const TOOL &t);
// Pose of a transform, angles chosen near ref (x = a, y = b, z = c).
void trsfToPose(const TRSF &t, const VECT &ref, double *pose6);
void trsfToCart(const TRSF &t, const VECT &ref, ROBCARTPOS *pos);
TOOL trsfToTool(const TRSF &t, const VECT &ref);

TRSF mult(const TRSF &a, const TRSF &b);
TRSF inverse(const TRSF &t);
TRSF identity();

bool anyNaN(const double *j, int n);
// An angle counts as +-180 within 1e-6: its triple is ambiguous there.
bool isHalfTurn(double angle);
// Wrist singularity: J5 near 0, and for codes 901 and 902 also near 180.
bool wristSingular(double j5, int robotType);

// Joints (j1..j6) and pose (a1..a6) fields of a position record.
void writeJoints(const double *j, ROBPOS *pos);
void jointsOf(const ROBPOS &pos, double *j);
void writePose(const double *p, ROBPOS *pos);
void poseOf(const ROBPOS &pos, double *p);
void cartOf(const ROBCARTPOS &c, double *p);

// Check of a solution by forward kinematics: every component within 1.0
// (mm or degrees), or, where one of the wanted angles is +-180 and the
// triple therefore ambiguous, the position alone.
enum class PoseCheck { Match, PositionOnly, Mismatch };
bool ambiguousAngles(const double *want);
PoseCheck checkPose(const double *want, const double *got);

// The two log lines of a joint-limit refusal that follow its pose line.
void logJointLimits(const char *prefix);

// Brackets a rewrite of the shared frame records for the scope.
struct FrameWrite {
    FrameWrite();
    ~FrameWrite();
    FrameWrite(const FrameWrite &) = delete;
    FrameWrite &operator=(const FrameWrite &) = delete;
};

// Writes one key of a settings file as a float; the result is not used.
void persist(const char *file, const char *section, const char *key, double value);

}  // namespace kin

#endif
