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
// Sends the buffered moves (10 ms).
void *thread_update_cmd_calling(void *arg);
// Cyclic position and state feedback (8 ms).
void *thread_update_pos_cyc(void *arg);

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

// Observer of every feedback report (what: the function's name; cmdid -1,
// state and code 0 where the report carries none); nullptr removes it.
typedef void (*MoxFeedbackHook)(const char *what, int cmdid, int state, int code);
void mox_set_feedback_hook(MoxFeedbackHook hook);

}  // namespace plcbridge

#endif
