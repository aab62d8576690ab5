#ifndef FORCECTL_FORCESENSOR_TESTS_ENDDRAG_FIXTURE_H
#define FORCECTL_FORCESENSOR_TESTS_ENDDRAG_FIXTURE_H

// A controller ready for end-force drag, stepped one drag cycle at a time
// without the bus: manual mode, planner idle, sensor on, drag on in the
// base frame with plain damping, the arm at rest clear of singular poses,
// and the wrench set directly in mpb.forceRCS. Log lines are readable.

#include <string.h>

#include "forcectl/forcesensor/kxmcenddrag.h"
#include "forcectl/forcesensor/kxmcenddragcycle.h"
#include "forcectl/forcesensor/kxmcenddragwall.h"
#include "forcectl/forcesensor/kxmcforcesensorprocess.h"
#include "logged_root.h"
#include "motionctl/kinematics/tests/kinematics_fixture.h"

class EndDragCycleTest : public LoggedRootTest {
protected:
    void SetUp() override
    {
        LoggedRootTest::SetUp();
        Reset();
    }

    // Everything back to the ready state (the log is kept).
    void Reset()
    {
        memset(&mcb, 0, sizeof mcb);
        jmcmcbinit(&mcb);
        memset(&mpb, 0, sizeof mpb);
        kintest::setArmAtRest();
        mpb.tC = kintest::flangeOf(kintest::kStart);
        mpb.t6 = mpb.tC;
        mpb.state = TGEN_IDLE;
        mcb.mode = 1;
        FORCE_CONTROL &fc = mcb.forceControl;
        fc.forceSensorAct = 1;
        fc.forceSensorRcs = 1;
        EndForceDrag &d = fc.endforcedrag;
        memset(&d, 0, sizeof d);
        d.flag = 1;
        d.singularityConstraintsFlag = 1;
        for (int i = 0; i < 6; ++i) {
            d.M[i] = i < 3 ? 5 : 0.1;
            d.B[i] = i < 3 ? 200 : 2;
        }
        d.F[0] = 2;
        d.F[3] = 0.2;
        d.Fmax = 100;
        d.Vmax = 180;
        memset(jointInterFlag, 0, sizeof jointInterFlag);
        jointModeChangeFlag = 0;
        dragModelflag = 0;
        memset(weakB, 0, sizeof weakB);
        t06Last = mpb.tC;
        Wrench(0, 0, 0);
        IdleCycle();
    }

    // A cycle without drag: the state reset, the start pose taken.
    void IdleCycle()
    {
        const unsigned int mode = mcb.mode;
        mcb.mode = 0;
        kxmcForceSensorDragProcess();
        mcb.mode = mode;
    }

    void Wrench(double fx, double fy, double fz, double mx = 0, double my = 0, double mz = 0)
    {
        mpb.forceRCS = FORCESENSOR_DATA{fx, fy, fz, mx, my, mz};
    }

    // n drag cycles; the log writer runs after each, as its thread would.
    void Cycles(int n)
    {
        for (int i = 0; i < n; ++i) {
            kxmcForceSensorDragProcess();
            LogWriterCycle();
        }
    }

    // Puts the commanded (and actual) arm at joints j.
    void ArmAt(const double *j)
    {
        for (int i = 0; i < 6; ++i) mpb.jC.v[i] = mpb.j6.v[i] = j[i];
        mpb.tC = mpb.t6 = kintest::flangeOf(j);
        t06Last = mpb.tC;
        IdleCycle();
    }

    bool AtStart()
    {
        for (int i = 0; i < 6; ++i)
            if (mpb.jC.v[i] != kintest::kStart[i]) return false;
        return true;
    }

    size_t Count(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

#endif
