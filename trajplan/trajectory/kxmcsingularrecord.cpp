// Recording of a move's planned path, sample by sample, into segments of
// constant singularity code; at the last sample the singular stretch is
// checked for a shape the protection modes can carry the arm across, and one
// area is prepared for the chosen mode (0 smooth shift, 1 avoidance, 2
// through).

#include <cmath>
#include <cstring>

#include "basetools/tools_log.h"
#include "kxmcsingular.h"
#include "kxmcsingular_testhooks.h"
#include "kxmctrajinternal.h"

// Works as a per-sample state machine followed by one analysis at the end. kxmcSingularRecordInit
// must run before sample 0, because it clears the shared records and seeds the joints that the
// judge starts from. Each kxmcSingularRecord call then gets a code for its sample, and a change of
// code opens a segment whose boundaries recordTransition stores in singularRecord. At the sample
// equal to totalNumPoint, analysePath walks those segments and prepareArea copies an accepted
// stretch into shiftParam and, in mode 1, spaceAvoidParam. The interpolation reads these globals
// afterwards, so they must stay unchanged until the move is done.
SmoothShiftParam shiftParam;
SpaceSingAvoidParam spaceAvoidParam;

namespace {

// Called through a pointer so that a test can substitute its own judge; passing null to the setter
// restores the default.
SingularJudgeFn g_judge = kxmcSingularJudgement;

// Joint speed above which the through mode stretches an area's time, deg/s.
const double kAllowedThroughSpeed = 200.0;

void copyJoints(double *to, const double *from) { std::memcpy(to, from, 6 * sizeof(double)); }

// Only the sign matters to the caller: a negative result means the two quaternions lie in opposite
// hemispheres.
double quatDot(const QTRN &a, const QTRN &b)
{
    return a.c * b.c + a.v.x * b.v.x + a.v.y * b.v.y + a.v.z * b.v.z;
}

// The ten segment codes as the messages of the end analysis list them.
void logCodes(uint32_t level, const char *text)
{
    const int *t = singularRecord.singularType;
    Write_Log(level, "%s %d %d %d %d %d %d %d %d %d %d", text, t[0], t[1], t[2], t[3], t[4], t[5],
              t[6], t[7], t[8], t[9]);
}

// Bookkeeping of a change of code from L to s at sample n, opening segment c.
void recordTransition(int L, int s, int c, unsigned long n, const TRSF &tr, const QTRN &q,
                      uint8_t avoidType)
{
    // Segment c is the one being opened and c - 1 the one being closed, so every end goes to row c
    // - 1. Positive (slight) codes use the singArea fields and negative (critical) codes the sing
    // fields. For codes 0 0 1 1 0 at samples 0 to 4, segment 1 gets start 1 and end 4.
    SingularRecord &r = singularRecord;
    if (L == 0) {
        if (s > 0) {
            // The boundary is the last sample that still had code 0, hence n - 1 together with the
            // previous joints, so the area begins on a regular solution.
            r.singAreaStartNum[c] = n - 1;
            copyJoints(r.singAreaStartPos[c], r.lastJntPos);
            copyJoints(r.singStartJntV[c], r.lastJntV);
            copyJoints(r.singStartJntA[c], r.lastJntA);
            if (avoidType == 1) {
                r.singAreaStartDesc[c] = tr.p;
                r.singAreaStartQuat[c] = q;
            }
        } else {
            r.singStartNum[c] = n - 1;
            copyJoints(r.singStartPos[c], r.lastJntPos);
        }
        Write_Log(LOG_INFO, "start %d @%d %d Jnt %lf", s, c, (int)(n - 1), r.lastJntPos[4]);
    } else if (s == 0) {
        if (L > 0) {
            // The end is the first sample back at code 0, so an area is bracketed by regular
            // samples on both sides.
            r.singAreaEndNum[c - 1] = n;
            copyJoints(r.singAreaEndPos[c - 1], r.curJntPos);
            copyJoints(r.singEndJntV[c - 1], r.curJntV);
            copyJoints(r.singEndJntA[c - 1], r.curJntA);
            if (avoidType == 1) {
                r.singAreaEndDesc[c - 1] = tr.p;
                r.singAreaEndQuat[c - 1] = q;
            }
        } else {
            r.singEndNum[c - 1] = n;
            copyJoints(r.singEndPos[c - 1], r.curJntPos);
        }
        Write_Log(LOG_INFO, "end 0 @%d %d Jnt %lf", c, (int)n, r.curJntPos[4]);
    } else if (L < 0 && s > 0) {
        // Both boundaries use sample n and its live joints: the previous joints are still the pose
        // held during the critical segment and would not show where the arm comes out.
        r.singEndNum[c - 1] = n;
        r.singAreaStartNum[c] = n;
        copyJoints(r.singEndPos[c - 1], r.curJntPos);
        copyJoints(r.singAreaStartPos[c], r.curJntPos);
        Write_Log(LOG_INFO, "shift %d @%d %d Jnt %lf", s, c, (int)n, r.curJntPos[4]);
    } else if (L < 0) {
        // Between two different critical codes the joints stay held, so both segments share sample
        // n - 1 and the same pose.
        r.singEndNum[c - 1] = r.singStartNum[c] = n - 1;
        copyJoints(r.singEndPos[c - 1], r.lastJntPos);
        copyJoints(r.singStartPos[c], r.lastJntPos);
        Write_Log(LOG_INFO, "shift %d @%d %d", s, c, (int)(n - 1));
    } else if (s > 0) {
        r.singAreaEndNum[c - 1] = n - 1;
        r.singAreaStartNum[c] = n;
        copyJoints(r.singAreaEndPos[c - 1], r.lastJntPos);
        copyJoints(r.singAreaStartPos[c], r.curJntPos);
        Write_Log(LOG_INFO, "shift %d @%d %d", s, c, (int)n);
    } else {
        // The last slight sample both ends the slight segment and starts the critical one. Its
        // joints are also the pose that is held while the code stays negative.
        r.singAreaEndNum[c - 1] = r.singStartNum[c] = n - 1;
        copyJoints(r.singAreaEndPos[c - 1], r.lastJntPos);
        copyJoints(r.singStartPos[c], r.lastJntPos);
        Write_Log(LOG_INFO, "shift %d @%d %d Jnt %lf", s, c, (int)(n - 1), r.lastJntPos[4]);
    }
}

void logJoints(const char *label, int row, const double *j)
{
    Write_Log(LOG_INFO, "%s%d %lf %lf %lf %lf %lf %lf", label, row, j[0], j[1], j[2], j[3], j[4], j[5]);
}

// Prepares the accepted stretch of segments first .. last (slight at both
// ends, critical inside) as the next area.
void prepareArea(int first, int last, uint8_t avoidType)
{
    const SingularRecord &r = singularRecord;
    SmoothShiftParam &sp = shiftParam;
    // Areas are numbered from 1 and row 0 stays zero. The counter rises even when no row is left,
    // so analysePath still sees that there were too many.
    const int a = ++sp.shiftAreaCount;
    if (a >= SINGULAR_ROWS) return;  // refused as more than one area anyway
    // The four numbers are ordered along the path. With slight codes at samples 11 to 20, critical
    // at 21 to 30, slight at 31 to 40 and code 0 at 41, the area runs from 10 to 41 and its
    // critical part from 20 to 31.
    sp.shiftAreaStart[a] = r.singAreaStartNum[first];
    sp.shiftAreaEnd[a] = r.singAreaEndNum[last];
    sp.shiftStart[a] = r.singStartNum[first + 1];
    sp.shiftEnd[a] = r.singEndNum[last - 1];
    copyJoints(sp.startAreaPos[a], r.singAreaStartPos[first]);
    copyJoints(sp.endAreaPos[a], r.singAreaEndPos[last]);
    copyJoints(sp.startPos[a], r.singStartPos[first + 1]);
    copyJoints(sp.endPos[a], r.singEndPos[last - 1]);
    copyJoints(sp.startJntV[a], r.singStartJntV[first]);
    copyJoints(sp.endJntV[a], r.singEndJntV[last]);
    copyJoints(sp.startJntA[a], r.singStartJntA[first]);
    copyJoints(sp.endJntA[a], r.singEndJntA[last]);

    const double span = (double)(sp.shiftAreaEnd[a] - sp.shiftAreaStart[a]);
    double avgV[6], avgA[6] = {0, 0, 0, 0, 0, 0};
    for (int j = 0; j < 6; ++j) {
        // Dividing by the span gives degrees per sample; the factor 1000 makes that degrees per
        // second for samples 1 ms apart.
        avgV[j] = (sp.endAreaPos[a][j] - sp.startAreaPos[a][j]) / span * 1000.0;
        if (avoidType != 2) continue;
        avgA[j] = (sp.endJntV[a][j] - sp.startJntV[a][j]) / span * 1000.0;
        // The slowest joint ratio that keeps the limit is rounded up, and the largest over the six
        // joints is kept. A joint moving 90 degrees in 200 samples averages 450 deg/s, and 450 /
        // 200 = 2.25 gives a multiple of 3.
        const double need = std::ceil(std::fabs(avgV[j]) / kAllowedThroughSpeed);
        if (need > sp.multiple[a]) sp.multiple[a] = (int)need;
    }
    Write_Log(LOG_INFO, "calcAvgV %lf %lf %lf %lf %lf %lf", avgV[0], avgV[1], avgV[2], avgV[3],
              avgV[4], avgV[5]);
    Write_Log(LOG_INFO, "calcAvgA %lf %lf %lf %lf %lf %lf", avgA[0], avgA[1], avgA[2], avgA[3],
              avgA[4], avgA[5]);
    logJoints("startPos", a, sp.startPos[a]);
    logJoints("endPos", a, sp.endPos[a]);

    if (avoidType != 1) return;
    SpaceSingAvoidParam &av = spaceAvoidParam;
    const int m = ++av.shiftAreaCount;
    if (m >= SINGULAR_ROWS) return;
    // This holds the code of the opening slight segment, not the protection mode passed in as
    // avoidType.
    av.avoidType[m] = r.singularType[first];
    av.repelStart[m] = r.singAreaStartNum[first];
    av.repelEnd[m] = r.singAreaEndNum[last];
    av.startDesc[m] = r.singAreaStartDesc[first];
    av.endDesc[m] = r.singAreaEndDesc[last];
    av.startQuat[m] = r.singAreaStartQuat[first];
    av.endQuat[m] = r.singAreaEndQuat[last];
    const VECT &sd = av.startDesc[m], &sq = av.startQuat[m].v;
    const VECT &ed = av.endDesc[m], &eq = av.endQuat[m].v;
    Write_Log(LOG_INFO, "SpcStartPos%d %lf %lf %lf %lf %lf %lf", m, sd.x, sd.y, sd.z, sq.x, sq.y, sq.z);
    Write_Log(LOG_INFO, "SpcEndPos%d %lf %lf %lf %lf %lf %lf", m, ed.x, ed.y, ed.z, eq.x, eq.y, eq.z);
}

// At the last sample: every return to code 0 closes a stretch, which is
// accepted as an area, skipped or refused by its shape. 0 or -3.
int analysePath(uint8_t avoidType)
{
    const SingularRecord &r = singularRecord;
    const int *type = r.singularType;
    // last is the first segment of the stretch being examined, while crit counts critical segments
    // over the whole path.
    int last = 1, crit = 0;
    for (int i = 1; i <= r.singularCount; ++i) {
        Write_Log(LOG_INFO, "singularCount %d", i);
        if (type[i] == 0) {
            // The number of segments in the stretch, without the closing 0. Codes 1 -1 1 0 give i
            // = 4, last = 1 and d = 3. It is at least 1, because neighbouring segments differ in
            // code and the first one is never 0.
            const int d = i - last;
            Write_Log(LOG_INFO, "disSing %d", d);
            if (d == 3 || d == 5) {
                int critical = 0;
                for (int k = last + 1; k <= i - 2; ++k)
                    if (type[k] < 0) ++critical;
                // The stretch must be symmetric: the same slight code at both ends, the same code
                // just inside them, and at least one critical segment between. Codes 1 -1 2 0 are
                // refused because the ends differ.
                if (critical < 1 || type[last] != type[i - 1] || type[last] <= 0 ||
                    type[last + 1] != type[i - 2]) {
                    logCodes(LOG_ERR, "Unusual singular, can't dell :");
                    return -3;
                }
                Write_Log(LOG_INFO, "find singCount");
                prepareArea(last, i - 1, avoidType);
            } else if (d == 1) {
                // A lone slight segment needs no protection, but a lone critical one has no slight
                // segments around it to blend over.
                if (type[last] <= 0) {
                    logCodes(LOG_ERR, "Only critical singular area, can't deal, singular:");
                    return -3;
                }
                Write_Log(LOG_INFO, "No critical singular, skip");
            } else {
                logCodes(LOG_ERR, "Unusual singular model, singular:");
                return -3;
            }
            last = i + 1;
        }
        if (type[i] < 0) ++crit;
        // last is still 1 only if the path never came back to code 0. Ending like that is accepted
        // only when no segment was critical.
        if (i == r.singularCount && last == 1) {
            if (crit > 0) {
                logCodes(LOG_ERR, "End still in critical singular:");
                return -3;
            }
            logCodes(LOG_INFO, "All slight singular:");
        }
    }
    logCodes(LOG_INFO, "singular:");
    // Skipped slight stretches do not count: codes 1 0 1 -1 1 0 still leave a single area.
    if (shiftParam.shiftAreaCount > 1) {
        Write_Log(LOG_ERR, "Singular area more than 1 !");
        return -3;
    }
    return 0;
}

}  // namespace

void kxmcSetSingularJudgeForTest(SingularJudgeFn fn) { g_judge = fn != nullptr ? fn : kxmcSingularJudgement; }

int kxmcSingularRecordInit(double *initJntPos)
{
    std::memset(&singularRecord, 0, sizeof singularRecord);
    std::memset(&shiftParam, 0, sizeof shiftParam);
    std::memset(&spaceAvoidParam, 0, sizeof spaceAvoidParam);
    copyJoints(singularRecord.lastJntPos, initJntPos);
    // Areas count from 1, so the interpolation starts looking at row 1 while shiftAreaCount is
    // still 0.
    shiftParam.curAreaCount = 1;
    spaceAvoidParam.curAreaCount = 1;
    kxtraj::resetThroughInterplation();
    return 0;
}

int kxmcSingularRecord(int robotType, double *DHcmpst, TRSF tr, float minShoulderPos,
                       float minElbowPos, float minWristPos, unsigned long numPoint,
                       unsigned long totalNumPoint, uint8_t avoidType)
{
    SingularRecord &r = singularRecord;
    const unsigned long n = numPoint;
    const int L = r.lastSingularStatus;

    QTRN qPrev = r.lastQuat;
    if (n == 0) {
        r.totalNumPoint = totalNumPoint;
        // Sample 0 has no predecessor, so it is compared with its own pose and its sign is kept.
        trsfToQtrn(&qPrev, &tr);
    }
    QTRN q = qPrev;
    if (avoidType == 1) {
        trsfToQtrn(&q, &tr);
        // q and -q describe the same rotation. Flipping to the previous sample's hemisphere keeps
        // the sign continuous, so the stored start and end quaternions of an area can be compared
        // directly.
        if (quatDot(q, qPrev) < 0.0) {
            q.c = -q.c;
            q.v = {-q.v.x, -q.v.y, -q.v.z};
        }
        const double elbow = (float)r.calcLengthElbow;  // the previous sample's
        if (n != 0 && elbow > r.maxDistTCP) r.maxDistTCP = elbow;
    }

    const int s = g_judge(robotType, DHcmpst, r.lastJntPos, tr, minShoulderPos, minElbowPos, minWristPos);
    it_param[0] = (float)s;
    it_param[2] = (float)n;
    for (int j = 0; j < 6; ++j) it_param[4 + j] = (float)r.curJntPos[j];

    // A path has to begin at code 0. This also means that the first transition comes at sample 1
    // or later, so the unsigned n - 1 in recordTransition cannot wrap.
    if (n == 0 && s != 0) {
        Write_Log(LOG_ERR, "startAtSingular! %d", s);
        return -1;
    }
    // While critical the joints are held where the segment began.
    if (s < 0) copyJoints(r.curJntPos, r.lastJntPos);
    if (s != L) {
        const int c = ++r.singularCount;
        // Checked before anything is written, as row c of every segment array is filled next.
        if (c > SINGULAR_ROWS - 1) {
            Write_Log(LOG_ERR, "singularCount > 10!");
            return -2;
        }
        r.singularType[c] = s;
        recordTransition(L, s, c, n, tr, q, avoidType);
    }
    // Comes after the transition is recorded, so a return to code 0 on the very last sample still
    // closes its stretch before the analysis.
    if (n == totalNumPoint) {
        Write_Log(LOG_INFO, "@endInterp %ld", (long)n);
        if (s < 0) {
            Write_Log(LOG_ERR, "Singular not end! %d", s);
            return -1;
        }
        const int result = analysePath(avoidType);
        if (result != 0) return result;
    }
    // The previous-sample state moves on last, since everything above compares against it; a
    // refused sample leaves it untouched.
    copyJoints(r.lastJntPos, r.curJntPos);
    r.lastSingularStatus = s;
    r.lastQuat = q;
    return 0;
}

namespace kxtraj {

// With one area, c = 1 is pending and c = 2, reached once the area has been passed, is not. The
// row limit is tested as well because the count can exceed the rows stored.
bool singularAreaPending(int count, int c) { return count > 0 && c >= 1 && c <= count && c < SINGULAR_ROWS; }

void logSingularShiftArea(int c, bool joints)
{
    const SmoothShiftParam &sp = shiftParam;
    // An area number outside the table is logged with row 0, which prepareArea never fills.
    const int row = (c >= 0 && c < SINGULAR_ROWS) ? c : 0;
    Write_Log(LOG_INFO, "comeInterp shiftAreaCount %d curAreaCount %d Astart %d start %d end %d Aend %d",
              sp.shiftAreaCount, c, (int)sp.shiftAreaStart[row], (int)sp.shiftStart[row],
              (int)sp.shiftEnd[row], (int)sp.shiftAreaEnd[row]);
    if (!joints) return;
    const double *rows[4] = {sp.startAreaPos[row], sp.startPos[row], sp.endPos[row], sp.endAreaPos[row]};
    const char *labels[4] = {"AS", "S", "E", "AE"};
    for (int k = 0; k < 4; ++k) {
        const double *j = rows[k];
        Write_Log(LOG_INFO, "%s %lf %lf %lf %lf %lf %lf", labels[k], j[0], j[1], j[2], j[3], j[4], j[5]);
    }
}

}  // namespace kxtraj
