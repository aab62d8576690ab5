#ifndef CMDIFACE_TASKMODULES_JTCBTNBOX_H
#define CMDIFACE_TASKMODULES_JTCBTNBOX_H

// The button box on the tool-box connector: the mode button behind an
// optional press-sequence lock, the network reset by a long press or a
// second lock, the box's drag button and its error-reset button.

#include <stdint.h>

#include "cmdiface/taskmodules/jtccontroller.h"

typedef struct BTNBOXMODECHANGEPASSWORD {
    uint8_t enable;
    uint8_t passwordBtns[10];  // 1 a mode-button press, 0 a power-button press
    uint8_t passwordNum;
    uint8_t timeout;  // seconds for the whole entry
    uint8_t startPasswordFlag;
    int currentTime;
    uint8_t oldPowerBtnState;
    uint8_t oldModeBtnState;
    uint8_t nextPasswordIndex;
    uint8_t passwordErrFlag;
    uint16_t longPressCheckTime;
} BTNBOXMODECHANGEPASSWORD;

typedef ROBOT_END_DRAG_BTN_CONFIG BTNBOX_DRAG_CONFIG;

extern BTNBOXMODECHANGEPASSWORD btnBoxChangeMode, btnBoxIPReset;
extern BTNBOX_DRAG_CONFIG btnBoxDragConfig;

// Setters: 0, or -1 (nothing stored) for 0 or more than 10 steps or a step
// other than 0 and 1. Getters report enable, step count and time-out; the
// steps read back as zeros, since any client may call them.
int jtcSetBtnBoxRobotModeChangePassword(uint8_t enable, uint8_t num, const uint8_t *steps, uint8_t timeout);
int jtcGetBtnBoxRobotModeChangePassword(uint8_t *enable, uint8_t *num, uint8_t *steps, uint8_t *timeout);
int jtcSetBtnBoxResetIPPassword(uint8_t enable, uint8_t num, const uint8_t *steps, uint8_t timeout);
int jtcGetBtnBoxResetIPPassword(uint8_t *enable, uint8_t *num, uint8_t *steps, uint8_t *timeout);
int jtcSetBtnBoxDragConfig(uint8_t controlType, uint8_t triggerTimeout, uint8_t triggerTimes,
                           uint16_t dragStateTimeout);
int jtcGetBtnBoxDragConfig(uint8_t *controlType, uint8_t *triggerTimeout, uint8_t *triggerTimes,
                           uint16_t *dragStateTimeout);
int jtcSetBtnBoxVersion(float version);
int jtcGetBtnBoxVersion(float *version);

// robotMode: 0 automatic, 1 manual. 0.
int jtcBtnBoxRobotModeChangeDetect(uint8_t powerBtn, uint8_t modeBtn, uint8_t robotMode);
int jtcBtnBoxGragModeDetect(void);
int jtcBtnBoxResetIPDetect(void);
// 0, or the result of the call that failed.
int jtcBtnBoxCleanErrorDetect(void);
int jtcBtnBoxConfigInit(void);

#endif
