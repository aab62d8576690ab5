// The simulated CNC as a program: focassim [port]; runs until killed.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "focassim.h"

int main(int argc, char **argv)
{
    uint16_t port = argc > 1 ? (uint16_t)atoi(argv[1]) : 8193;
    FocasSim sim(port);
    if (sim.port() == 0) {
        fprintf(stderr, "focassim: cannot listen on port %u\n", port);
        return 1;
    }
    printf("focassim listening on 127.0.0.1:%u\n", sim.port());
    fflush(stdout);
    for (;;) pause();
}
