#ifndef BASETOOLS_CYCLEHOLD_H
#define BASETOOLS_CYCLEHOLD_H

// A hold of a cyclic thread that a test asks for through the simulated
// devices: the thread takes it at the start of its next cycle and runs no
// cycle for the time asked.

#include <errno.h>
#include <time.h>

#include <atomic>

struct CycleHold {
    std::atomic<int> ms{0};
    std::atomic<unsigned> begun{0};
    std::atomic<bool> holding{false};

    // In the cyclic thread, before its cycle.
    void TakeWhenAsked()
    {
        const int asked = ms.exchange(0);
        if (asked <= 0) return;
        holding = true;
        begun++;
        struct timespec pause = {asked / 1000, (long)(asked % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
        holding = false;
    }

    // 0 once the hold began; -1 when it did not begin within two seconds of
    // the thread's own lateness (a loaded machine can leave a cycle waiting
    // that long). The rest of a hold still running is not counted: the
    // thread takes the new hold once that one ends.
    int Ask(int holdMs)
    {
        const unsigned before = begun.load();
        ms = holdMs;
        for (int waited = 0; waited < 2000;) {
            if (begun.load() != before) return 0;
            const bool held = holding.load();
            struct timespec pause = {0, 1000000L};
            nanosleep(&pause, nullptr);
            if (!held) ++waited;
        }
        // Not begun yet: taken back, unless the thread took it just now.
        return ms.exchange(0) == 0 ? 0 : -1;
    }
};

#endif
