#ifndef MOTIONCTL_IOFAULT_JMCIOOPERATION_H
#define MOTIONCTL_IOFAULT_JMCIOOPERATION_H

// Digital and analog IO of the control box, the tool, the extended IO and the
// smart tool. The operations work on the IO buffers only; the IO cycle moves
// them to and from the hardware. bgFlag 1 addresses the copies of a
// background program. Results: 0 success; see each group for the refusals.

#include <stdint.h>

// -1 bad number or IO taken by a function; -2 bad argument.
int jmcDout(int bgFlag, int no, uint8_t value, int curLine, int blend);
int jmcDin(int bgFlag, int no, uint8_t *value, int curLine);
int jmcAout(int bgFlag, int no, float value, int curLine, int blend);
int jmcAin(int bgFlag, int no, uint16_t *value, int curLine);
int jmcAxleDout(int bgFlag, int no, uint8_t value, int curLine, int blend);
int jmcAxleDin(int bgFlag, int no, uint8_t *value, int curLine);
int jmcAxleAout(int bgFlag, int no, float value, int curLine, int blend);
int jmcAxleAin(int bgFlag, int no, uint16_t *value, int curLine);

// Extended IO: also -3 (outputs) or -2 (inputs) while the UDP driver of the
// auxiliary controller is not loaded.
int jmcExtDout(int no, uint8_t value, int curLine, int blend);
int jmcExtDin(int no, uint8_t *value, int curLine);
int jmcExtDinNoLine(int no, uint8_t *value);
int jmcGetExtDin(int no, uint8_t *value);
int jmcExtAout(int no, float value, int curLine, int blend);
int jmcExtAin(int no, uint16_t *value, int curLine);

// One poll of a wait: 0 met (or ended by a stop request); -1 keep waiting;
// -2 bad or taken input; -3 bad value; -4 timed out as an error; -5 timed out
// as an alarm. The extended waits: -5 driver not loaded, -6 alarm time-out.
// errorAlarm 0 error, 1 alarm, 2 no time-out.
int jmcWaitDI(int no, uint8_t value, int ms, uint8_t errorAlarm, int curLine);
int jmcWaitMultiDI(uint8_t flag, uint16_t no, uint16_t value, int ms, uint8_t errorAlarm, int curLine);
int jmcWaitAI(int no, int sign, uint16_t value, int ms, uint8_t errorAlarm, int curLine);
int jmcWaitAxleDI(int no, uint8_t value, int ms, uint8_t errorAlarm, int curLine);
int jmcWaitAxleAI(int no, int sign, uint16_t value, int ms, uint8_t errorAlarm, int curLine);
int jmcWaitExtDI(int no, uint8_t value, int ms, uint8_t errorAlarm, int curLine);
int jmcWaitExtAI(int no, int sign, uint16_t value, int ms, uint8_t errorAlarm, int curLine);
// Forgets every wait under way, as a start with fresh wait counters does: a
// wait that its caller stopped polling otherwise stays under way, and the
// next wait of its kind would take a stop since then for its own.
void jmcForgetWaits(void);
// After a wait poll of this thread that answered 0: true when the wait met
// its condition, false when a stop request ended it.
bool jmcLastWaitEndMet(void);

int jmcGetAxleExtIO(uint32_t *value);
int jmcSetAxleExtIO(uint32_t value);
int jmcGetAxleInputState(uint16_t *value);
int getCtlBoxInput(uint16_t *value);
int getAxleInput(uint16_t *value);

#endif
