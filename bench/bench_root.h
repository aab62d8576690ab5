#ifndef BENCH_BENCH_ROOT_H
#define BENCH_BENCH_ROOT_H

// Every benchmark program runs on a temporary root directory, as the tests
// do: it is made before main (with the log folder, so that log lines go to
// files there), set as ROBOT_ROOT and removed at exit.

// The temporary root of this program.
const char *BenchRootDir(void);

#endif
