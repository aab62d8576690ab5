#ifndef PLCBRIDGE_RCIHAL_RCI_STATE_H
#define PLCBRIDGE_RCIHAL_RCI_STATE_H

// State link to the controller's port 8081: the latest controller state,
// the checks made on it, and the reports its changes drive.

#include <pthread.h>

#include "clientlink_types.h"
#include "plcbridge/rcihal/rci_link.h"

namespace plcbridge {

// Power-state transitions handed to the library.
enum {
    RA_POWER_ENABLED_STATE = 2,
    RA_POWER_ENABLE_COMPLETE = 209,
    RA_POWER_ERROR = 211,
    RA_POWER_DISABLE = 217,
};

// Codes of the two state checks.
enum {
    ALARM_REBOOT_ROBOT = 4120,
    ALARM_CHECK_EMERG_STOP_BTN = 4121,
    SLAVE_COM_ERR = 4121,
    SERVO_ERR = 4122,
    SERVO_COM_ERR = 4123,
    BTN_BOX_STOP_SIGNAL = 4124,
    CTRL_BOX_ERR = 4125,
    STRANGE_POS_FLAG = 4126,
    COLLISION_ERR = 4128,
    INTERFERE_ALARM = 4131,
    SAFETYPLANE_ALARM = 4132,
    IO_ERR = 4133,
    GRIPPER_ERR = 4134,
    FILE_ERR = 4135,
    PARA_ERR = 4136,
    EXAXIS_OUT_SLIMIT_ERR = 4137,
    ROBOT_DISABLE = 4138,
    CMD_POINT_ERR = 27650,
    OUT_SFLIMIT_ERR = 27652,
};

// A state frame: "/f/bIII", the record, "III/b/f".
#define STATE_FRAME_LEN (static_cast<int>(sizeof(CTRL_STATE)) + 14)
#define STATE_RECV_BUF_SIZE 81920
#define STATE_FRAME_BUF_SIZE 16384

extern SOCKET_INFO socket_status;
// The latest state and the last handled values; the state thread replaces
// ctrl_state under ctrl_state_lock.
extern CTRL_STATE ctrl_state;
extern CTRL_STATE pre_ctrl_state;
extern pthread_mutex_t ctrl_state_lock;

// Copies the latest state as one frame gave it.
void ctrl_state_copy(CTRL_STATE *out);
// The enable state of the last handled frame, for threads other than the
// state thread.
int32_t pre_state_enable(void);

// Cuts the first state frame out of buf (fill bytes). Returns its length
// with the frame copied into frame, or 0 when no complete frame is there.
int buf_memory_handle(char *buf, int size, int *fill, char *frame, int frameSize);
// Appends received bytes and handles every complete state; returns the
// states handled.
int state_recv_bytes(char *buf, int *fill, const char *bytes, int n);

int check_robot_enable_error_state(SOCKET_INFO *s, const CTRL_STATE *state, const CTRL_STATE *pre_state);
int check_robot_motion_error_state(SOCKET_INFO *s, const CTRL_STATE *state, const CTRL_STATE *pre_state);
int report_error_warning(SOCKET_INFO *s, const CTRL_STATE *state);
int handle_recv_state_data(SOCKET_INFO *s, const CTRL_STATE *state, CTRL_STATE *pre_state);
// Forgets the remembered enable error, the alarm reports and any switch to
// automatic mode asked for under remote control.
void state_feedback_reset(void);
// The start-up's "Mode(1)" for a controller under remote control outside
// automatic mode: queued (303, immediate) unless the state link has asked for
// automatic mode already, since it would reach the controller after that
// request and undo it. Returns whether it was queued.
bool queue_startup_manual_mode(SOCKET_INFO *cmd);

}  // namespace plcbridge

#endif
