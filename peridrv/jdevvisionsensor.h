#ifndef PERIDRV_JDEVVISIONSENSOR_H
#define PERIDRV_JDEVVISIONSENSOR_H

// Vision sensor over TCP: trigger strings out, text frames in, each checked
// and decoded against the package description file.

#include <stdint.h>

#define VS_CONFIG_FILE "/usr/local/etc/controller/ex_device.config"
#define VS_CONFIG_SECTION "VisionSensor"
#define VS_PKG_DES_FILE "/root/robot/vision_pkg_des.txt"
#define VS_NAME_MAX 15
#define VS_VALUES_MAX 255
#define VS_VALUE_TEXT_MAX 19

// The last decoded frame: its name and one 4-byte slot per item (float for
// "r32", int32 for "i32"); frames counts every decoded frame.
typedef struct {
    char name[VS_NAME_MAX + 1];
    int count;
    union {
        float r32;
        int32_t i32;
    } value[VS_VALUES_MAX];
    uint32_t frames;
} VS_DATA;

void *VisionSensorDriverMainThread(void *arg);
// Starts the reception thread (detached); 0, or -1.
int VisionSensorDriverStart(void);
// 1 while a reception thread started here has not ended.
int VisionSensorDriverRunning(void);
// 0, or -1 with the reason on the error output.
int jdevParseVSData(char *buff, int nlen);
int jdevvsCameraTrigger(uint8_t trig_mode, char *trig_string);
void jdevGetVSConnectionState(uint8_t *con_state);
void jdevSetVSConnectionState(uint8_t con_state);
// Shuts the connection down; the driver thread closes it as it ends.
void jdevCloseVSConSocket(void);
// Copy of the last decoded frame; 0.
int jdevGetVSData(VS_DATA *data);

#endif
