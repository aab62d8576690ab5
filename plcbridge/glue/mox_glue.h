#ifndef PLCBRIDGE_GLUE_MOX_GLUE_H
#define PLCBRIDGE_GLUE_MOX_GLUE_H

// The bridge's side of the PLC library: callback registration with the
// robot's identity and limits, the two periodic update threads and the
// feedback functions through which the controller link reports to the
// library.

#include <stdint.h>

#include "datasheet_types.h"

namespace plcbridge {

// Registers the bridge's callbacks with the library; every fieldbus thread
// calls it first.
void mox_init_functions(void);
// Sends the buffered moves (10 ms): update_cmdinfo and update_cmd_calling
// of the motion command table, until stopped.
void *thread_update_cmd_calling(void *arg);
// Cyclic position and state feedback (8 ms): kx_set_pos_cyc, the sleep,
// kx_get_system_state, until stopped.
void *thread_update_pos_cyc(void *arg);
// Run flag of the two update threads (1 at start); 0 ends them at their
// next pass.
extern volatile int moxUpdateThreadsRun;
// Body of both threads: beforeSleep, the sleep to the next period on an
// absolute schedule, afterSleep (may be null), while moxUpdateThreadsRun.
void mox_periodic(long periodMs, void (*beforeSleep)(void), void (*afterSleep)(void));

// One position pass: the latest controller state as the library's current
// position, tool, frame and speed override.
void kx_set_pos_cyc(void);
// Watches the library's remote-interface state; disables the robot when it
// drops to 0.
void kx_get_system_state(void);

// Power executor: disables the robot (also when the library's remote
// interface drops).
void mox_disable_robot_funs(void);

// Feedback to the library.
void mox_set_robot_motion_state_1(int cmdid, LRob_typeServerMotionStateEnum state, int32_t error_code,
                                  int32_t progress);
void mox_set_robot_motion_state_2(LRob_typeServerMotionStateEnum state, int error_code, int progress);
void mox_set_robot_motion_state(LRob_typeServerMotionStateEnum state, int error_code, int progress);
void mox_set_stop_completed(void);
void mox_set_interrupt_completed(void);
void mox_set_jog_distance_togo(bool togo);
void mox_robot_init_complete_set_operation_mode_to_mox(int op_mode);
void mox_set_current_pos(LRob_typeServerRobotPosition *pos, float speedOverride);

// Plain pass-throughs to the library.
void mox_set_ra_state(int transaction);
void mox_set_switch_sequence_need_resend(bool resend);
void mox_rl_server_state(int transaction, uint16_t *error_code);
void mox_interpreter(unsigned char *input, unsigned char *output);
void mox_get_log(char *msg);

struct MOXVAR_CMD_INFO_STRUCT;
// Refreshes the entry's state, type and state text from the library's
// active command register, looked up by its command id.
void mox_cmd_get_correspond_info(MOXVAR_CMD_INFO_STRUCT *entry);

// Observer of every feedback report and of the disable on a dropped remote
// interface (what: the function's name; cmdid -1, state and code 0 where
// the report carries none); nullptr removes it.
typedef void (*MoxFeedbackHook)(const char *what, int cmdid, int state, int code);
void mox_set_feedback_hook(MoxFeedbackHook hook);

}  // namespace plcbridge

#endif
