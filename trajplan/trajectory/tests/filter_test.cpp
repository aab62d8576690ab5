// The one-channel low-pass filter and its three designs.

#include <gtest/gtest.h>

#include <cmath>

#include "trajplan/trajectory/kxmcfilter.h"

using kxtraj::SingleFilter;

TEST(LowPassFilter, ConstantInputPassesFromTheFirstSample)
{
    for (int set = 0; set < 3; ++set) {
        // Two filters get the same input, one per output mode, so that calls in one mode cannot
        // disturb the history used by the other.
        SingleFilter f, g;
        kxtraj::kxmcFiltInit(&f, set);
        kxtraj::kxmcFiltInit(&g, set);
        for (int i = 0; i < 20; ++i) {
            double y, dev;
            kxtraj::kxmcFiltProcessData(&f, 3.5, &y, 0);
            kxtraj::kxmcFiltProcessData(&g, 3.5, &dev, 1);
            EXPECT_NEAR(y, 3.5, 1e-12) << "set " << set << " sample " << i;
            EXPECT_NEAR(dev, 0.0, 1e-12);
        }
    }
}

TEST(LowPassFilter, StepResponseOfEachDesign)
{
    struct Case {
        int set;
        int sampleAt90;  // first sample (counted from 1) at 90 % of the step
        double overshoot;
    };
    const Case cases[] = {{0, 2, 0.08}, {1, 226, 0.11}, {2, 28, 0.04}};
    for (const Case &c : cases) {
        SingleFilter f;
        kxtraj::kxmcFiltInit(&f, c.set);
        double y;
        // The first sample passes straight through, as if the input had always been constant.
        // Without this zero, the first 1.0 would come out as 1.0 and there would be no step to
        // measure.
        kxtraj::kxmcFiltProcessData(&f, 0.0, &y, 0);  // constant start
        int reached = 0;
        double peak = 0;
        for (int i = 1; i <= 2000; ++i) {
            kxtraj::kxmcFiltProcessData(&f, 1.0, &y, 0);
            // Only the first crossing is kept, since overshoot and ringing may cross 0.9 again. A
            // result of 0 means the level was not reached.
            if (!reached && y >= 0.9) reached = i;
            peak = std::fmax(peak, y);
        }
        EXPECT_EQ(reached, c.sampleAt90) << "set " << c.set;
        EXPECT_NEAR(peak - 1.0, c.overshoot, 0.01) << "set " << c.set;
        EXPECT_NEAR(y, 1.0, 1e-6);
    }
}

TEST(LowPassFilter, HistoriesShiftOnceFullAndUnknownSetPassesNothing)
{
    SingleFilter f;
    kxtraj::kxmcFiltInit(&f, 0);
    double y;
    // Ten samples, 0 to 9, overfill set 0's history: index stops at 6 and the oldest drop out,
    // leaving 4 to 9 with the newest last.
    for (int i = 0; i < 10; ++i) kxtraj::kxmcFiltProcessData(&f, i, &y, 0);
    EXPECT_EQ(f.index, 6);
    EXPECT_DOUBLE_EQ(f.pos[5], 9.0);
    EXPECT_DOUBLE_EQ(f.pos[0], 4.0);

    // Initialising the used filter again must forget the old samples: 2.0 counts as a first
    // sample, and with N at 0 the following 5.0 does not move the output.
    kxtraj::kxmcFiltInit(&f, 7);
    EXPECT_EQ(f.N, 0);
    kxtraj::kxmcFiltProcessData(&f, 2.0, &y, 0);
    kxtraj::kxmcFiltProcessData(&f, 5.0, &y, 0);
    EXPECT_DOUBLE_EQ(y, 2.0);
    kxtraj::kxmcFiltProcessData(&f, 5.0, &y, 1);
    EXPECT_DOUBLE_EQ(y, 0.0);
}
