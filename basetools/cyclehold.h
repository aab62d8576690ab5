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

    // In the cyclic thread, before its cycle.
    void TakeWhenAsked()
    {
        const int asked = ms.exchange(0);
        if (asked <= 0) return;
        begun++;
        struct timespec pause = {asked / 1000, (long)(asked % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }

    // 0 once the hold began; -1 when it did not begin within two seconds (a
    // loaded machine can leave a cycle waiting that long).
    int Ask(int holdMs)
    {
        const unsigned before = begun.load();
        ms = holdMs;
        for (int waited = 0; waited < 2000; ++waited) {
            if (begun.load() != before) return 0;
            struct timespec pause = {0, 1000000L};
            nanosleep(&pause, nullptr);
        }
        // Not begun yet: taken back, unless the thread took it just now.
        return ms.exchange(0) == 0 ? 0 : -1;
    }
};

#endif
