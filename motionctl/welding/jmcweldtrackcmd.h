#ifndef MOTIONCTL_WELDING_JMCWELDTRACKCMD_H
#define MOTIONCTL_WELDING_JMCWELDTRACKCMD_H

// Laser seam tracking commands of the command threads: the sensor laser, the
// seam search with its search move, seam tracking and the recording modes,
// the posture adjustment switch, single seam points, the recorded first and
// last points and the sensor-to-robot conversions. They write the control
// and parameter blocks; the motion thread acts on them in its next cycle.

#include <stdint.h>

#include "jubomath.h"
#include "motioncontroller_types.h"
#include "welding_types.h"

// Laser on (1) or off (0) for job weldId. 0, or -1 (IO value error) for a
// status above 1.
int jmcWeldTrackingLaserOnOff(uint8_t weldId, unsigned char status, int curLine);
// Starts (1, with the search move) or ends (0) a seam search. 0; -1 refused
// (status, sensor number, direction 6 towards the current position); -2 the
// search move was refused.
int jmcWeldTrackingSearchStartEnd(unsigned char status, SEARCH_PARA search_para, int posSensorNum, int curLine);
// 0 running or not started, 1 seam found, 2 ended without a seam.
unsigned char jmcWeldTrackingSearchStatus(void);
// True while a seam search is switched on (started and not yet ended).
bool jmcWeldTrackingSearchStarted(void);
// Seam tracking on (1) with mounting posSensorNum or off (0). 0; -1 refused;
// -2 a positioner's frame with a work piece active (line not stamped).
int jmcWeldTrackingTrackOnOff(unsigned char status, int posSensorNum, int curLine);
// Record mode 1 on (1) or off (0). 0, or -1.
int jmcWeldTrackingRecordOnOff(unsigned char status, int curLine);
// Record mode 0..4 with the external-axis delay and the replay speed. 0, or -1.
int jmcLaserSensorRecordOnOff(unsigned char status, POS_SENSOR_DELAYPARA delayPara, double speed, int curLine);
// Posture adjustment on (1) or off (0) with its postures, change time
// (cycles, positive) and distances. 0, or -1.
int jmcPostureAdjustOnOff(unsigned char status, VECT posture1, VECT posture2, VECT posture3, int time,
                          POSTURE_ADJUST_DISTANCE paDistance, int curLine);

// One reading now as a robot point (blocks at least 600 ms). 0; -1 no seam;
// -2 no joint solution.
int jmcWeldTrackingRecordPoint(ROBPOS *weldPoint, EXAXIS_POS *exAxis_Pos);
// Takes the first (keeps the last) queued seam point as a robot point. 0;
// -1 queue empty; -2 no joint solution.
int jmcWeldTrackingRecordStartPos(ROBPOS *pointResult, EXAXIS_POS *exAxis_Pos, int curLine);
int jmcWeldTrackingRecordEndPos(ROBPOS *pointResult, EXAXIS_POS *exAxis_Pos, int curLine);
// A point in the coordinates of mounting posSensorNum as a robot point. 0;
// -1 sensor number outside 0..255; -2 no joint solution.
int jmcPosSensorToBase(int posSensorNum, POS_SENSOR_DATA posSensorData, ROBPOS *pointResult,
                       EXAXIS_POS *exAxis_Pos, int curLine);
// Start point of the weld from the last search result with offset mode 0..3
// and six offsets. 0.
int jmcStartPointInBase(ROBPOS *startPoint, uint8_t offsetMode, double *searchOffset);
// Zero offset of the external axis for a sensor fixed in the cell, else 0. 0.
int jmcStartPointExAxisOffset(double *exAxisOffset);
// Flange pose of the measured joints. 0.
int jmcGetEndInBase(TRSF *endInBase);

// The seam-point recording's own wait; nullptr restores the real sleep.
typedef void (*SeamPointSleepFn)(int ms);
void jmcSetSeamPointSleep(SeamPointSleepFn fn);

#endif
