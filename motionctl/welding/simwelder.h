#ifndef MOTIONCTL_WELDING_SIMWELDER_H
#define MOTIONCTL_WELDING_SIMWELDER_H

// A simulated arc-welding power source, stepped with the arm each
// millisecond. It reads ARCON and the job bits (control-box DO functions 6 and
// 9 to 11 on the control-box output word, or the extended DO in the IO
// image) and answers arc done a set delay after ARCON rises and after it
// falls, and welder ready. Faults: the arc never comes, never goes, is lost
// while ARCON stays on, the welder is not ready. Touch sensing answers
// against a plate.

#include <stdint.h>

#include <vector>

#include "basetools/sharedword.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "platform/ecrt/ecrtsim.h"

struct SimWelder {
    int onDelay = 60;   // ms from ARCON rising to arc done
    int offDelay = 30;  // ms from ARCON falling to arc done falling
    bool neverOn = false, neverOff = false, notReady = false;
    int loseArcAfter = -1;  // ms of burning after which the arc is lost (-1 never)

    bool arcCmd = false;
    int since = 0;
    bool arcDone = false;
    std::vector<int> jobs;  // job latched at each arc start

    // One millisecond of the welder for this cycle's ARCON and job.
    void Cycle(bool arcOn, int job)
    {
        if (arcOn != arcCmd) {
            arcCmd = arcOn;
            since = 0;
            if (arcOn) jobs.push_back(job);
        } else {
            ++since;
        }
        if (arcCmd) {
            if (!neverOn && since >= onDelay) arcDone = true;
            if (loseArcAfter >= 0 && since >= onDelay + loseArcAfter) arcDone = false;
        } else if (!neverOff && since >= offDelay) {
            arcDone = false;
        }
    }

    // Control-box DO/DI 8..15 by their functions.
    static bool functionOn(uint16_t word, uint8_t function)
    {
        for (int i = 0; i < 8; ++i)
            if (SharedLoad(mcb.doConfig[i]) == function && ((word >> (8 + i)) & 1u)) return true;
        return false;
    }
    static uint16_t withFunction(uint16_t word, uint8_t function, bool on)
    {
        for (int i = 0; i < 8; ++i) {
            if (SharedLoad(mcb.diConfig[i]) != function) continue;
            const uint16_t mask = (uint16_t)(1u << (8 + i));
            word = on ? (uint16_t)(word | mask) : (uint16_t)(word & ~mask);
        }
        return word;
    }
    // The control-box words of the IO image.
    void ImageCycle()
    {
        const uint16_t out = howOutputBuf.pioOutput[0];
        const int job = (functionOn(out, 9) ? 1 : 0) | (functionOn(out, 10) ? 2 : 0) | (functionOn(out, 11) ? 4 : 0);
        Cycle(functionOn(out, 6), job);
        uint16_t in = withFunction(howInputBuf.pioInput[0], 1, arcDone);
        howInputBuf.pioInput[0] = withFunction(in, 2, !notReady);
    }

    // ---- the simulated cabinet board ----
    // Bit n of the board's output word.
    static bool boardDo(int n) { return (ecrtSimGetOutput(0, 0x5F01, 0) >> n) & 1; }
    // The job on the three outputs from job1 on.
    static int boardJob(int job1)
    {
        return (boardDo(job1) ? 1 : 0) | (boardDo(job1 + 1) ? 2 : 0) | (boardDo(job1 + 2) ? 4 : 0);
    }
    // One millisecond wired to the board: ARCON on output arcDo, the job
    // from job1, arc done on input doneDi (the board's inputs are active low).
    void BoardCycle(int arcDo, int job1, int doneDi)
    {
        Cycle(boardDo(arcDo), boardJob(job1));
        const int64_t in = ecrtSimGetInput(0, 0x5F00, 0);
        ecrtSimSetInput(0, 0x5F00, 0, arcDone ? (in & ~(1 << doneDi)) : (in | (1 << doneDi)));
    }

    // Touch sensing wired to the board: the touch input doneDi reads 1 while
    // the sensing output senseDo is on and the wire reaches the plate.
    static void BoardTouchCycle(int senseDo, int touchDi, bool atPlate)
    {
        const bool touch = boardDo(senseDo) && atPlate;
        const int64_t in = ecrtSimGetInput(0, 0x5F00, 0);
        ecrtSimSetInput(0, 0x5F00, 0, touch ? (in & ~(1 << touchDi)) : (in | (1 << touchDi)));
    }

    // ---- the extended IO image ----
    static bool extBit(const uint16_t *words, int no) { return no >= 0 && ((words[no / 16] >> (no % 16)) & 1u); }
    static void setExtBit(uint16_t *words, int no, bool on)
    {
        if (no < 0 || no > 127) return;
        const uint16_t mask = (uint16_t)(1u << (no % 16));
        words[no / 16] = on ? (uint16_t)(words[no / 16] | mask) : (uint16_t)(words[no / 16] & ~mask);
    }
    void ExtendedCycle()
    {
        const uint16_t out = (uint16_t)(howOutputBuf.pioOutput[0]);
        const int job = (functionOn(out, 9) ? 1 : 0) | (functionOn(out, 10) ? 2 : 0) | (functionOn(out, 11) ? 4 : 0);
        Cycle(extBit(howOutputBuf.extPioOutput, mcb.arcStartExtDoNum), job);
        setExtBit(howInputBuf.extPioInput, mcb.arcDoneExtDiNum, arcDone);
        setExtBit(howInputBuf.extPioInput, mcb.weldReadyExtDiNum, !notReady);
    }
};

#endif
