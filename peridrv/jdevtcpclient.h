#ifndef PERIDRV_JDEVTCPCLIENT_H
#define PERIDRV_JDEVTCPCLIENT_H

// TCP client helpers of the peripheral drivers, the task manager and the Lua
// socket functions. A socket number below 0 means "no socket".

#include <stdint.h>

// Connects to the dotted IPv4 address and port in up to five attempts, each
// waited at most 200 ms; the connected (blocking) socket, or -1.
int tcp_socket_connect(const char *str_ip, int port);

// Sends all len bytes: 0, or -1 on an error (the peer may have got a part).
int tcp_socket_send(int socket_id, const void *buff, int len);

// Receives once. timeout <= 0: blocking; 0, or -1 on an error. timeout > 0:
// the socket's receive time-out becomes timeout (whole seconds from 1 s on,
// microseconds below) and stays set; 0, or -2 when nothing was received.
// The count received is not returned: callers pass a zero-filled buffer.
int tcp_socket_recv(int socket_id, void *buff, int len, float timeout);

// Waits up to 200 ms for a pending connect of *fd: 0, or -1 (on a time-out
// the socket is closed, *fd becomes -1 and errno ETIMEDOUT).
int select_version(int *fd);

// Receives once with a receive time-out of nsec seconds: the receive's
// result, or -1 when the time-out cannot be set.
int timeout_recv(int socket, uint8_t *buf, int len, int nsec);

#endif
