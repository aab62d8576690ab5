#ifndef MOTIONCTL_WELDING_JMCWELDBLOCK_H
#define MOTIONCTL_WELDING_JMCWELDBLOCK_H

// Arc welding: the arc switch with its job bits and arc-done handshake, the
// gas and wire-feed outputs, the arc-off supervision of the motion cycle and
// the reset of every welding function after an abort.

#include <stdint.h>

// Arc on (status 1) or off (0) with job arcNum 0..99 on the control box
// (ioType 0) or the extended IO (1); waits for arc done up to ms. 0 when the
// handshake came, a stop was requested or arc done is not assigned (alarm);
// -1 bad arguments or extended-IO number; -2 time-out; -3 auxiliary
// controller absent.
int jmcArcStartEnd(uint8_t ioType, uint8_t arcNum, uint8_t status, int ms, int curLine);
// Gas valve, forward and reverse wire feed to 0 or 1. 0, -1 bad arguments or
// extended-IO number, -2 auxiliary controller absent.
int jmcAirControl(uint8_t ioType, uint8_t airControl);
int jmcWireFeed(uint8_t ioType, uint8_t wireFeed);
int jmcWireFeedReverse(uint8_t ioType, uint8_t wireFeedReverse);

// Every motion cycle: ARCON drops with an error-stop output or a new stop
// request; a welder that is not ready requests a stop. pioOutput is the
// control-box DO word about to be sent. 0.
int arcOffProcess(uint16_t pioOutput);
// Ends every running welding function after an abort. 0.
int resetWeldControlPara(void);

// The arc wait's pause between two polls (10 ms); tests step the arm in it.
// nullptr restores the real sleep.
typedef void (*ArcWaitSleepFn)(int ms);
void jmcSetArcWaitSleep(ArcWaitSleepFn fn);

#endif
