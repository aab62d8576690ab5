#ifndef INCLUDE_PERIDRV_TYPES_H
#define INCLUDE_PERIDRV_TYPES_H

// Shared records of the peripheral drivers.

#include <stdint.h>

// One laser seam reading: sensor frame, mm and degrees.
typedef struct {
    uint8_t idenify;  // 1 when a seam was found
    float x, y, z;
    float a, b, c;
} WELD_POS;

// Laser seam sensor's camera state: 1 on, 0 off.
typedef struct {
    uint8_t laser_state;
    uint8_t search_state;
    uint8_t track_state;
} CAMERA_STATUS;

// Settings of the laser seam sensor's next connection.
typedef struct {
    char ip[20];
    int32_t port;
    int32_t period_ms;
    int32_t protocol_id;
    uint8_t ref_coordsys;  // 0 camera frame, 1 laser frame
} LASERSENSOR_INFO;

// Torque system's state: also the wire layout of its state frames' payload
// and of the port 8064 frame, so it has no padding.
#pragma pack(push, 1)
typedef struct {
    uint16_t motion_state;
    uint16_t input_io_state;
    uint16_t output_io_state;
    uint16_t lock_result;
    uint16_t error_code;
    uint16_t task_runtime;
    double feed_turns;
    double feed_rev;
    double feed_torque;
    uint16_t work_state;
    uint8_t control_mode;
    uint8_t current_unit;
} TORQUE_SYS_STATE;
#pragma pack(pop)
static_assert(sizeof(TORQUE_SYS_STATE) == 40, "torque state frame layout");

// One command for the torque system's command connection.
typedef struct {
    int32_t cmd_id;
    char cmd_content[4096];  // terminated text
} TORQUE_SYS_CMD;

#endif
