// Stand-in until seam tracking is built: there is no weld-track queue.

#include "motionctl/welding/jmcweldtrack.h"

int jmcWtqClear(void)
{
    return 0;
}
