#ifndef PLATFORM_PLCPORT_PLCPORT_H
#define PLATFORM_PLCPORT_PLCPORT_H

// The PLC side of the simulated fieldbus cards: with ROBOT_PLC_SIM_PORT set,
// a thread serves 127.0.0.1 at that port. Each message from the PLC is one
// 256-byte image; the card's exchange takes it and gives the last written
// 256-byte image and its write count, sent back as the image followed by the
// count (4 bytes, big-endian).

#include <pthread.h>
#include <stdint.h>

#define PLCPORT_IMAGE 256

// The card's side of one exchange; called in the server's thread.
typedef void (*PlcPortExchange)(const uint8_t *in, uint8_t *out, uint64_t *writeCount);

struct PlcPort {
    PlcPortExchange exchange;
    int listenFd;
    int stop;
    int running;
    pthread_t server;
};

// Starts serving when the variable names a port and no server runs yet.
void PlcPortStart(struct PlcPort *port, PlcPortExchange exchange, const char *who);
void PlcPortStop(struct PlcPort *port);

#endif
