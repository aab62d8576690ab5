#ifndef PLATFORM_ECRT_ECRTSIMTOOL_H
#define PLATFORM_ECRT_ECRTSIMTOOL_H

// A serial device behind the simulated tool-end board (gripper or small
// sensor). When command word 0 (or 1) carries a new counter or function, it
// answers after a settable number of cycles in status word 0 (or 1) with the
// function, the echoed counter, the id and the data. The data comes from a
// script (per word and function a sequence of answers, the last repeated) or
// else from a small model of one maker's gripper.

#include <stddef.h>
#include <stdint.h>

// Attaches a fresh device to the board (no script, no model, answers after
// 3 cycles); ecrtSimReset detaches it.
void ecrtSimToolAttach(void);
// A fresh device as ecrtSimToolAttach makes it, for a board whose cycle hook
// serves other devices as well and steps this one with ecrtSimToolCycle.
void ecrtSimToolInit(void);
void ecrtSimToolCycle(void);
void ecrtSimToolSetDelay(int cycles);
// Answers of function f on word 0 or 1; n 0 removes the script of f.
void ecrtSimToolScript(int word, int function, const int *data, int n);

// Models used for functions without a script.
#define ECRTSIM_TOOL_MODEL_NONE 0
// Maker 0: function 1 activates (data bit 0) or resets; function 2 sets the
// target, function 3 the speed; function 5 answers bit 3, activation in
// bits 4 and 5 and, once the position has reached the target, done in bit 6;
// functions 7 and 8 answer the target and the position.
#define ECRTSIM_TOOL_MODEL_MAKER0 1
// Maker 1 type 0: function 2 sets the target, function 8 answers the position.
#define ECRTSIM_TOOL_MODEL_MAKER1 2
void ecrtSimToolSetModel(int model);
// Position model: one percent per cycle towards the target, or, once a
// stroke is set, the full stroke (0 to 100) in that many cycles at speed 100
// and proportionally slower at a lower speed (speed 0 as 1).
void ecrtSimToolSetStroke(int cycles);
int ecrtSimToolPosition(void);

// Fault injection for the next `count` new commands of a word (count -1: until changed).
#define ECRTSIM_TOOL_NORMAL 0
#define ECRTSIM_TOOL_SILENT 1    // no answer at all
#define ECRTSIM_TOOL_TIMEOUT 2   // function 0xE (word 1: 0xFE): the device is silent on its line
#define ECRTSIM_TOOL_REJECTED 3  // function 0xF (word 1: 0xFF): the board rejects the command
#define ECRTSIM_TOOL_SAME_KEY 4  // the previous answer's key again with new data
void ecrtSimToolInject(int word, int mode, int count);

// New commands the device saw on a word, oldest first (at most 10000 kept).
size_t ecrtSimToolCommands(int word, uint32_t *out, size_t max);
void ecrtSimToolClearCommands(void);

#endif
