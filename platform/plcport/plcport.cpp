/*
 * Serves a PLC over a loopback TCP port, one connection at a time, answering each complete input
 * image with the card's output image and write count. PlcPortStart opens the listener and starts
 * ServePlc, which gathers an image through ReadFull, passes it to the exchange callback and sends
 * the reply. Both threads share the stop flag: PlcPortStop raises it, and the 100 ms polls let a
 * waiting server notice it.
 */
#include "plcport.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static bool Stopping(struct PlcPort *port) { return __atomic_load_n(&port->stop, __ATOMIC_ACQUIRE) != 0; }

static bool ReadFull(struct PlcPort *port, int fd, uint8_t *buf, size_t len)
{
    size_t got = 0;
    while (got < len) {
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, 100);
        if (Stopping(port)) return false;
        if (r <= 0) continue;
        // TCP may deliver an image in pieces: after 100 of 256 bytes, the next call asks for the
        // remaining 156.
        ssize_t n = recv(fd, buf + got, len - got, 0);
        // Zero means the peer closed; a partly received image is dropped and never reaches the
        // exchange.
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

static void *ServePlc(void *arg)
{
    struct PlcPort *port = static_cast<struct PlcPort *>(arg);
    while (!Stopping(port)) {
        struct pollfd p = {port->listenFd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        int fd = accept4(port->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        uint8_t in[PLCPORT_IMAGE];
        uint8_t reply[PLCPORT_IMAGE + 4];
        while (ReadFull(port, fd, in, sizeof in)) {
            uint64_t count = 0;
            port->exchange(in, reply, &count);
            // Only the low 32 bits travel, so a count of 4294967301 arrives as 5.
            uint32_t be = htonl(static_cast<uint32_t>(count));
            memcpy(reply + PLCPORT_IMAGE, &be, 4);
            if (send(fd, reply, sizeof reply, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof reply)) break;
        }
        close(fd);
    }
    return nullptr;
}

void PlcPortStart(struct PlcPort *port, PlcPortExchange exchange, const char *who)
{
    const char *env = getenv("ROBOT_PLC_SIM_PORT");
    if (env == nullptr || *env == '\0' || port->running) return;
    int number = atoi(env);
    if (number <= 0 || number > 65535) return;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(number));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) != 0 || listen(fd, 1) != 0) {
        fprintf(stderr, "%s: PLC port: %s\n", who, strerror(errno));
        close(fd);
        return;
    }
    // Set before the thread is created, because ServePlc reads these fields at once.
    port->exchange = exchange;
    port->listenFd = fd;
    __atomic_store_n(&port->stop, 0, __ATOMIC_RELEASE);
    if (pthread_create(&port->server, nullptr, ServePlc, port) == 0) {
        port->running = 1;
    } else {
        close(fd);
        port->listenFd = -1;
    }
}

void PlcPortStop(struct PlcPort *port)
{
    if (!port->running) return;
    __atomic_store_n(&port->stop, 1, __ATOMIC_RELEASE);
    // Joined before the close, so the server never polls a descriptor number that has been closed
    // or reused.
    pthread_join(port->server, nullptr);
    close(port->listenFd);
    port->listenFd = -1;
    port->running = 0;
}
