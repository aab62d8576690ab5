#ifndef PERIDRV_JDEVLASERPROTOCOL_H
#define PERIDRV_JDEVLASERPROTOCOL_H

// Laser seam sensors: the shared sensor data block, and the requests and
// replies of the five supported sensor protocols.

#include <pthread.h>
#include <stdint.h>

#include "peridrv_types.h"

#define LASER_PROTOCOL_101 101
#define LASER_PROTOCOL_102 102
#define LASER_PROTOCOL_103 103
#define LASER_PROTOCOL_104 104
#define LASER_PROTOCOL_105 105

#define LASER_REQUEST_MAX 20
#define LASER_REPLY_SIZE 30

// Request flags are 1 while the command is pending; the flags and weld_id are
// single bytes written whole (SharedLoad/SharedStore), the results below them
// are stored and copied out under ltsbResultMutex.
typedef struct _LASER_TRACK_SENSOR_BLOCK {
    uint8_t weld_config_flag;         // command 1: select seam program weld_id
    uint8_t laser_on_flag;            // 2
    uint8_t laser_off_flag;           // 3
    uint8_t search_start_flag;        // 4
    uint8_t search_stop_flag;         // 5
    uint8_t track_on_flag;            // 6
    uint8_t track_off_flag;           // 7
    uint8_t camera_state_query_flag;  // 8
    uint8_t weld_pos_query_flag;      // 9 or 10; stays set: polled every cycle
    uint8_t weld_config_query_flag;   // 11
    uint8_t weld_id;
    uint8_t weld_config_state;  // seam program the sensor reports
    int32_t protocol_id;
    WELD_POS camera_ref_weld_pos;
    WELD_POS laser_ref_weld_pos;
    CAMERA_STATUS camera_status;
} LASER_TARCK_SENSOR_BLOCK;

// The 4-byte request of protocol 101, in wire order.
typedef struct {
    uint8_t rw_flag;
    uint8_t num_para;
    uint8_t cmd_id;
    uint8_t param;
} LASER_TRACK_SENSOR_CMD;

extern LASER_TARCK_SENSOR_BLOCK ltsb;
extern LASER_TRACK_SENSOR_CMD ltsc;
extern pthread_mutex_t ltsbResultMutex;

// Writes the request of command cmd (1 to 11) into buffer (room for 20
// bytes) and its length into buffer_size; 0 when the protocol has no request
// for it or the protocol is unknown. Always 0.
int jdevMakeDataPacket(int protocol_id, uint8_t cmd, uint8_t *buffer, int *buffer_size);

// Reads one reply from the zero-filled 30-byte buffer at fixed positions (len
// is not consulted) into ltsb: the reply's status byte for acknowledgements,
// 0 for data taken over or an unknown protocol, -1 for a reply not
// recognised (nothing changes).
int8_t jdevParseDataPacket(int protocol_id, uint8_t *buffer, uint8_t len);

#endif
