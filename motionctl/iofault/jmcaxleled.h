#ifndef MOTIONCTL_IOFAULT_JMCAXLELED_H
#define MOTIONCTL_IOFAULT_JMCAXLELED_H

// The three-colour LED at the end of the arm: steady mode colours and the
// short flash patterns played by the motion cycle, 250 ms per step.

#include <stdint.h>

// Mode colour codes of auto, manual and drag mode: 1 blue, 2 green, 3 white.
// -1 at the first code outside 1..3 (earlier codes stay stored, nothing is
// saved); else stores and saves all three, 0.
int jmcSetModeAxleLEDColour(uint8_t *codes);

int jmcAutoModeAxleLEDColour(void);
int jmcManualModeAxleLEDColour(void);
int jmcDragModeAxleLEDColour(void);
int jmcRemoteModeAxleLEDColour(void);
int jmcErrorAxleLEDColour(void);

// Pattern requests; a request while the pattern plays is ignored.
int jmcPowerOnAxleLEDColour(void);
int jmcCtlIPResetAxleLEDColour(void);
int jmcPointRecordAxleLEDColour(void);
int jmcNoTeachAxleLEDColour(void);
int jmcStartAxleLEDColour(void);
int jmcStopAxleLEDColour(void);
int jmcDisableAxleLEDColour(void);

// Motion cycle: the flash patterns and the encoder-zeroing blink.
int axleLedColourProcess(void);
int zeroDoneAxleLEDColour(void);

// The three LED bits of the tool DO word, each 0 or 1.
int setAxleLEDColour(uint8_t blue, uint8_t green, uint8_t red);
int getAxleLEDColour(uint8_t *blue, uint8_t *green, uint8_t *red);

#endif
