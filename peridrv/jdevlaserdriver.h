#ifndef PERIDRV_JDEVLASERDRIVER_H
#define PERIDRV_JDEVLASERDRIVER_H

// Laser seam-sensor driver: a real-time thread that connects to the sensor
// and runs the command cycle once per sensor period, the request operations
// of seam tracking and the readers of its results.

#include <pthread.h>
#include <stdint.h>

#include "peridrv/jdevlaserprotocol.h"
#include "peridrv_types.h"

#define LASER_RECV_TIMEOUT_US 500000

extern int32_t clientSocket;     // socket to the sensor, -1 when none
extern uint8_t g_lts_con_state;  // 1 while connected (SharedLoad/SharedStore)
extern uint8_t g_lts_refcoord;   // active reference frame: 0 camera, 1 laser
extern uint8_t s_tcpip_driver_exit;
extern pthread_mutex_t laserMutex;  // serialises the writers of the request flags

// Settings for the next connection. 0.
int kxexhalSetLaserSensorInfo(LASERSENSOR_INFO ls_info);
void jdrvSetLaserSensorInfo(LASERSENSOR_INFO sensor_info);

// Starts the driver thread: 0, or the thread library's error number.
int jdevTcpIpDriverCreate(void);
// Clears the connection flag and stops the driver thread (it does not close
// the socket: callers close it first with jdevCloseTcpIpSocket). 0.
int jdevTcpIpDriverDelete(void);
// Connects clientSocket with the stored settings: 0, or -1.
int jdevCreateConnection(void);
void jdevCloseTcpIpSocket(void);
void jdevGetLTSConnectionState(uint8_t *con_state);
void jdevSetLTSConnectionState(uint8_t con_state);
int jdevGetLaserSensorProtocolID(void);

// Requests: 0, or 1 for a flag other than 0 or 1 (nothing changes).
int jdevLaserTrackingLaserControl(uint8_t flag, uint8_t weld_id);
int jdevLaserTrackingTrackControl(uint8_t flag);  // returns 200 ms after setting
int jdevLaserTrackingSearchControl(uint8_t flag);

// Results. jdevGetWeldPos copies the position of the active frame (refer is
// not consulted): 0, or 1 with nothing copied for a frame other than 0 or 1.
int jdevGetWeldPos(uint8_t refer, WELD_POS *weld_pos);
int jdevGetCameraStatus(CAMERA_STATUS *camerasta);
int jdevGetWeldConfig(void);

// The sensor connection for the script access too: connects clientSocket to
// ip and port (0, or -1 with clientSocket -1), and one raw exchange on it
// (0; -1 when the send failed, -2 when the receive failed or got nothing;
// timeout <= 0 keeps the socket's receive time-out, else as tcp_socket_recv).
int jdevLaserConnectTo(const char *ip, int port);
int jdevLaserExchange(const uint8_t *request, int len, uint8_t *reply, float timeout);
// Sets the driver's 0.5 s receive time-out on clientSocket: 0, or -1.
int jdevLaserSetRecvTimeout(void);

// The driver thread in steps. Open clears the data block, connects, sets the
// 0.5 s receive time-out and marks the link up (0), or ends it (-1).
// jdevProcessCmd is one pass of the command cycle on clientSocket: each
// pending request in order, one request and one reply each.
int jdevLaserDriverOpen(void);
void jdevProcessCmd(void);

#endif
