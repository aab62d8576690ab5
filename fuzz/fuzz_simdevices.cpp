// A line on the control socket of the simulated devices: parsed and carried
// out without a running bus, the cabinet board's hook then run once. The
// answer is one line that starts with OK or ERR, a line parses the same way
// twice, and what parses lies within the ranges the devices accept.

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "robotctl/tm_simdevices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool attached = [] {
        SimDevAttachHooks();
        return true;
    }();
    (void)attached;
    // The socket hands over the bytes up to a line end; a NUL ends the text.
    const std::string line((const char *)data, size);

    SimDevCommand a, b;
    char why[128];
    const int ra = SimDevParse(line.c_str(), &a, why, sizeof why);
    const int rb = SimDevParse(line.c_str(), &b, why, sizeof why);
    FUZZ_CHECK(ra == rb);
    // A hold of the task cycle or of the motion thread waits for a cycle to
    // begin it, and none runs here: such a line is only parsed.
    if (ra == 0 && a.verb == SIMDEV_HOLD) {
        FUZZ_CHECK(a.onMs >= 1 && a.onMs <= 60000);
        return 0;
    }
    if (ra == 0 && a.verb == SIMDEV_MOTION_HOLD) {
        FUZZ_CHECK(a.onMs >= 1 && a.onMs <= 80);
        return 0;
    }

    char answer[1024];
    SimDevHandleLine(line.c_str(), answer, sizeof answer);
    FUZZ_CHECK(strncmp(answer, "OK", 2) == 0 || strncmp(answer, "ERR ", 4) == 0);
    FUZZ_CHECK(strchr(answer, '\n') == nullptr);
    FUZZ_CHECK((ra == 0) == (strncmp(answer, "OK", 2) == 0));
    if (ra == 0) {
        FUZZ_CHECK(memcmp(&a, &b, sizeof a) == 0);
        switch (a.verb) {
        case SIMDEV_DI:
            FUZZ_CHECK(a.di >= 0 && a.di <= 15 && (a.on == 0 || a.on == 1));
            break;
        case SIMDEV_WELDER:
            FUZZ_CHECK(a.arcDo >= 0 && a.arcDo <= 15 && a.job1 >= 0 && a.job1 + 2 <= 15 && a.doneDi >= 0 &&
                       a.doneDi <= 15 && a.onMs >= 0 && a.offMs >= 0);
            FUZZ_CHECK(a.arcDo < a.job1 || a.arcDo > a.job1 + 2);
            break;
        case SIMDEV_FORCE: {
            const double n = sqrt(a.normal[0] * a.normal[0] + a.normal[1] * a.normal[1] + a.normal[2] * a.normal[2]);
            FUZZ_CHECK(fabs(n - 1) < 1e-9 && a.depth >= 0 && a.stiffness > 0);
            break;
        }
        default:
            break;
        }
    }
    // The hook takes what the line handed over without waiting.
    SimDevCabinetCycle();
    return 0;
}
