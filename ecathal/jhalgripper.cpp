// Gripper protocols of the tool-end board: configuration over CoE, the
// command functions of word 0 and word 1, and the status functions that
// decode each answer and send the next command of the maker's sequence.

#include "basetools/sharedword.h"
#include "ecathal/jhalgripper.h"
#include "ecathal/jhalgripper_testhooks.h"

#include <pthread.h>
#include <stdlib.h>

#include <initializer_list>

#include "ecathal/jecatbasic/jecatintf.h"
#include "ecathal/jhalintf.h"

// Drives grippers through two 32-bit command words and decodes the two answer words. A command
// function stores its settings in gControl, marks them pending with maxTime = 1 and sends the
// first function of the maker's sequence. The status functions, called cyclically, carry it on:
// when an answer's counter, function or id has changed, they copy its data into the caller's
// record and send the next function. For maker 0 a move runs 4, 3, 2, 1 and then polls 5, 6, 7, 8,
// 9, 5. Maker, type and the defined open Lua functions must be set first, because they choose the
// sequence.
GRIPPER_CONTROL gControl = {0, GRIPPER_MAKER_NONE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
GRIPPER_CONTROL cControl;
GRIPPER_STATUS gStatus = {0, GRIPPER_MAKER_NONE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
GRIPPER_STATUS gPreStatus;
int gripperCtrlConfigFlag;
// Failed answers in a row, counted for word 0 and word 1 together. A good answer or a new
// configuration sets it back to 0.
int errnum;
uint8_t gripTargetPosDeteThreshold;
uint8_t setGripperErrorZeroFlag;
uint8_t AxleDeviceTypeFlag[3];
// Row is the gripper id minus 1, column the function index. Both words use the same row, but
// number the columns differently: F-1 for word 0, RotaryIndex for word 1.
uint8_t GripperCommandFlag[8][32];

namespace {

constexpr int kPacingCalls = 99;        // word 0: look again after 100 calls
constexpr int kOpenLuaPacingStart = 84;  // 16 calls for the open Lua gripper
constexpr int kRotaryPacingEnd = 50;
constexpr int kRotaryPacingStart = 34;  // 16 calls after a rotary command
// The resend happens while the count is below this, so 50 resends are made and the 51st failed
// answer reports error 1.
constexpr int kRetries = 51;
constexpr int kMaker3Retries = 5;
constexpr int kNearTarget = 4;  // makers 1 and 2 count a position within this as reached
// Keeps bits 8 to 27 of an answer: counter, function and the low 12 bits of the id. The data byte
// is left out, so new data under an old counter does not count as a new answer.
constexpr uint32_t kKeyMask0 = 0x0FFFFF00u;

// Memories of the protocol that no other module sees.
struct GripperMemory {
    int calls = 0;                      // pacing of word 0
    int rotaryCalls = kRotaryPacingStart;  // pacing of word 1
    uint32_t rotaryKey = 0;             // key of the last rotary answer handled
    bool maker5Moving = false;
    int sameCount = 0;                  // done detection of makers 1, 2 and 7
    // -1 lies outside the 0 to 255 of an answer byte, so the first answer after a reset never
    // looks unchanged.
    int previousD = -1;
    int sensorCounter = 0;
} g_mem;

// Holds the mutex until the end of the enclosing braces. Several callers open a small block just
// for this, so that the mutex is free again before they call a send function that takes it itself.
struct ControlLock {
    ControlLock() { pthread_mutex_lock(&mutexControl); }
    ~ControlLock() { pthread_mutex_unlock(&mutexControl); }
};

// Steps the 4-bit command counter from 0 to 15 and back to 0; a value of 16 would run into the
// function bits of either word. The caller holds the mutex. A fresh counter is what makes the
// answer to a repeated function look new to the status functions.
void AdvanceCounter() { gControl.cmdNum = gControl.cmdNum >= 15 ? 0 : gControl.cmdNum + 1; }

// Hands over the whole array, so a change to one word sends the other again with its last value.
// how.gripperCtrl must therefore keep its contents between commands.
void WriteWords() { jecatSetGripperControl(how.gripperCtrl); }

uint32_t Word0(int function, int data)
{
    // Data in bits 0 to 7, counter in 8 to 11, function in 12 to 15, id in 16 to 23. Function 1
    // with data 1, counter 3 and id 1 gives 0x00011301.
    return (uint32_t)(data & 0xFF) + (uint32_t)((function & 0xF) * 16 + gControl.cmdNum) * 256u +
           (uint32_t)(gControl.id_gripper & 0xFF) * 65536u;
}

// Sends function F with data x on word 0; the caller holds the mutex.
void SendLocked(int function, int data)
{
    AdvanceCounter();
    how.gripperCtrl[0] = Word0(function, data);
    WriteWords();
}

void Send(int function, int data = 0)
{
    // Takes the mutex itself, so code that already holds it has to call SendLocked instead.
    ControlLock lock;
    SendLocked(function, data);
}

uint32_t Word1(int code, int data)
{
    // Data in bits 0 to 15, counter in 16 to 19, code in 20 to 27, low nibble of the id in 28 to
    // 31. Code 0x06 with data 90, counter 3 and id 1 gives 0x1063005A. Negative data goes out as
    // 16-bit two's complement: -180 becomes 0xFF4C.
    return (uint32_t)(data & 0xFFFF) + (uint32_t)((code & 0xFF) * 16 + gControl.cmdNum) * 65536u +
           ((uint32_t)gControl.id_gripper & 0xFu) * 0x10000000u;
}

void SendRotaryLocked(int code, int data)
{
    // The counter is shared with word 0, so commands on either word advance the same sequence. The
    // caller holds the mutex.
    AdvanceCounter();
    how.gripperCtrl[1] = Word1(code, data);
    WriteWords();
}

// Open Lua function defined for the current gripper, by its command index.
bool DefinedIndex(int index)
{
    const int id = gControl.id_gripper;
    // The range check also turns away the -1 that RotaryIndex gives for an unknown code, and it
    // keeps both array indices inside the 8 by 32 table.
    if (id < 1 || id > 8 || index < 0 || index > 31) return false;
    // Both switches are needed: device type 1 enabled by kxHalEnableAxleDeviceType and the
    // function's bit set by kxHalEnableGripperCommand. After a state reset both are 0, so no open
    // Lua function is defined until they are called again.
    return AxleDeviceTypeFlag[1] == 1 && GripperCommandFlag[id - 1][index] == 1;
}

// Word 0: function F is index F-1.
bool En(int function) { return DefinedIndex(function - 1); }

int RotaryIndex(int code)
{
    switch (code) {
    case FUC_CLAMPING_TRIGGER: return 0;
    case FUC_INIT_GRIPPER: return 1;
    case FUC_POSITION_SET: return 2;
    case FUC_SPEED_SET: return 3;
    case FUC_TORQUES_SET: return 4;
    case FUC_ROTATE_TRIGGER: return 5;
    case FUC_READ_CLAMP_STATUS: return 6;
    case FUC_READ_INIT_STATUS: return 7;
    case FUC_READ_GRIPPER_ALARM: return 8;
    case FUC_READ_CUR_POS: return 9;
    case FUC_READ_CUR_SPEED: return 10;
    case FUC_READ_CUR_TORQUES: return 11;
    case FUC_ROTATE_ANGLE_SET: return 12;
    case FUC_ROTATE_SPEED_SET: return 13;
    case FUC_ROTATE_TORQUES_SET: return 14;
    case FUC_READ_ROTATE_STATUS: return 15;
    case FUC_READ_ROTATE_INIT_STATUS: return 16;
    case FUC_READ_ROTATE_ANGLE: return 17;
    case FUC_READ_ROTATE_SPEED: return 18;
    case FUC_READ_ROTATE_TORQUES: return 19;
    default: return -1;
    }
}

bool RotaryEn(int code) { return DefinedIndex(RotaryIndex(code)); }

bool IsOpenLua(int maker, int type) { return maker == OPENLUAGRIPMUF && type == 0; }

void SetError(GRIPPER_STATUS *rec, int error)
{
    // Written twice because the caller's record goes to the status reader, while
    // kxHalGetGripperError and kxHalSetGripperErrorZero look at gStatus.
    rec->error = error;
    SharedStore(gStatus.error, error);
}

// Done bits 6 and 7 of an answer: 3 both, 1 bit 6, 2 bit 7, 0 neither.
int DoneBits(int d)
{
    const bool b6 = d & 0x40, b7 = d & 0x80;
    return b6 && b7 ? 3 : b6 ? 1 : b7 ? 2 : 0;
}

// Maker 5's alarm byte: the first set bit in this order names the code.
int Maker5Alarm(int d)
{
    static const struct {
        int bit, code;
    } order[] = {{3, 10}, {4, 18}, {6, 66}, {2, 6}, {5, 34}, {7, 130}, {0, 3}};
    // Each listed code is the bit's value plus 2, the same offset as the d + 2 of other makers,
    // which keeps these codes apart from 1 (no answer after the retries) and 2 (command error).
    // With several bits set the order decides: 0x18 has bits 3 and 4 and gives 10.
    for (const auto &o : order)
        if (d & (1 << o.bit)) return o.code;
    return d;
}

// Counts an answer that shows the position reached (near enough or
// unchanged); true at the second in a row.
bool SecondReached(int d, bool reached)
{
    // An unchanged position counts too, so a gripper stopped by the part it holds also finishes.
    // With target 100 and tolerance 4, answers 97 and 98 finish at the second; answers 50, 50, 50
    // finish at the third, as the first has nothing to match. Any other answer starts the count
    // again.
    g_mem.sameCount = reached || d == g_mem.previousD ? g_mem.sameCount + 1 : 0;
    g_mem.previousD = d;
    if (g_mem.sameCount < 2) return false;
    // Cleared on success so that the next move needs two matching answers of its own.
    g_mem.sameCount = 0;
    g_mem.previousD = -1;
    return true;
}

// First defined open Lua function of a list; 0 when none.
int FirstEn(std::initializer_list<int> functions)
{
    for (int f : functions)
        if (En(f)) return f;
    return 0;
}

int FirstRotaryEn(std::initializer_list<int> codes)
{
    for (int c : codes)
        if (RotaryEn(c)) return c;
    return 0;
}

// Stamps the record with the number of the last move command, so that a reader can tell which move
// the done value belongs to.
void Finish(GRIPPER_STATUS *rec) { rec->cmdNum = SharedLoad(gStatus.cmdNum); }

// One answer of word 0 for maker m, type t; returns true when a command was sent.
bool HandleAnswer0(GRIPPER_STATUS *rec, uint32_t word, int m, int t)
{
    // Undoes the layout of Word0. s is the low nibble, for answers that carry a small state number
    // instead of a full byte.
    const int f = (word >> 12) & 0xF, d = word & 0xFF, s = d & 0xF;
    const uint32_t id = word >> 16;
    const bool idOk = id != 0 && id != 0xF;
    // While a command's first answer is outstanding, many status answers stop here without
    // sending. Otherwise the next poll would overwrite the command word that is still waiting on
    // word 0.
    const bool pending = gControl.maxTime == 1;
    const bool lua = IsOpenLua(m, t);
    const bool m5 = m == 5 && (t == 0 || t == 1);
    const bool m1Long = m == 1 && (t == 2 || t == 3);
    auto send = [](int fn, int data = 0) {
        Send(fn, data);
        return true;
    };
    // Takes the answer's data into a field of the record and sends the next function.
    auto store = [&](int &field, int next) {
        field = d;
        return send(next);
    };
    switch (f) {
    case 1:
        SetError(rec, 0);
        // The error is already cleared at this point; an id of 0 or 0xF only keeps the sequence
        // from going on.
        if (!idOk) return false;
        gControl.maxTime = 0;
        if (m == 0 || m5) return send(5);
        if (m == 1) return send(7);
        if (m == 3) return send(6);
        if (m == 7 && t == 0) SharedStore(gStatus.act, SharedLoad(gControl.act));
        if (lua && En(7)) return send(7);
        return false;
    case 2:
        if (!idOk) return false;
        if (m == 0) {
            rec->done = 0;
            // For maker 0, function 1 serves twice: activation sends it with data 1 or 0, and a
            // move ends its settings with data 9. Its answer clears the pending mark and enters
            // the polling loop at 5.
            return send(1, 9);
        }
        if ((m == 1 && (t == 0 || t == 1)) || m == 2) return send(8);
        if (m1Long || m == 3) return send(5);
        if (m == 4) {
            // Maker 4 takes its settings in the reverse order, position, speed, force (2, 3, 4),
            // so the pending mark is cleared here, at the first answer, and the polling starts
            // after function 4.
            gControl.maxTime = 0;
            return send(3, gControl.speed);
        }
        if (m5) {
            rec->done = 0;
            g_mem.maker5Moving = true;
            return send(1, 9);
        }
        if (m == 6 && t == 0) {
            rec->done = 0;
            gControl.maxTime = 0;
            return send(6);
        }
        if (m == 7 && t == 0) return send(6);
        if (lua) {
            gControl.maxTime = 0;
            if (En(8)) return send(8);
        }
        return false;
    case 3:
        if (m == 4) {
            rec->done = 0;
            return send(4, gControl.force);
        }
        if (lua) {
            if (En(1)) {
                // Overrides the shorter open Lua pacing that the caller has just set, so that 100
                // calls pass instead of 16 before the trigger's answer is looked at.
                g_mem.calls = 0;
                {
                    ControlLock lock;
                    // The counter moves here even when act is 0 and nothing is sent. The braces
                    // release the mutex first, since send takes it again.
                    AdvanceCounter();
                }
                if (SharedLoad(gControl.act) != 0) return send(1);
                return false;
            }
            gControl.maxTime = 0;
            if (En(7)) return send(7);
            return false;
        }
        rec->done = 0;
        return send(2, gControl.pos);
    case 4:
        if (id == 0xF) return false;
        if (m == 0 || m == 1 || m == 2 || m == 3 || m == 5 || (m == 7 && t == 0)) {
            // First answer of the usual force, speed, position order. From here the sequence
            // carries itself on, so the command no longer counts as pending.
            gControl.maxTime = 0;
            rec->done = 0;
            return send(3, gControl.speed);
        }
        if (m == 4) {
            rec->done = 0;
            return send(5);
        }
        if (lua) {
            gControl.maxTime = 0;
            if (En(3)) {
                rec->done = 0;
                return send(3, gControl.pos);
            }
        }
        return false;
    case 5:
        if (m == 0) {
            // Activated only when bits 4 and 5 are both set. Data 0xB9 gives act 1, and since its
            // bit 3 is set, done is taken from bits 6 and 7: only bit 7 is set, so done is 2.
            SharedStore(gStatus.act, (d & 0x30) == 0x30 ? 1 : 0);
            if (d & 0x08) {
                Finish(rec);
                rec->done = DoneBits(d);
            }
            return send(6);
        }
        if (m == 3) {
            Finish(rec);
            rec->done = s;
            return send(7);
        }
        if (lua) {
            gControl.maxTime = 0;
            if (En(4)) {
                rec->done = 0;
                return send(4, gControl.speed);
            }
            return false;
        }
        if (pending) return false;
        if (m == 4) {
            Finish(rec);
            rec->done = s == 0 || s == 2 ? 1 : 0;
            return send(6);
        }
        if (m1Long) {
            Finish(rec);
            // State 1 means done 0, states 0 and 2 mean done 1, and any other state is passed on
            // as its own number, so 3 stays 3.
            rec->done = s == 1 ? 0 : s == 0 || s == 2 ? 1 : s;
            return send(8);
        }
        if (m5) {
            SharedStore(gStatus.act, (d & 0x31) == 0x31 ? 1 : 0);
            // After a move, done comes from bits 6 and 7 until one of them is set, which ends the
            // moving phase. Outside a move, bit 1 alone reports done 4, and without it the earlier
            // result stays in the record.
            if (!g_mem.maker5Moving) {
                if (d & 0x02) {
                    Finish(rec);
                    rec->done = 4;
                }
            } else {
                Finish(rec);
                rec->done = DoneBits(d);
                if (rec->done != 0) g_mem.maker5Moving = false;
            }
            return send(6);
        }
        return false;
    case 6:
        if (m == 0) {
            SetError(rec, s);
            // The loop goes on only without an error and with activation wanted. Otherwise nothing
            // more is sent, and polling rests until the next command.
            if (s == 0 && SharedLoad(gControl.act) != 0) return send(7);
            return false;
        }
        if (pending) return false;
        if (m == 3) {
            SharedStore(gStatus.act, s);
            // Maker 3 keeps repeating function 6 after activation; a move replaces it with its own
            // loop 5, 7, 8, 9.
            return send(6);
        }
        if (m == 4) {
            // A zero leaves an earlier error standing; the answer to function 1 or an error reset
            // clears it. Makers 6 and 7 below write the error on each such answer, zero included.
            if (d != 0) SetError(rec, d + 2);
            return send(8);
        }
        if (m5) {
            if (d != 0) SetError(rec, Maker5Alarm(d));
            return send(7);
        }
        if (m == 6 && t == 0) {
            SetError(rec, d * 4);
            return send(7);
        }
        if (m == 7 && t == 0) {
            SetError(rec, d != 0 ? d + 2 : 0);
            return send(7);
        }
        return false;
    case 7:
        if (m == 1 && t == 1) {
            SharedStore(gStatus.act, s != 0);
            if (s == 0 && SharedLoad(gControl.act) != 0) return send(7);
            return false;
        }
        if (m1Long) {
            SharedStore(gStatus.act, s == 5 ? 1 : 0);
            if (s != 5 && SharedLoad(gControl.act) != 0) return send(7);
            return false;
        }
        if (m == 6 && t == 0) {
            rec->curPos = d;
            // Done stays 1 once reached, because the test needs done to be 0, and a move's answers
            // set it back to 0. With the default threshold of 0 the position has to match exactly.
            if (rec->done == 0 && abs(d - gControl.pos) <= gripTargetPosDeteThreshold) {
                rec->done = 1;
                Finish(rec);
            }
            if (!pending) return send(8);
            return false;
        }
        if (m == 7 && t == 0) {
            rec->curPos = d;
            if (SecondReached(d, d == gControl.pos)) {
                Finish(rec);
                rec->done = 1;
                // Reaching the target ends the polling, so position, speed and torque stay at
                // their last values until another command.
                return false;
            }
            return send(8);
        }
        if (pending) return false;
        if (m == 0 || m == 2 || m == 3) return store(rec->tarPos, 8);
        if (m5) return store(rec->curPos, 8);
        if (lua) {
            Finish(rec);
            rec->done = s == 1 || s == 2 ? 1 : 0;
            // Functions that are not defined are skipped. With only 10 and 12 of these defined the
            // loop is 7, 10, 12, 7; with none, 7 repeats itself.
            const int next = FirstEn({9, 10, 11, 12});
            return send(next != 0 ? next : 7);
        }
        return false;
    case 8:
        if ((m == 1 && (t == 0 || t == 1)) || m == 2) {
            // Done is held at 0 on each poll until two answers in a row show the position reached;
            // function 8 then stops repeating.
            rec->done = 0;
            rec->curPos = d;
            if (SecondReached(d, abs(d - gControl.pos) <= kNearTarget)) {
                Finish(rec);
                rec->done = 1;
                return false;
            }
            return send(8);
        }
        if (m5 || (m == 6 && t == 0) || (m == 7 && t == 0)) {
            rec->curSpd = d;
            return !pending && send(9);
        }
        if (lua) {
            SharedStore(gStatus.act, s != 0);
            if (En(8) && s == 0 && SharedLoad(gControl.act) != 0) return send(8);
            return false;
        }
        rec->curPos = d;
        return !pending && send(9);
    case 9:
        if (m == 0) return store(rec->curTor, 5);
        if (lua) {
            if (d != 0) SetError(rec, d + 2);
            if (pending) return false;
            const int next = FirstEn({10, 11, 12});
            return send(next != 0 ? next : 7);
        }
        if (pending) return false;
        if (m1Long || m == 4) return store(rec->curSpd, 10);
        if (m == 2) return store(rec->curTor, 7);
        if (m == 3) return store(rec->tarTor, 5);
        if (m5) return store(rec->curTor, 5);
        if (m == 6 && t == 0) return store(rec->curTor, 11);
        if (m == 7 && t == 0) return store(rec->curTor, 6);
        return false;
    case 10:
        if (lua) {
            rec->curPos = d;
            if (pending) return false;
            const int next = FirstEn({11, 12});
            return send(next != 0 ? next : 7);
        }
        if (pending) return false;
        if (m1Long || m == 4) return store(rec->curTor, 5);
        if (m == 2) return store(rec->tarSpd, 11);
        if (m == 3) return store(rec->tarSpd, 5);
        return false;
    case 11:
        if (lua) {
            rec->curSpd = d;
            if (pending) return false;
            return send(En(12) ? 12 : 7);
        }
        if (pending) return false;
        if (m == 2) return store(rec->curSpd, 7);
        if (m == 6 && t == 0) return store(rec->curVol, 12);
        return false;
    case 12:
        if (m1Long) {
            {
                ControlLock lock;
                // Function 12 is the first half of activation for these types. The trigger,
                // function 1, follows only while activation is wanted, and its answer leads to
                // function 7, which polls until state 5.
                AdvanceCounter();
            }
            if (SharedLoad(gControl.act) != 0) return send(1);
            return false;
        }
        if (lua) {
            rec->curTor = d;
            if (!pending && En(7)) return send(7);
            return false;
        }
        if (m == 6 && t == 0 && !pending) return store(rec->curTem, 6);
        return false;
    case 0xE: {
        ++errnum;
        // ++errnum comes before the test, so maker 3 gets 5 resends and reports error 1 at the 6th
        // failed answer.
        const int limit = m == 3 ? kMaker3Retries + 1 : kRetries;
        if (errnum < limit) {
            // Sent again with a fresh counter: data and function kept, the id's low nibble kept.
            ControlLock lock;
            AdvanceCounter();
            how.gripperCtrl[0] = (how.gripperCtrl[0] & 0x000FF0FFu) | ((uint32_t)gControl.cmdNum << 8);
            WriteWords();
            return false;
        }
        errnum = 0;
        SetError(rec, 1);
        return false;
    }
    case 0xF:
        SetError(rec, 2);
        return false;
    }
    return false;
}

// One answer of word 1 (open Lua rotary gripper).
void HandleAnswer1(GRIPPER_STATUS *rec, uint32_t word)
{
    // Undoes the layout of Word1. The data is kept unsigned for positions and states, and signed
    // for alarms, speeds, torques and angles.
    const int r = (word >> 20) & 0xFF;
    const int v = (int)(word & 0xFFFF);
    const int sv = (int16_t)(word & 0xFFFF);
    const bool pending = gControl.maxTime == 1;
    // Turns to whole degrees: 1.5 turns become 540. The word carries 16 bits and the answer is
    // read as signed, so about 91 turns either way survive the round trip.
    const int angle = (int)(gControl.rotNum * 360.0);
    auto send = [](int code, int data = 0) {
        ControlLock lock;
        SendRotaryLocked(code, data);
        g_mem.rotaryCalls = kRotaryPacingStart;
    };
    auto sendFirst = [&](std::initializer_list<int> codes) {
        // Sends the first defined code of the list, with its value from gControl if it is a
        // setting and 0 otherwise. False means that no code was defined and nothing was sent,
        // which callers use to fall back to another list.
        for (int c : codes) {
            if (!RotaryEn(c)) continue;
            const int data = c == FUC_ROTATE_TORQUES_SET ? gControl.rotTor
                             : c == FUC_ROTATE_SPEED_SET ? gControl.rotSpd
                             : c == FUC_ROTATE_ANGLE_SET ? angle
                                                         : 0;
            send(c, data);
            return true;
        }
        return false;
    };
    auto sendAfterTrigger = [&](int code) {
        g_mem.rotaryCalls = 0;
        {
            ControlLock lock;
            AdvanceCounter();
        }
        if (SharedLoad(gControl.act) != 0) {
            send(code);
            // send has just put the pacing at 34, which leaves 16 calls. Back at 0, 50 calls pass
            // before the trigger's answer is looked at.
            g_mem.rotaryCalls = 0;
        }
    };
    // A setting answered: the next setting of the move, when defined.
    auto setNext = [&](int code, int data) {
        gControl.maxTime = 0;
        // An undefined setting ends the chain here, with the pending mark already cleared. With
        // all defined, a full move runs 0x04, 0x03, 0x02, trigger 0x05, then 0x08, 0x07, 0x06,
        // trigger 0x09, and then polls from 0x80.
        if (!RotaryEn(code)) return;
        rec->done = 0;
        send(code, data);
    };
    switch (r) {
    case 0x01:
        gControl.maxTime = 0;
        sendFirst({0x82}) || sendFirst({0x83});
        break;
    case 0x02:
        gControl.maxTime = 0;
        if (RotaryEn(0x05)) {
            errnum = 0;
            rec->done = 0;
            sendAfterTrigger(0x05);
        } else if (FirstRotaryEn({0x08, 0x07, 0x06}) != 0) {
            rec->done = 0;
            sendFirst({0x08, 0x07, 0x06});
        }
        break;
    case 0x03:
        setNext(0x02, gControl.pos);
        break;
    case 0x04:
        setNext(0x03, gControl.speed);
        break;
    case 0x05:
        errnum = 0;
        SetError(rec, 0);
        gControl.maxTime = 0;
        sendFirst({0x08});
        break;
    case 0x06:
        gControl.maxTime = 0;
        if (RotaryEn(0x09)) {
            rec->done = 0;
            sendAfterTrigger(0x09);
        } else if (RotaryEn(0x80)) {
            rec->done = 0;
            send(0x80);
        }
        break;
    case 0x07:
        setNext(0x06, angle);
        break;
    case 0x08:
        setNext(0x07, gControl.rotSpd);
        break;
    case 0x09:
        errnum = 0;
        SetError(rec, 0);
        gControl.maxTime = 0;
        sendFirst({0x80});
        break;
    case 0x80:
        errnum = 0;
        if (pending) break;
        rec->cmdNum = SharedLoad(gStatus.cmdNum);
        rec->done = v == 1 || v == 2 ? 1 : 0;
        // Clamp readings 0x84 to 0x87 come first, then 0x81 and the rotation readings 0x88 to
        // 0x8A, then 0x80 again. Undefined readings are left out of the round.
        if (!sendFirst({0x84, 0x85, 0x86, 0x87})) {
            gControl.maxTime = 0;
            send(RotaryEn(0x81) ? 0x81 : 0x80);
        }
        break;
    case 0x81:
        errnum = 0;
        if (pending) break;
        rec->cmdNum = SharedLoad(gStatus.cmdNum);
        rec->rotDone = v == 1 ? 1 : 0;
        if (!sendFirst({0x88, 0x89, 0x8A})) send(RotaryEn(0x80) ? 0x80 : 0x81);
        break;
    case 0x82:
        rec->act = v == 1 ? 1 : 0;
        SharedStore(gStatus.act, rec->act);
        // Asks for the clamp's state again until it is initialised, but only while activation is
        // wanted; then the rotation's state is asked for in the same way.
        send(rec->act == 0 && SharedLoad(gControl.act) != 0 ? 0x82 : 0x83);
        break;
    case 0x83:
        gStatus.rotAct = rec->rotAct = v == 1 ? 1 : 0;
        if (gStatus.rotAct == 0 && SharedLoad(gControl.act) != 0) send(0x83);
        break;
    case 0x84:
        errnum = 0;
        if (sv != 0) SetError(rec, sv + 2);
        if (!pending && !sendFirst({0x85, 0x86, 0x87})) sendFirst({0x81});
        break;
    case 0x85:
        errnum = 0;
        rec->curPos = v;
        if (!pending && !sendFirst({0x86, 0x87})) sendFirst({0x81});
        break;
    case 0x86:
        errnum = 0;
        rec->curSpd = sv;
        if (!pending && !sendFirst({0x87})) send(0x81);
        break;
    case 0x87:
        errnum = 0;
        rec->curTor = sv;
        if (!pending) sendFirst({0x81});
        break;
    case 0x88:
        errnum = 0;
        // The inverse of the angle sent with a move: 540 degrees read back as 1.5 turns.
        rec->curRotNum = (float)(sv / 360.0);
        if (!pending && !sendFirst({0x89, 0x8A})) send(RotaryEn(0x80) ? 0x80 : 0x81);
        break;
    case 0x89:
        errnum = 0;
        rec->curRotSpd = sv;
        if (!pending && !sendFirst({0x8A})) send(RotaryEn(0x80) ? 0x80 : 0x81);
        break;
    case 0x8A:
        errnum = 0;
        rec->curRotTor = sv;
        if (!pending) send(RotaryEn(0x80) ? 0x80 : 0x81);
        break;
    case FUNC_485_TIMEOUT:
        g_mem.rotaryCalls = 0;
        if (++errnum < kRetries) {
            ControlLock lock;
            AdvanceCounter();
            // Only the counter in bits 16 to 19 is replaced. Data, code and id stay, so the same
            // command goes out again as a new one, and its answer gets a key of its own.
            how.gripperCtrl[1] = (how.gripperCtrl[1] & 0xFFF0FFFFu) | ((uint32_t)gControl.cmdNum << 16);
            WriteWords();
        } else {
            errnum = 0;
            SetError(rec, 1);
        }
        break;
    case FUNC_COMMAND_ERROR:
        SetError(rec, 2);
        break;
    }
}

// Step 1 of the configuration services (under the mutex for the caller).
void StoreDevice(int id_company, int id_device)
{
    // Callers count makers from 1, the records from 0: company 1 is stored as maker 0.
    gControl.gripMufcter = id_company - 1;
    gControl.gripType = id_device;
    AdvanceCounter();
}

int WriteDevice()
{
    // Runs without the mutex, so command threads are not held up by the transfer. The flag makes
    // both status functions ignore the answer words meanwhile, and it is lowered whether the write
    // succeeded or not.
    SharedStore(gripperCtrlConfigFlag, 1);
    const int result = jecatSetGripperDevice((uint16_t)gControl.gripMufcter, (uint16_t)gControl.gripType);
    SharedStore(gripperCtrlConfigFlag, 0);
    return result;
}

// Maker and type read back from the board into gStatus.
int ReadDevice(int *maker, int *type)
{
    uint16_t m = 0, t = 0;
    // Commands and status functions pick their sequence from gStatus, which StoreDevice does not
    // touch. A newly written maker therefore takes effect here, once it has been read back. On
    // failure the previous maker and type stay in force.
    if (jecatGetGripperDevice(&m, &t) != 0) return -1;
    ControlLock lock;
    // The status functions of the motion cycle read them without the mutex.
    SharedStore(gStatus.gripMufcter, m);
    SharedStore(gStatus.gripType, t);
    AdvanceCounter();
    *maker = m;
    *type = t;
    return 0;
}

}  // namespace

void kxHalGripperStateReset(void)
{
    g_mem = GripperMemory();
    gControl = GRIPPER_CONTROL();
    // Maker 0 is a real one, so a record that is merely zeroed would select its sequence.
    gControl.gripMufcter = GRIPPER_MAKER_NONE;
    gStatus = GRIPPER_STATUS();
    gStatus.gripMufcter = GRIPPER_MAKER_NONE;
    gPreStatus = GRIPPER_STATUS();
    cControl = GRIPPER_CONTROL();
    gripperCtrlConfigFlag = 0;
    errnum = 0;
    gripTargetPosDeteThreshold = 0;
    setGripperErrorZeroFlag = 0;
    for (uint8_t &f : AxleDeviceTypeFlag) f = 0;
    for (auto &row : GripperCommandFlag)
        for (uint8_t &f : row) f = 0;
    isAxleToolFlag = 0;
}

// ------------------------------------------------------------------ configuration

int kxHalSetGripperConfig(int id_gripper, int id_company, int id_device, int, int, int)
{
    {
        ControlLock lock;
        gControl.id_gripper = id_gripper;
        SharedStore(gStatus.id_gripper, id_gripper);
        // Failures counted for the previous device must not use up the retries of the new one.
        errnum = 0;
        SharedStore(gStatus.error, 0);
        StoreDevice(id_company, id_device);
        // The task cycle reads the tool IO by this flag.
        SharedStore(isAxleToolFlag, gControl.gripMufcter == GRIPPER_MAKER_AXLE_TOOL && gControl.gripType == 0 ? 1 : 0);
    }
    return WriteDevice();
}

int kxHalGetGripperSetting(int *id_gripper, int *id_company, int *id_device, int *id_softversion, int *id_bus,
                           int *cmdNum)
{
    if (ReadDevice(id_company, id_device) != 0) return -1;
    *id_gripper = gStatus.id_gripper;
    *id_softversion = *id_bus = *cmdNum = 0;
    return 0;
}

int kxHalSetAxleSensorConfig(int id_company, int id_device)
{
    {
        ControlLock lock;
        StoreDevice(id_company, id_device);
    }
    return WriteDevice();
}

int kxHalGetAxleSensorConfig(int *id_company, int *id_device) { return ReadDevice(id_company, id_device); }

int kxHalSetGripperErrorZero(void)
{
    const int error = SharedLoad(gStatus.error);
    // Codes 1 and 2, no answer and command error, are cleared on the board first. If that fails,
    // the error stays visible and the flag below is not raised.
    if (error == 1 || error == 2) {
        if (jecatSetGripperErrorClear() != 0) return -1;
    }
    // Only a request: the next status call that gets past its pacing clears the error, because it
    // has the caller's record at hand as well as gStatus.
    SharedStore(setGripperErrorZeroFlag, 1);
    return 0;
}

// ------------------------------------------------------------------ commands

int kxHalSetGripperAct(int id_gripper, int act)
{
    ControlLock lock;
    gControl.id_gripper = id_gripper;
    SharedStore(gStatus.id_gripper, id_gripper);
    AdvanceCounter();
    SharedStore(gControl.act, act);
    gControl.maxTime = 1;
    // The data is 1 only for act == 1. The first group sends this word as it is; the branches that
    // follow build a new one with another counter, and for the remaining makers no word is sent.
    how.gripperCtrl[0] = Word0(1, act == 1 ? 1 : 0);
    const int m = gStatus.gripMufcter, t = gStatus.gripType;
    if (m == 0 || (m == 1 && t == 1) || m == 2 || m == 3 || (m == 5 && (t == 0 || t == 1)) || (m == 7 && t == 0)) {
        WriteWords();
    } else if (m == 1 && (t == 2 || t == 3)) {
        SendLocked(0xC, act != 0 ? 1 : 0);
    } else if (m == 6 && t == 0) {
        SendLocked(6, 0);
    } else if (IsOpenLua(m, t) && En(2)) {
        errnum = 0;
        SendLocked(2, act != 0 ? 1 : 0);
    }
    return 0;
}

int kxHalSetGripperMove(GRIPPER_CONTROL gripperControl)
{
    ControlLock lock;
    gControl.id_gripper = gripperControl.id_gripper;
    SharedStore(gStatus.id_gripper, gripperControl.id_gripper);
    // This is the caller's move number, which Finish later copies into the record. The 4-bit
    // counter on the wire is gControl.cmdNum and is not taken from the caller.
    SharedStore(gStatus.cmdNum, gripperControl.cmdNum);
    AdvanceCounter();
    gControl.pos = gripperControl.pos;
    gControl.speed = gripperControl.speed;
    gControl.force = gripperControl.force;
    gControl.maxTime = 1;
    const int m = gStatus.gripMufcter, t = gStatus.gripType;
    if ((m == 1 || m == 4) && t == 0) {
        // Only the first setting is sent here; the answers bring the rest. Type 0 of makers 1 and
        // 4 starts with the position, maker 6 with the speed, an open Lua gripper with the first
        // defined one of force, speed and position, the others with the force.
        SendLocked(2, gControl.pos);
    } else if (m == 6 && t == 0) {
        SendLocked(3, gControl.speed);
    } else if (IsOpenLua(m, t)) {
        if (En(5)) SendLocked(5, gControl.force);
        else if (En(4)) SendLocked(4, gControl.speed);
        else if (En(3)) SendLocked(3, gControl.pos);
    } else {
        SendLocked(4, gControl.force);
    }
    return 0;
}

int kxHalSetRotateGripperAct(int id_gripper, int act)
{
    gControl.id_gripper = id_gripper;
    SharedStore(gStatus.id_gripper, id_gripper);
    {
        // Wrapped as every other advance: a counter of 16 would spill into
        // the function bits of word 1.
        ControlLock lock;
        AdvanceCounter();
    }
    SharedStore(gControl.act, act);
    gControl.maxTime = 1;
    if (IsOpenLua(SharedLoad(gStatus.gripMufcter), SharedLoad(gStatus.gripType)) && RotaryEn(FUC_INIT_GRIPPER)) {
        ControlLock lock;
        errnum = 0;
        SendRotaryLocked(FUC_INIT_GRIPPER, act != 0 ? 1 : 0);
    }
    return 0;
}

int kxHalSetRotateGripperMove(GRIPPER_CONTROL gripperControl)
{
    SharedStore(gStatus.id_gripper, gripperControl.id_gripper);
    SharedStore(gStatus.cmdNum, gripperControl.cmdNum);
    gControl.id_gripper = gripperControl.id_gripper;
    {
        ControlLock lock;
        AdvanceCounter();
    }
    gControl.pos = gripperControl.pos;
    gControl.speed = gripperControl.speed;
    gControl.force = gripperControl.force;
    gControl.rotNum = gripperControl.rotNum;
    gControl.rotSpd = gripperControl.rotSpd;
    gControl.rotTor = gripperControl.rotTor;
    gControl.maxTime = 1;
    ControlLock lock;
    if (!IsOpenLua(gStatus.gripMufcter, gStatus.gripType)) {
        // Any other gripper has no use for word 1, so it is blanked, while word 0 goes out
        // unchanged.
        how.gripperCtrl[1] = 0;
        WriteWords();
        return 0;
    }
    const struct {
        int code, data;
    } order[] = {{FUC_TORQUES_SET, gControl.force},       {FUC_SPEED_SET, gControl.speed},
                 {FUC_POSITION_SET, gControl.pos},        {FUC_ROTATE_TORQUES_SET, gControl.rotTor},
                 {FUC_ROTATE_SPEED_SET, gControl.rotSpd}, {FUC_ROTATE_ANGLE_SET, (int)(gControl.rotNum * 360.0)}};
    for (const auto &o : order) {
        // The clamp settings stand before the rotation settings. Only the first defined one is
        // sent; HandleAnswer1 sends the following ones as the answers arrive.
        if (!RotaryEn(o.code)) continue;
        SendRotaryLocked(o.code, o.data);
        break;
    }
    return 0;
}

int kxHalSetGripperTargetPosDetectionThreshold(uint8_t threshold)
{
    if (threshold == gripTargetPosDeteThreshold) return 0;
    ControlLock lock;
    // Used for maker 6 only, as the allowed distance between the position read and the target.
    gripTargetPosDeteThreshold = threshold;
    return 0;
}

int kxHalEnableAxleDeviceType(uint8_t flag)
{
    // Bit i of the flag becomes entry i: a flag of 2 gives 0, 1, 0, which enables the open Lua
    // functions.
    for (int i = 0; i < 3; ++i) AxleDeviceTypeFlag[i] = (flag >> i) & 1;
    return 0;
}

int kxHalEnableGripperCommand(uint8_t id, uint32_t flag)
{
    // An id outside 1 to 8 is ignored, yet still answered with 0.
    if (id < 1 || id > 8) return 0;
    // Replaces the whole row, so functions whose bit is 0 are switched off. A flag of 0x5C for id
    // 1 sets bits 2, 3, 4 and 6, which on word 0 defines functions 3, 4, 5 and 7.
    for (int i = 0; i < 32; ++i) GripperCommandFlag[id - 1][i] = (flag >> i) & 1;
    return 0;
}

int kxHalSetAxleSensorData(uint8_t dev_addr, uint8_t reg_h_addr, uint8_t reg_l_addr, uint8_t reg_num,
                           uint16_t data1, uint16_t data2)
{
    const uint32_t function = reg_num == 2 ? 11 : 10;
    // Under the control mutex, so that a gripper command from another thread
    // cannot slip between the two words.
    ControlLock lock;
    if (g_mem.sensorCounter > 15) g_mem.sensorCounter = 0;
    // Register low byte, counter, function, device address, register count and register high byte,
    // from the bottom up. Device 1, register 0x0102, one register and counter 0 give 0x0111A002.
    // Address and count have 4 bits each, so a value above 15 runs into the next field. The
    // counter is separate from that of the gripper commands.
    how.gripperCtrl[0] = reg_l_addr + (uint32_t)g_mem.sensorCounter * 256u + function * 4096u + dev_addr * 65536u +
                         reg_num * 0x100000u + reg_h_addr * 0x1000000u;
    how.gripperCtrl[1] = data1 * 65536u + data2;
    ++g_mem.sensorCounter;
    WriteWords();
    return 0;
}

// ------------------------------------------------------------------ status

int kxHalGetGripperStatus(GRIPPER_STATUS *gripperStatus)
{
    // Once the pacing has run out, each call looks at the word until a new answer starts the
    // pacing again.
    if (g_mem.calls <= kPacingCalls) {
        ++g_mem.calls;
        return 0;
    }
    if (SharedLoad(setGripperErrorZeroFlag) == 1) {
        SetError(gripperStatus, 0);
        SharedStore(setGripperErrorZeroFlag, 0);
    }
    // Maker, type and id are set by the configuration and command threads.
    const int m = SharedLoad(gStatus.gripMufcter), t = SharedLoad(gStatus.gripType);
    if ((m >= 0x10 && m != OPENLUAGRIPMUF) || SharedLoad(gripperCtrlConfigFlag) == 1) return 0;
    jecatGetGripperStatus(how.gripperStatus);
    gripperStatus->gripFlag = 0;
    gripperStatus->id_gripper = SharedLoad(gStatus.id_gripper);
    const uint32_t word = how.gripperStatus[0];
    // 0x00017105 gives key 0x171: id 1, function 7, counter 1. An equal key means that this answer
    // has already been handled.
    const int key = (int)((word & kKeyMask0) >> 8);
    if (key == gPreStatus.cmdNum) return 0;
    gPreStatus.cmdNum = key;
    gStatus.done = key;
    // Set before the answer is handled, because the handler may choose a longer pause for a
    // trigger.
    g_mem.calls = m == OPENLUAGRIPMUF ? kOpenLuaPacingStart : 0;
    const int f = (word >> 12) & 0xF;
    const bool sent = HandleAnswer0(gripperStatus, word, m, t);
    // Failed answers, functions 14 and 15, leave the count alone so that it can reach the retry
    // limit. Answers 1 to 4 reset it only if they led to another command.
    if (f >= 5 && f <= 12) errnum = 0;
    if (f >= 1 && f <= 4 && sent) errnum = 0;
    return 0;
}

int kxHalGetRotateGripperStatus(GRIPPER_STATUS *gripperStatus)
{
    if (g_mem.rotaryCalls < kRotaryPacingEnd) {
        ++g_mem.rotaryCalls;
        return 0;
    }
    if (SharedLoad(setGripperErrorZeroFlag) == 1) {
        SetError(gripperStatus, 0);
        SharedStore(setGripperErrorZeroFlag, 0);
    }
    if (SharedLoad(gStatus.gripMufcter) != OPENLUAGRIPMUF || SharedLoad(gripperCtrlConfigFlag) == 1) return 0;
    jecatGetGripperStatus(how.gripperStatus);
    gripperStatus->gripFlag = 1;
    gripperStatus->id_gripper = SharedLoad(gStatus.id_gripper);
    const uint32_t word = how.gripperStatus[1];
    // Counter, code and id nibble without the data. The pacing is not restarted here but by the
    // sends, so after an answer that sends nothing the word is looked at on each call.
    const uint32_t key = word >> 16;
    if (key == g_mem.rotaryKey) return 0;
    g_mem.rotaryKey = key;
    if (SharedLoad(gStatus.gripType) == 0) HandleAnswer1(gripperStatus, word);
    return 0;
}

int kxHalGetGripperAct(void)
{
    // Gripper ids 1 to 8 map to bits 0 to 7. The result covers all eight grippers, while one call
    // refreshes only the current one: id 3 changes bit 2, value 4.
    const int bit = SharedLoad(gStatus.id_gripper) - 1;
    // The state writers of every port ask this at once: the held bits are
    // changed and read whole.
    if (bit < 0 || bit > 7) return SharedLoad(gPreStatus.act);
    const int m = SharedLoad(gStatus.gripMufcter), t = SharedLoad(gStatus.gripType);
    const bool statusAct = SharedLoad(gStatus.act) != 0, controlAct = SharedLoad(gControl.act) != 0;
    int b = -1;
    // The source depends on the maker: the state the gripper reported, the activation that was
    // asked for, or both together. For any other maker b stays -1 and the held bit is left as it
    // was.
    if (m == 0 || (m == 1 && (t == 2 || t == 3)) || (m == 7 && t == 0)) b = statusAct;
    else if ((m == 1 && t == 0) || m == 2 || (m == 4 && t == 0) || (m == 6 && t == 0)) b = controlAct;
    else if ((m == 1 && t == 1) || m == 3 || (m == 5 && (t == 0 || t == 1)) || IsOpenLua(m, t))
        b = statusAct && controlAct;
    if (b == 1) SharedSetBits(gPreStatus.act, 1 << bit);
    else if (b == 0) SharedClearBits(gPreStatus.act, 1 << bit);
    return SharedLoad(gPreStatus.act);
}

int kxHalGetGripperError(void) { return SharedLoad(gStatus.error); }
