// Tool-centre-point calibration with a detector of two crossing laser beams:
// a circle motion of the TCP that records when the detector signal rises,
// the circle centre's offset from the beam crossing, the tilt of the tool
// axis, the crossing's position and frame, the TCP from four positions, and
// the flange positions at the detector's edges.

#include <cmath>
#include <cstring>

#include "kxmctrajectoryblock.h"
#include "kxmctrajectoryblock_testhooks.h"
#include "basetools/tools_log.h"

namespace {

constexpr double kPi = 3.141592653589793;

typedef struct {
    double T[5];            // rising-edge times of a revolution (s); T[4] its duration
    double xyz[2][3];       // flange position at the rising and the falling edge
    double sensor_xyz[3];   // beam crossing of the last frame computation
    double end_xyz[3];
    int Tindex;             // edge times recorded in this circle motion
    int status;             // last start (1) or stop (0) of the flange recording
    int last_sign;          // detector signal of the previous recording call
    double beta;            // angle between the beam lines (rad), 0 until measured
} TCP_Param;

TCP_Param tcp_Param;
int circleLastSign;   // detector signal of the circle motion's previous cycle
double tcpRPY[3];     // angles of the last tilt rotation
double tcpXYZ[3];     // the last TCP, as the web client shows it

bool finite3(const double *v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

VECT vectOf(const double *v) { return {v[0], v[1], v[2]}; }

// Midpoint of the shortest segment between the lines A-B and C-D, with the
// lines' directions; false for parallel lines.
bool beamCrossing(const double *A, const double *B, const double *C, const double *D, VECT *M,
                  VECT *u, VECT *v)
{
    const VECT a = vectOf(A), b = vectOf(B), c = vectOf(C), d = vectOf(D);
    VECT w0;
    subtractVect(u, &b, &a);
    subtractVect(v, &d, &c);
    subtractVect(&w0, &a, &c);
    const double k1 = u->x * u->x + u->y * u->y + u->z * u->z;
    const double k2 = v->x * v->x + v->y * v->y + v->z * v->z;
    const double k3 = u->x * v->x + u->y * v->y + u->z * v->z;
    const double k4 = w0.x * u->x + w0.y * u->y + w0.z * u->z;
    const double k5 = w0.x * v->x + w0.y * v->y + w0.z * v->z;
    const double den = k3 * k3 - k1 * k2;  // -|u x v|^2
    if (!(std::fabs(den) > 1e-12 * k1 * k2)) return false;
    const double tp = (k2 * k4 - k3 * k5) / den;
    const double sq = (k3 * k4 - k1 * k5) / den;
    M->x = (a.x + c.x + u->x * tp + v->x * sq) / 2;
    M->y = (a.y + c.y + u->y * tp + v->y * sq) / 2;
    M->z = (a.z + c.z + u->z * tp + v->z * sq) / 2;
    return std::isfinite(M->x) && std::isfinite(M->y) && std::isfinite(M->z);
}

}  // namespace

// ---- Circle motion ----

int kxmctcpcirclemotion(double w, JMC_TIMES *tTraj)
{
    const double wr = w * kPi / 180;
    tTraj->tCrs = 2 * kPi / wr;
    tTraj->tNgt = 0;
    tTraj->tPs = 0;
    tcp_Param.Tindex = 0;
    tcp_Param.T[4] = tTraj->tCrs;
    Write_Log(LOG_INFO, "calc time %lf originT %lf %lf %lf", tcp_Param.T[4], tTraj->tCrs,
              tTraj->tNgt, tTraj->tPs);
    return 0;
}

int kxmctcpcirclemotionaccvel(double R, double w, int sign, unsigned long numPoint, TRSF startpoint,
                              TRSF *cpoint)
{
    TCP_Param &t = tcp_Param;
    if (numPoint < 2) Write_Log(LOG_INFO, "nump %ld time %lf", numPoint, t.T[4]);
    if (numPoint == 0) circleLastSign = 1;  // a signal already high is no edge
    *cpoint = startpoint;
    const double phi = numPoint * (w * kPi / 180) * 0.001;
    // Counter-clockwise about the base z axis, starting at the start point.
    const VECT d = {R * std::sin(phi), -R * std::cos(phi), 0};
    cpoint->p.x = startpoint.p.x + d.x;
    cpoint->p.y = startpoint.p.y + R + d.y;
    cpoint->p.z = startpoint.p.z;
    // Room for four edges; later ones are ignored.
    if (sign == 1 && circleLastSign == 0 && t.Tindex < 4) {
        t.T[t.Tindex] = numPoint * 0.001;
        t.Tindex += 1;
        Write_Log(LOG_INFO, "xyz0: %f,%f,%f\nxyzf: %f,%f,%f", startpoint.p.x, startpoint.p.y,
                  startpoint.p.z, d.x, d.y, d.z);
        Write_Log(LOG_INFO, "T0 %lf T1 %lf T2 %lf T3 %lf T4 %lf", t.T[0], t.T[1], t.T[2], t.T[3],
                  t.T[4]);
    }
    circleLastSign = sign;
    return 0;
}

// ---- Computations ----

int kxmccomtcpmotioncentral(double R, double *O)
{
    if (R < 0) return -1;
    const double *T = tcp_Param.T;
    Write_Log(LOG_INFO, "time1 time2 time3 time4 timeSum: %lf, %lf, %lf, %lf, %lf", T[0], T[1],
              T[2], T[3], T[4]);
    const double t1 = T[1] - T[0], t2 = T[2] - T[1], t3 = T[3] - T[2];
    const double t4 = T[4] - t1 - t2 - t3;
    const double tsum = t1 + t2 + t3 + t4;
    Write_Log(LOG_INFO,
              "Verify if the time period and planning time are equal\xef\xbc\x9a"
              "sum period time=%lf, planning time=%lf",
              tsum, T[4]);
    const double q2 = 2 * kPi * t2 / tsum, q3 = 2 * kPi * t3 / tsum, q4 = 2 * kPi * t4 / tsum;
    const double dx = R * std::cos((q3 + q4) / 2);
    const double dy = R * std::cos((q2 + q3) / 2);
    const double beta = tcp_Param.beta;
    Write_Log(LOG_INFO, "cal beta = %lf", beta);
    if (beta == 0) return -1;  // the beams' angle has not been measured
    const double o0 = dy / std::cos(beta - kPi / 2) + dx / std::tan(beta);
    if (!std::isfinite(o0) || !std::isfinite(dx)) return -1;
    O[0] = o0;
    O[1] = dx;
    return 0;
}

int kxmccomtcpmotionrpy(double R, double dz, double *O1, double *O2, double *RPY)
{
    if (R < 0) return -1;
    if (dz == 10000) {  // query
        RPY[0] = tcpRPY[0];
        RPY[1] = tcpRPY[1];
        RPY[2] = tcpRPY[2];
        Write_Log(LOG_INFO, "web=r=%lf, web=p=%lf, web=y=%lf", RPY[0], RPY[1], RPY[2]);
        return 0;
    }
    const double dx = O2[0] - O1[0];
    const double dy = O1[1] - O2[1];
    const double planar = std::sqrt(dx * dx + dy * dy);
    // Coinciding offsets: no tilt; equal x: the positive sense.
    const double side = dx == 0 ? 1.0 : -dx / std::fabs(dx);
    const double q1 = planar == 0 ? 0.0 : side * std::acos(dy / planar);
    const double q2 = std::acos(dz / std::sqrt(dx * dx + dy * dy + dz * dz));
    const double c1 = std::cos(q1), s1 = std::sin(q1), c2 = std::cos(q2), s2 = std::sin(q2);
    TRSF tr;
    tr.n = {c1 * c1 + s1 * s1 * c2, s1 * c1 * (1 - c2), -s1 * s2};
    tr.o = {s1 * c1 * (1 - c2), s1 * s1 + c1 * c1 * c2, c1 * s2};
    tr.a = {s1 * s2, -c1 * s2, c2};
    tr.p = {0, 0, 0};
    if (!std::isfinite(q1) || !std::isfinite(q2)) return -1;

    double tilt[3];
    trsfToRpy(&tilt[0], &tilt[1], &tilt[2], &tr);
    TRSF tr_i;
    invertTrsf(&tr_i, &tr);
    TRSF TF;
    zeroTrsf(&TF);
    rpyToTrsf(&TF, 0, 0, 180);  // a half turn about x
    TRSF seen;
    multTrsf(&seen, &TF, &tr_i);
    double rz, ry, rx;
    trsfToRpy(&rz, &ry, &rx, &seen);
    const double out[3] = {rx, ry, rz};
    if (!finite3(tilt) || !finite3(out)) return -1;

    std::memcpy(tcpRPY, tilt, sizeof(tcpRPY));
    Write_Log(LOG_INFO, "WEB=RX=%lf, WEB=RY=%lf, WEB=RZ=%lf", tcpRPY[0], tcpRPY[1], tcpRPY[2]);
    Write_Log(LOG_INFO,
              "tr_i=nx=%lf, tr_i=ny=%lf, tr_i=nz=%lf \ntr_i=ox=%lf, tr_i=oy=%lf, tr_i=0z=%lf "
              "\ntr_i=ax=%lf, tr_i=ay=%lf, tr_i=az=%lf \ntr_i=px=%lf, tr_i=py=%lf, tr_i=pz=%lf \n",
              tr_i.n.x, tr_i.n.y, tr_i.n.z, tr_i.o.x, tr_i.o.y, tr_i.o.z, tr_i.a.x, tr_i.a.y,
              tr_i.a.z, tr_i.p.x, tr_i.p.y, tr_i.p.z);
    std::memcpy(RPY, out, sizeof(out));
    Write_Log(LOG_INFO, "Rx=yaw=%lf, Ry=pitch=%lf, Rz=roll=%lf", RPY[0], RPY[1], RPY[2]);
    return 0;
}

int kxmccomtcpmotionxyz(int select, int ori, double *xyz1, double *xyz2, double *xyz3,
                        double *xyz4, double *tcp, VECT rpyRef)
{
    if (select < 0 || select > 4 || ori < 0 || ori > 2) return -1;
    TCP_Param &t = tcp_Param;
    VECT M, u, v;
    switch (select) {
    case 0: {  // the TCP from four recorded positions; rpyRef carries the crossing
        const double ref[3] = {rpyRef.x, rpyRef.y, rpyRef.z};
        for (int k = 0; k < 3; ++k) tcp[k] = ref[k] - (xyz1[k] + xyz2[k] + xyz3[k] + xyz4[k]) / 4;
        tcpXYZ[0] = tcp[0];
        tcpXYZ[1] = -tcp[1];
        tcpXYZ[2] = std::fabs(tcp[2]);
        return 0;
    }
    case 1:
        if (!beamCrossing(xyz1, xyz2, xyz3, xyz4, &M, &u, &v)) return -1;
        Write_Log(LOG_INFO,
                  "select=1 sensor pos\xef\xbc\x9ax=%lf\xef\xbc\x8cy=%lf\xef\xbc\x8cz=%lf"
                  "\xef\xbc\x8c\n",
                  M.x, M.y, M.z);
        tcp[0] = M.x;
        tcp[1] = M.y;
        tcp[2] = M.z - 52.0;
        return 0;
    case 2: {
        if (!beamCrossing(xyz1, xyz2, xyz3, xyz4, &M, &u, &v)) return -1;
        VECT nu, nv, z, zc, y, yc;
        unitVect(&nu, &u);
        unitVect(&nv, &v);
        const float d = dotVect(&nu, &nv);
        const double beta = std::acos(d);
        crossVect(&zc, &nu, &nv);
        unitVect(&z, &zc);
        crossVect(&yc, &zc, &nu);
        unitVect(&y, &yc);
        TRSF frame = {nu, y, z, {M.x, M.y, M.z - 52.0}};
        double rz, ry, rx;
        trsfToRpy(&rz, &ry, &rx, &frame);
        const double angles[3] = {rx, ry, rz};
        const double zs[3] = {z.x, z.y, z.z}, ys[3] = {y.x, y.y, y.z};
        if (!std::isfinite(beta) || !finite3(angles) || !finite3(zs) || !finite3(ys)) return -1;

        t.sensor_xyz[0] = frame.p.x;
        t.sensor_xyz[1] = frame.p.y;
        t.sensor_xyz[2] = frame.p.z;
        t.beta = beta;
        Write_Log(LOG_INFO, "verticality error(rad)\xef\xbc\x9a%lf\n", beta);
        Write_Log(LOG_INFO, "verticality error(deg)\xef\xbc\x9a%lf\n", beta * 57.29577951308232);
        Write_Log(LOG_INFO, "unit Z(has error)\xef\xbc\x9azx=%lf, zy=%lf, zz=%lf\n", z.x, z.y, z.z);
        Write_Log(LOG_INFO, "unit Y(modify)\xef\xbc\x9ayx=%lf, yy=%lf, yz=%lf\n", y.x, y.y, y.z);
        Write_Log(LOG_INFO,
                  "tr rpy\xef\xbc\x9anx=%lf, ny=%lf, nz=%lf, ox=%lf, oy=%lf, oz=%lf, ax=%lf, "
                  "ay=%lf, az=%lf\n",
                  nu.x, nu.y, nu.z, y.x, y.y, y.z, z.x, z.y, z.z);
        std::memcpy(tcp, angles, sizeof(angles));
        Write_Log(LOG_INFO,
                  "sensor rpy(deg)\xe4\xb8\xba\xef\xbc\x9aR=%lf\xef\xbc\x8cP=%lf\xef\xbc\x8cY=%lf"
                  "\xef\xbc\x8c\n",
                  tcp[0], tcp[1], tcp[2]);
        return 0;
    }
    case 3:
        std::memcpy(tcp, tcpXYZ, sizeof(tcpXYZ));
        Write_Log(LOG_INFO, "web=x=%lf, web=y=%lf, web=z=%lf", tcp[0], tcp[1], tcp[2]);
        return 0;
    default:
        return 0;  // select 4: nothing
    }
}

// ---- Flange recording at the detector's edges ----

int kxmcrecordendposstartstop(int status)
{
    if (status != 0 && status != 1) return -1;
    tcp_Param.status = status;
    if (status == 1) {
        tcp_Param.last_sign = 0;
        std::memset(tcp_Param.xyz, 0, sizeof(tcp_Param.xyz));
    }
    return 0;
}

int kxmcrecordendpos(int sign, double *endpos)
{
    TCP_Param &t = tcp_Param;
    if (sign == 1 && t.last_sign == 0) std::memcpy(t.xyz[0], endpos, sizeof(t.xyz[0]));
    if (sign == 0 && t.last_sign == 1) std::memcpy(t.xyz[1], endpos, sizeof(t.xyz[1]));
    t.last_sign = sign;
    return 0;
}

int kxmcgetendpos(int index, double *endpos)
{
    if (index != 0 && index != 1) return -1;
    std::memcpy(endpos, tcp_Param.xyz[index], sizeof(tcp_Param.xyz[index]));
    return 0;
}

void kxmcTcpCalibResetForTest(void)
{
    std::memset(&tcp_Param, 0, sizeof(tcp_Param));
    circleLastSign = 0;
    std::memset(tcpRPY, 0, sizeof(tcpRPY));
    std::memset(tcpXYZ, 0, sizeof(tcpXYZ));
}
