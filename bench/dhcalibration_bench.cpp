// Wall time of one DH identification (1200 iterations over 20 tracker points)
// and of one all-parameter calibration (25 points), which block a command
// interpreter thread; and the stack depth each reaches, against the stack a
// thread of the controller gets by default.

#include <benchmark/benchmark.h>
#include <math.h>
#include <pthread.h>
#include <string.h>

#include <random>
#include <vector>

#include "trajplan/kinematicmodel/kxmcdhcalibrationblock.h"
#include "trajplan/kinematicmodel/kxmckinematicblock.h"

namespace {

const double kRad = M_PI / 180.0;

void randomJoints(std::mt19937 &rng, double *q)
{
    std::uniform_real_distribution<double> u(-1, 1);
    const double range[6] = {170, 120, 140, 170, 120, 170};
    for (int j = 0; j < 6; ++j) q[j] = range[j] * u(rng);
}

// 20 points of type 102 with changed links, a base frame and a tool.
void dhPoints(CARLIBRATIONPARAM *points)
{
    DHSPARAM truth;
    kxmcselectrobotmodel(&truth, 102);
    truth.a[1] += 0.0003;
    truth.a[2] -= 0.0004;
    truth.d[3] += 0.0002;
    truth.d[4] -= 0.0005;
    for (int j = 1; j < 5; ++j) truth.theta[j] += 0.0004 * j * kRad * 100;
    const double base[6] = {0.3, -0.2, 0.1, 0.3 * kRad, -0.2 * kRad, 0.5 * kRad};
    memcpy(truth.base, base, sizeof base);
    truth.toolpos = {0.002, -0.003, 0.105};
    std::mt19937 rng(21);
    for (int i = 0; i < DH_CALIB_POINTS; ++i) {
        randomJoints(rng, points[i].jnt.q);
        for (int j = 0; j < 6; ++j) truth.q[j] = points[i].jnt.q[j] * kRad + truth.theta[j];
        VECT p;
        kxmcbasetoolfkine(truth, &p);
        points[i].POS.pos[0] = p.x * 1000;
        points[i].POS.pos[1] = p.y * 1000;
        points[i].POS.pos[2] = p.z * 1000;
        points[i].toolpos[0] = 0;
        points[i].toolpos[1] = 0;
        points[i].toolpos[2] = 100;
    }
}

const double kTool[6] = {10, -5, 120, 0, 0, 0};
const double kSensor[6] = {1500, -300, 200, 10, -5, 30};

// Frame of position and angles rx, ry, rz (degrees), last angle first.
void sixToFrame(const double *v, TRSF *t)
{
    unitTrsf(t);
    rpyToTrsf(t, v[5], v[4], v[3]);
    t->p = {v[0], v[1], v[2]};
}

// 25 points of type 102 with a few changed links, seen from a turned sensor.
void allParamPoints(ALLPARAMCALIBPOINTDATA *points)
{
    DIFFKINESDHPARAM arm;
    kxmcRobotImpDHmodel(102, &arm);
    arm.theta[1] += 0.05 * kRad;
    arm.a[1] += 0.0004;
    arm.alpha[2] += 0.03 * kRad;
    arm.beta[1] += 0.02 * kRad;
    arm.d[3] += 0.0003;
    std::mt19937 rng(17);
    TRSF sensor, tool;
    sixToFrame(kSensor, &sensor);
    sixToFrame(kTool, &tool);
    for (int k = 0; k < ALLPARAM_POINTS; ++k) {
        randomJoints(rng, points[k].jnt.q);
        TRSF chain;
        unitTrsf(&chain);
        for (int i = 0; i < 6; ++i) {
            DIFFSDHVALUE row = {arm.d[i] * 1000, arm.a[i] * 1000, arm.alpha[i],
                                points[k].jnt.q[i] * kRad + arm.theta[i], arm.beta[i]};
            TRSF link;
            DiffTransMatSDHTR(row, &link);
            multTrsf(&chain, &chain, &link);
        }
        TRSF seen;
        multTrsf(&seen, &chain, &tool);
        multTrsf(&seen, &sensor, &seen);
        points[k].POS.pos[0] = seen.p.x;
        points[k].POS.pos[1] = seen.p.y;
        points[k].POS.pos[2] = seen.p.z;
    }
}

// The same points with 1 mm of noise: the run goes to its iteration limit.
void noisyAllParamPoints(ALLPARAMCALIBPOINTDATA *points)
{
    allParamPoints(points);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int k = 0; k < ALLPARAM_POINTS; ++k) {
        for (double &c : points[k].POS.pos) c += u(rng);
    }
}

double g_lastRms;

void runDh(CARLIBRATIONPARAM *fresh)
{
    CARLIBRATIONPARAM points[DH_CALIB_POINTS];
    memcpy(points, fresh, sizeof points);
    double error[DH_CALIB_POINTS], rms;
    DHCPARAM fdh;
    kxmcglobalcomputerdh(points, 0, 1, error, &rms, &fdh, 102);
    g_lastRms = rms;
}

void runAllParam(ALLPARAMCALIBPOINTDATA *fresh)
{
    ALLPARAMCALIBPOINTDATA points[ALLPARAM_POINTS];
    memcpy(points, fresh, sizeof points);
    double tool[6], sensor[6];
    memcpy(tool, kTool, sizeof tool);
    memcpy(sensor, kSensor, sizeof sensor);
    ALLDHCPARAMERR result;
    memset(&result, 0, sizeof result);
    kxmcAllParamCalibration(102, 2, tool, sensor, points, &result);
    g_lastRms = result.errRMS;
}

// Deepest stack use (bytes) of body(arg) on a painted 1 MiB thread stack.
template <typename T>
size_t stackDepth(void (*body)(T *), T *arg)
{
    const size_t size = 1 << 20;
    std::vector<unsigned char> stack(size, 0xa5);
    struct Job {
        void (*body)(T *);
        T *arg;
    } job{body, arg};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack.data(), size);
    pthread_t thread;
    auto entry = [](void *p) -> void * {
        Job *j = static_cast<Job *>(p);
        j->body(j->arg);
        return nullptr;
    };
    if (pthread_create(&thread, &attr, entry, &job) != 0) return 0;
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    size_t untouched = 0;
    while (untouched < size && stack[untouched] == 0xa5) ++untouched;
    return size - untouched;
}

// Stack of a thread started with default attributes, as the interpreter
// threads are.
double defaultStackKiB()
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return static_cast<double>(size) / 1024.0;
}

// Times run on points from fill and reports its stack depth.
template <typename T, int N>
void timeCalibration(benchmark::State &state, void (*fill)(T *), void (*run)(T *))
{
    T points[N];
    fill(points);
    for (auto _ : state) {
        run(points);
    }
    state.counters["stack_KiB"] = static_cast<double>(stackDepth(run, points)) / 1024.0;
    state.counters["thread_stack_KiB"] = defaultStackKiB();
    state.counters["rms_mm"] = g_lastRms;
}

void BM_DhIdentification(benchmark::State &state)
{
    timeCalibration<CARLIBRATIONPARAM, DH_CALIB_POINTS>(state, dhPoints, runDh);
}
BENCHMARK(BM_DhIdentification)->Unit(benchmark::kMillisecond);

void BM_AllParamCalibration(benchmark::State &state)
{
    timeCalibration<ALLPARAMCALIBPOINTDATA, ALLPARAM_POINTS>(state, allParamPoints, runAllParam);
}
BENCHMARK(BM_AllParamCalibration)->Unit(benchmark::kMillisecond);

void BM_AllParamCalibrationToTheLimit(benchmark::State &state)
{
    timeCalibration<ALLPARAMCALIBPOINTDATA, ALLPARAM_POINTS>(state, noisyAllParamPoints, runAllParam);
}
BENCHMARK(BM_AllParamCalibrationToTheLimit)->Unit(benchmark::kMillisecond);

}  // namespace
