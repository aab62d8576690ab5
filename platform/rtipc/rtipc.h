#ifndef PLATFORM_RTIPC_RTIPC_H
#define PLATFORM_RTIPC_RTIPC_H

// Inter-process datagram sockets of the buffer protocol, addressed by port
// labels. A socket is an AF_UNIX datagram socket; a label names the file
// <root>/run/rtipc/<label> under the path root, where the socket that bound
// it receives. Every call returns what the matching socket call returns
// (-1 with errno set on failure).

#include <stddef.h>
#include <sys/types.h>

#define RTIPC_BUFP_BUFSZ 16384  // receive buffer size of a labelled socket
#define RTIPC_LABEL_MAX 32      // label length, its end included

int rtipcBufpSocket(void);
// Buffer size (bytes) and port label, both before bind or connect.
int rtipcSetBufferSize(int fd, size_t bytes);
int rtipcSetLabel(int fd, const char *label);
// Port -1: by label (the only addressing supported).
int rtipcBind(int fd, int port);
int rtipcConnect(int fd, int port);
// Blocking receive and send of one datagram.
ssize_t rtipcRecv(int fd, void *buf, size_t len);
ssize_t rtipcSend(int fd, const void *buf, size_t len);
// Closes the socket; the bound label's file goes with it.
int rtipcClose(int fd);

#endif
