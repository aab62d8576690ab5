#ifndef PLATFORM_CIFX_CIFXSIM_H
#define PLATFORM_CIFX_CIFXSIM_H

// Control of the simulated card behind cifx.h. A test plays the PLC: it sets
// the 256-byte image that the next IO reads return and reads the image the
// bridge wrote last, with the read and write counts. Time-outs never wait.
//
// With ROBOT_PLC_SIM_PORT set, cifXDriverInit also serves the PLC side on
// 127.0.0.1 at that port: each message from the PLC is one 256-byte image
// (what the next reads return); the answer is the last written 256-byte
// image followed by the card's write count (4 bytes, big-endian).

#include <stdint.h>

#define CIFXSIM_IMAGE 256

extern "C" {

// The PLC side of the image.
void cifxSimSetInput(const uint8_t *image);
// Images returned by the next reads, one per read, before the one of
// cifxSimSetInput (which they then replace). At most 16 are queued.
void cifxSimQueueInput(const uint8_t *image);
void cifxSimLastOutput(uint8_t *image);
uint64_t cifxSimReadCount(void);
uint64_t cifxSimWriteCount(void);
int cifxSimBusOn(void);

// ---- fault injection ----
void cifxSimSetCardPresent(int present);     // 0: the driver finds no card
void cifxSimSetChannelPresent(int present);  // 0: channel 0 cannot be opened
void cifxSimRefuseBusOn(int n);              // the next n bus-on requests fail
// The next k reads are torn: the last byte comes from the previous image.
void cifxSimTearReads(int k);
void cifxSimFailReads(int n);    // the next n reads fail and copy nothing
void cifxSimFailWrites(int n);   // the next n writes fail
// Host watchdog: after n reads without a good write the card leaves the bus
// and reads give zeros until the next bus-on (0: off).
void cifxSimSetWatchdog(int n);
}

#endif
