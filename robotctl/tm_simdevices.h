#ifndef ROBOTCTL_TM_SIMDEVICES_H
#define ROBOTCTL_TM_SIMDEVICES_H

// Simulated devices behind the simulated bus of a running controller, for
// tests of the whole program: inputs of the cabinet board driven from
// outside, the arc welder wired to the board and the flange force sensor on
// the tool-end board. The tool-end gripper (maker 0 on the board's serial
// line, a full stroke in 250 ms at speed 100) is always there. The rest is
// off unless ROBOT_SIM_DEVICES names a UNIX-domain control socket (resolved
// under the root); a test then sends one command per line and gets one
// answer line back:
//
//   DI <n> <0|1>            cabinet DI n (0..15) off or on, as the controller
//                           reads it (the board's inputs are active low)
//   OUT                     OK <DO word> <AO 0> <AO 1>, as the board received them
//   WELDER <arcDo> <job1> <doneDi> <onMs> <offMs>
//                           attach the welder: ARCON on board output arcDo,
//                           the job on three outputs from job1, arc done on
//                           input doneDi, the arc-done delays; its log restarts
//   WELDER OFF              detach it (its log stays readable)
//   WELDLOG                 OK then one token per change, in order:
//                           on:<cycle>:<job> ARCON rose, done:<cycle> arc done
//                           rose, off:<cycle> ARCON fell, idle:<cycle> arc done
//                           fell; <cycle> counts bus cycles
//   FORCE <mm> <N/mm> [<nx> <ny> <nz>]
//                           attach the force sensor (maker 18, model 0) with a
//                           contact plane <mm> below the present TCP along the
//                           outward normal (default 0 0 1, base axes) and the
//                           stiffness
//   FORCE OFF               detach it; the sensor words read zero
//   SLAVE <pos> <0|1>       slave pos (0..7) of the bus leaves it (0) or comes
//                           back (1): a bus fault that clears by itself
//   HOLD <ms>               the 10 ms task cycle runs no cycle for ms (1..60000)
//   MHOLD <ms>              the motion thread runs no cycle for ms (1..80)
//                           milliseconds from its next one, as a cycle kept off
//                           its CPU; answered once the hold has begun
//
// Answers are "OK ..." or "ERR <why>". The devices run in the bus thread's
// cycle hooks of the board positions; the commands hand their settings over
// through a mutex that the hooks only try, and atomics.

#include <stddef.h>
#include <stdint.h>

#define SIMDEV_ENV "ROBOT_SIM_DEVICES"
#define SIMDEV_LINE_MAX 256

enum SimDevVerb {
    SIMDEV_DI,
    SIMDEV_OUT,
    SIMDEV_WELDER,
    SIMDEV_WELDER_OFF,
    SIMDEV_WELDLOG,
    SIMDEV_FORCE,
    SIMDEV_FORCE_OFF,
    SIMDEV_SLAVE,
    SIMDEV_HOLD,
    SIMDEV_MOTION_HOLD,
};

struct SimDevCommand {
    SimDevVerb verb;
    int di, on;                            // DI; SLAVE: di the position
    int arcDo, job1, doneDi, onMs, offMs;  // WELDER; HOLD: onMs the hold
    double depth, stiffness, normal[3];    // FORCE, the normal of unit length
};

// Parses one control line (without or with its line end). Returns 0, or -1
// with the reason in error.
int SimDevParse(const char *line, SimDevCommand *cmd, char *error, size_t errorSize);

// Carries out a parsed command; writes the answer line (no line end).
void SimDevExecute(const SimDevCommand *cmd, char *answer, size_t answerSize);

// Parses and carries out one line.
void SimDevHandleLine(const char *line, char *answer, size_t answerSize);

// Installs the cycle hooks of the cabinet board (position 0) and the tool-end
// board (position 7) with only the gripper attached and no DI driven;
// removes them.
void SimDevAttachHooks(void);
void SimDevDetachHooks(void);

// The hooks' work of one bus cycle, as the simulated bus calls it.
void SimDevCabinetCycle(void);
void SimDevToolCycle(void);

// At start-up: installs the hooks and, when ROBOT_SIM_DEVICES is set, serves
// the control socket on a thread of its own. Returns 0 (also when unset), -1
// when the socket cannot be opened.
int SimDevStart(void);
// Closes the socket and ends its thread; the hooks stay.
void SimDevStop(void);

#endif
