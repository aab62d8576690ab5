// Tool LED colour: steady colours set by the callers, flash patterns and the
// encoder-zeroing blink played in the output phase of the motion cycle.

#include "motionctl/iofault/jmcaxleled.h"

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const char *const userConfig = "/usr/local/etc/controller/user.config";

// Tool DO 4 blue, 3 green, 2 red.
const uint16_t blueBit = 1u << 4;
const uint16_t greenBit = 1u << 3;
const uint16_t redBit = 1u << 2;

struct Colour {
    uint8_t blue, green, red;
};

const Colour dark = {0, 0, 0};
const Colour blue = {1, 0, 0};
const Colour green = {0, 1, 0};
const Colour white = {1, 1, 1};

void show(const Colour &c) { setAxleLEDColour(c.blue, c.green, c.red); }

Colour current(void)
{
    Colour c;
    getAxleLEDColour(&c.blue, &c.green, &c.red);
    return c;
}

bool isDark(const Colour &c) { return c.blue == 0 && c.green == 0 && c.red == 0; }

// Restoring a dark LED would hide the mode: show the mode's default instead.
Colour orModeDefault(const Colour &c)
{
    if (!isDark(c)) return c;
    if (SharedLoad(mcb.mode) == 0) return blue;
    if (SharedLoad(mcb.mode) == 1) return green;
    return white;
}

// The power-on and IP-reset patterns always end green.
const Colour fixedRestore = green;

struct Pattern {
    uint8_t AXLELED_COLOUR::*flag;
    int AXLELED_COLOUR::*count;
    Colour flash;
    int lastStep;  // the pattern ends when the counter passes it
    bool restoresFixed;
    Colour saved;
};

Pattern patterns[] = {
    {&AXLELED_COLOUR::powerOnFlag, &AXLELED_COLOUR::powerOnCount, {0, 1, 0}, 999, true, {}},
    {&AXLELED_COLOUR::ctlIPResetFlag, &AXLELED_COLOUR::ctlIPResetCount, {0, 1, 0}, 2499, true, {}},
    {&AXLELED_COLOUR::pointRecordFlag, &AXLELED_COLOUR::pointRecordCount, {1, 0, 1}, 999, false, {}},
    {&AXLELED_COLOUR::noTeachFlag, &AXLELED_COLOUR::noTeachCount, {1, 1, 0}, 999, false, {}},
    {&AXLELED_COLOUR::startFlag, &AXLELED_COLOUR::startCount, {1, 0, 0}, 999, false, {}},
    {&AXLELED_COLOUR::stopFlag, &AXLELED_COLOUR::stopCount, {0, 0, 1}, 999, false, {}},
    {&AXLELED_COLOUR::disableFlag, &AXLELED_COLOUR::disableCount, {0, 1, 1}, 999, false, {}},
};

enum { powerOn, ipReset, pointRecord, noTeach, start, stop, disable };

int request(int which)
{
    AXLELED_COLOUR &led = mcb.axleLedColour;
    Pattern &p = patterns[which];
    // The motion cycle owns the count while the flag is set: the count is
    // reset before the flag hands the pattern over.
    if (SharedLoad(led.*p.flag) == 0) {
        led.*p.count = 0;
        SharedStore(led.*p.flag, 1);
    }
    return 0;
}

// On in the even 250 ms steps, dark in the odd ones.
bool litAt(int count) { return (count / 250) % 2 == 0; }

void play(Pattern &p)
{
    AXLELED_COLOUR &led = mcb.axleLedColour;
    int &count = led.*p.count;
    if (count == 0 && !p.restoresFixed) p.saved = current();
    if (count > p.lastStep) {
        show(p.restoresFixed ? fixedRestore : orModeDefault(p.saved));
        count = 0;
        SharedStore(led.*p.flag, 0);
        return;
    }
    show(litAt(count) ? p.flash : dark);
    count++;
}

struct ZeroBlink {
    Colour saved;
    int count;
    bool done;
    bool restored;
};

ZeroBlink allJointsBlink;
ZeroBlink jointBlink[6];

void playZeroBlink(ZeroBlink &b, int zeroFlag)
{
    if (zeroFlag == 0) {
        b.saved = current();
        b.count = 0;
        b.done = false;
        b.restored = false;
        return;
    }
    if (zeroFlag != 1) return;
    if (!b.done) {
        if (b.count >= 1500) {
            b.done = true;
        } else {
            show(litAt(b.count) ? white : dark);
            b.count++;
        }
        return;
    }
    if (!b.restored) {
        show(orModeDefault(b.saved));
        b.count = 0;
        b.restored = true;
    }
}

// Codes 1 blue, 2 green, 3 white.
int showCode(uint8_t code)
{
    show(code == 1 ? blue : code == 2 ? green : white);
    return 0;
}

}  // namespace

int setAxleLEDColour(uint8_t b, uint8_t g, uint8_t r)
{
    // The motion thread's blinking and the mode changes of the command
    // threads both set the colour; the other bits of the word are kept.
    uint16_t word = SharedLoad(howOutputBuf.axlePioOutput[0]);
    uint16_t next;
    do {
        next = (uint16_t)((word & ~blueBit) | (b ? blueBit : 0));
        next = (uint16_t)((next & ~greenBit) | (g ? greenBit : 0));
        next = (uint16_t)((next & ~redBit) | (r ? redBit : 0));
    } while (!__atomic_compare_exchange_n(&howOutputBuf.axlePioOutput[0], &word, next, false, __ATOMIC_RELEASE,
                                          __ATOMIC_ACQUIRE));
    return 0;
}

int getAxleLEDColour(uint8_t *b, uint8_t *g, uint8_t *r)
{
    const uint16_t word = SharedLoad(howOutputBuf.axlePioOutput[0]);
    *b = (word & blueBit) ? 1 : 0;
    *g = (word & greenBit) ? 1 : 0;
    *r = (word & redBit) ? 1 : 0;
    return 0;
}

int jmcSetModeAxleLEDColour(uint8_t *codes)
{
    for (int i = 0; i < 3; i++) {
        if (codes[i] < 1 || codes[i] > 3) return -1;
        mcb.modeLEDColour[i] = codes[i];
    }
    ConfigWriteEntry(userConfig, "USER_PARAM", "AUTO_MODE_COLOUR", codes[0]);
    ConfigWriteEntry(userConfig, "USER_PARAM", "MANUAL_MODE_COLOUR", codes[1]);
    ConfigWriteEntry(userConfig, "USER_PARAM", "DRAG_MODE_COLOUR", codes[2]);
    return 0;
}

int jmcAutoModeAxleLEDColour(void)
{
    const uint8_t code = mcb.modeLEDColour[0];
    return showCode(code == 2 || code == 3 ? code : 1);
}

int jmcManualModeAxleLEDColour(void)
{
    const uint8_t code = mcb.modeLEDColour[1];
    return showCode(code == 1 || code == 3 ? code : 2);
}

int jmcDragModeAxleLEDColour(void)
{
    const uint8_t code = mcb.modeLEDColour[2];
    return showCode(code == 1 || code == 2 ? code : 3);
}

int jmcRemoteModeAxleLEDColour(void) { return setAxleLEDColour(0, 1, 1); }

int jmcErrorAxleLEDColour(void) { return setAxleLEDColour(0, 0, 1); }

int jmcPowerOnAxleLEDColour(void) { return request(powerOn); }
int jmcCtlIPResetAxleLEDColour(void) { return request(ipReset); }
int jmcPointRecordAxleLEDColour(void) { return request(pointRecord); }
int jmcNoTeachAxleLEDColour(void) { return request(noTeach); }
int jmcStartAxleLEDColour(void) { return request(start); }
int jmcStopAxleLEDColour(void) { return request(stop); }
int jmcDisableAxleLEDColour(void) { return request(disable); }

int axleLedColourProcess(void)
{
    for (Pattern &p : patterns) {
        if (SharedLoad(mcb.axleLedColour.*p.flag) == 1) play(p);
    }
    return 0;
}

int zeroDoneAxleLEDColour(void)
{
    playZeroBlink(allJointsBlink, mpb.encoder_zero_flag);
    for (int j = 0; j < mpb.sysJntsNo && j < 6; j++) playZeroBlink(jointBlink[j], mpb.encoderSingleZeroFlag[j]);
    return 0;
}
