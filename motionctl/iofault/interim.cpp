// Stand-in until the motion state queries are built.

#include "motionctl/iofault/jmcmotionstate.h"

#include "motionctl/motiondata/jmcmotionparamblock.h"

int jmcDragState(void) { return mpb.state == TGEN_DRAG ? 1 : 0; }

// Stand-ins until the IO images are built: no input is read, so both words
// report every input low.
int getCtlBoxInput(uint16_t *out) {
    *out = 0;
    return 0;
}

int getAxleInput(uint16_t *out) {
    *out = 0;
    return 0;
}

// howOutputBuf
HOW_OUTPUT_BUF howOutputBuf;

// jmcExtDout: extended outputs written at once; a blended one waits for the
// end of the motion.
int jmcExtDout(int no, uint8_t value, int curLine, int blend) {
    if (no < 0 || no > 127 || value > 1) {
        mcb.ioError = kxCtlIONOError;
        return -1;
    }
    uint16_t *word = blend == 1 ? &mpb.extPioOutput[no / 16] : &howOutputBuf.extPioOutput[no / 16];
    uint16_t bit = (uint16_t)(1u << (no % 16));
    *word = value ? (uint16_t)(*word | bit) : (uint16_t)(*word & ~bit);
    if (blend == 1) {
        mpb.setExtDOBlend = 1;
        mpb.setExtDOBlendNO = no / 16;
        mpb.curLineSave = curLine;
    } else {
        mpb.currentLine = curLine;
    }
    return 0;
}

// resetMotionFlyDOPara: no output is switched during motion.
int resetMotionFlyDOPara(void) { return 0; }

// resetMotionFlyAOPara: no output is switched during motion.
int resetMotionFlyAOPara(void) { return 0; }

// jmcResetDOSignal: no output is configured to drop on pause or stop.
int jmcResetDOSignal(void) { return 0; }

// jmcSetRobotMode
int jmcSetRobotMode(int mode) {
    mcb.mode = (unsigned int)mode;
    return 0;
}

// checkForExAxisCmdBackDiffOverError: no external-axis following check.
int checkForExAxisCmdBackDiffOverError(void) { return 0; }
