#ifndef PERIDRV_JDEVLASERSCRIPT_H
#define PERIDRV_JDEVLASERSCRIPT_H

// Laser-sensor access for user device scripts: the script opens the sensor
// connection, reads the pending requests, exchanges raw bytes and reports
// the results back into the driver's data block, or runs single passes of
// the driver's command cycle for a built-in protocol.

#include <stdint.h>

// Device types whose protocol the script itself speaks.
#define LASER_SCRIPT_TYPE_A 199
#define LASER_SCRIPT_TYPE_B 200
#define LASER_CTRL_BYTES 11
#define LASER_SCRIPT_STATE_BYTES 8
#define LASER_SCRIPT_STATE_FLOATS 12

// ComCmd 1 connects (0, or 1 when it failed), 101 closes (0), any other
// gives -1; the settings are stored whatever ComCmd is.
int jcmSetLaserSensorCom(uint8_t ComCmd, const char *ipaddr, int port, uint16_t ms_period, int16_t device_type,
                         uint8_t lts_refcoord, int keepIdle, int keepInterval, int keepCount);
// The 11 control bytes (request flags and weld_id). 0.
int jcmGetLaserSensorCtrl(uint8_t *Ctrlcmd);
// Script types: takes the script's 8 state bytes and 12 floats; other
// types: one pass of the command cycle with that protocol. 1.
int jcmGetLaserSensorState(int16_t device_type, uint8_t *state_u8, float *state_float);
// Script types: len 0 to 10 copies that control byte only, other values all
// 11; other types: all 11 and one pass of the command cycle. 0.
int jcmSetLaserSensorCtrl(int16_t device_type, uint8_t *Ctrlcmdbuff, int len);
// One raw exchange of len (0 to 20) request bytes; rdbackbuff gets the 30
// reply bytes (zeros when not connected): 0, or -1 (a failed exchange closes
// the connection; a length out of range sends nothing).
int jcmReadLaserSensorRegs(int16_t len, uint8_t *wrbuff, uint8_t *rdbackbuff);
// The first two bytes as a signed 16-bit value, high byte first.
int jcmWriteLaserSensorRegs(int16_t len, uint8_t *wrValue, uint8_t *rcvbuff);
uint16_t jcmSetTwoByte(uint8_t *wrValue);
// enable 1: closes and makes up to num connection tries period seconds
// apart. The connection flag.
int jcmReconnectLaserSensorCom(uint8_t enable, const char *ipaddr, uint16_t port, uint16_t period, int16_t num);
// 1 while a connect command stands and the sensor is not connected.
void jdevGetLTSErrorState(uint16_t *error_state);

#endif
