// One cycle of end-force drag: active with adaptive damping, stiffness, the
// cube walls and the constraint force (thirteen Jacobians, fourteen
// measures, two inverse kinematics); and a cycle without drag.

#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include "bench_arm.h"
#include "bench_support.h"
#include "forcectl/forcesensor/kxmcenddrag.h"
#include "forcectl/forcesensor/kxmcenddragcycle.h"
#include "forcectl/forcesensor/kxmcenddragwall.h"
#include "forcectl/forcesensor/kxmcforcesensorprocess.h"
#include "motionctl/kinematics/jmcadvancemath.h"

namespace {

// The estimator's state as a fresh process starts with it.
const double kEstimateAtStart[3] = {0.002, 500, 0};
const double kCovarianceAtStart[3][3] = {{0.01, 0, 0}, {0, 100, 0}, {0, 0, 10}};

// Every round starts the drag as the controller does after start-up: the
// drag filters initialised, the estimator and its noise as a fresh process
// has them, no singular or joint-zone hand-over pending, and one cycle
// without drag that takes the start pose and clears the last round's
// displacement and wrench history.
void setUp(void)
{
    BenchArmAtRest();
    for (int i = 0; i < 6; ++i) mpb.j6.v[i] = mpb.jC.v[i];
    unsigned long config = 0;
    newFwdKinematics(&mpb.tC, &config, mpb.jC.v);
    mpb.t6 = t06Last = mpb.tC;
    mpb.state = TGEN_IDLE;
    mcb.mode = 1;
    FORCE_CONTROL &fc = mcb.forceControl;
    fc.forceSensorAct = 1;
    fc.forceSensorRcs = 1;
    EndForceDrag &d = fc.endforcedrag;
    d.flag = 1;
    d.adaptive_sign = 1;
    d.interfere_drag_sign = 1;
    d.singularityConstraintsFlag = 0;
    for (int i = 0; i < 6; ++i) {
        d.M[i] = i < 3 ? 20 : 1;
        d.B[i] = i < 3 ? 800 : 8;
        // Springs back to the start pose within a second: without them the
        // hand's steady torque turned the wrist on to its joint limit
        // within a round, and the drag stopped there.
        d.K[i] = i < 3 ? 800 : 8;
    }
    d.F[0] = 1;
    d.F[3] = 0.1;
    d.Fmax = 100;
    d.Vmax = 180;
    // A keep-out cube within the walls' reach.
    INTERFERE_CUBE &cube = mcb.interfereCube;
    cube.setFlag_cube = 1;
    cube.mode_cube = 0;
    cube.min_cube = {mpb.tC.p.x + 60, mpb.tC.p.y - 200, mpb.tC.p.z - 200};
    cube.max_cube = {mpb.tC.p.x + 400, mpb.tC.p.y + 200, mpb.tC.p.z + 200};

    kxmcInitEndForceDragParam();
    memcpy(xn_pre, kEstimateAtStart, sizeof xn_pre);
    memcpy(p_pre, kCovarianceAtStart, sizeof p_pre);
    kxmcEndDragNoiseSeed(0);
    dragModelflag = 0;
    memset(weakB, 0, sizeof weakB);
    memset(jointInterFlag, 0, sizeof jointInterFlag);
    jointModeChangeFlag = 0;
    mcb.mode = 0;
    kxmcForceSensorDragProcess();
    mcb.mode = 1;
}

void BM_EndDragActiveCycle(benchmark::State &state)
{
    setUp();
    BenchTimeCycles(state, 4000, [&](unsigned long k) {
        // A hand pushing to and fro; the drag's stiffness holds the arm
        // near its start.
        const double t = 2 * M_PI * (double)k / 4000.0;
        mpb.forceRCS = FORCESENSOR_DATA{20 * sin(t), 10 * cos(t), 5 * sin(2 * t), 0.5 * sin(t), 0.3, 0.2 * cos(t)};
        mpb.tcpvel = 30;
        return kxmcForceSensorDragProcess();
    });
    // Still dragging: no cycle stopped on a speed or singularity check.
    state.counters["dragging"] = mcb.forceControl.endforcedrag.flag;
}
BENCHMARK(BM_EndDragActiveCycle);

void BM_EndDragIdleCycle(benchmark::State &state)
{
    setUp();
    mcb.mode = 0;
    BenchTimeCycles(state, 1, [&](unsigned long) { return kxmcForceSensorDragProcess(); });
}
BENCHMARK(BM_EndDragIdleCycle);

}  // namespace
