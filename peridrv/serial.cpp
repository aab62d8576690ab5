/*
 * Opens a serial device and programs its line. open_port maps the path through SysPath and hands
 * back a descriptor, which set_opt then configures; no state is kept between the two calls, so the
 * caller owns the descriptor and closes it.
 */
#include "peridrv/serial.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "basetools/sysroot.h"

int open_port(const char *path)
{
    char host[1024];
    if (SysPath(path, host, sizeof host) != 0) return -1;
    int fd = open(host, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fcntl(fd, F_SETFL, 0) < 0) {
        printf("fcntl failed!\n");
        close(fd);
        return -1;
    }
    return fd;
}

namespace {

speed_t LineSpeed(int nSpeed)
{
    switch (nSpeed) {
    case 4000000: return B4000000;
    case 3000000: return B3000000;
    case 2000000: return B2000000;
    case 1500000: return B1500000;
    case 115200: return B115200;
    case 4800: return B4800;
    case 2400: return B2400;
    default: return B9600;
    }
}

}  // namespace

int set_opt(int fd, int nSpeed, int nBits, char nEvent, int nStop)
{
    struct termios oldtio, newtio;
    if (tcgetattr(fd, &oldtio) != 0) {
        perror("SetupSerial 1");
        return -1;
    }
    // Starting from zero, not from oldtio, drops whatever the port was set to before; reading
    // oldtio only proves that fd is a terminal. Zero also means CS5, so an nBits other than 7 or 8
    // leaves 5-bit characters.
    memset(&newtio, 0, sizeof newtio);
    newtio.c_cflag |= CLOCAL | CREAD;
    newtio.c_cflag &= ~CSIZE;
    newtio.c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG);
    newtio.c_oflag &= ~OPOST;
    if (nBits == 7) newtio.c_cflag |= CS7;
    if (nBits == 8) newtio.c_cflag |= CS8;
    switch (nEvent) {
    case 'E':
        newtio.c_cflag |= PARENB;
        newtio.c_cflag &= ~PARODD;
        newtio.c_iflag |= INPCK | ISTRIP;
        break;
    case 'O':
        newtio.c_cflag |= PARENB | PARODD;
        newtio.c_iflag |= INPCK | ISTRIP;
        break;
    case 'N':
        newtio.c_cflag &= ~PARENB;
        break;
    default:
        break;
    }
    const speed_t speed = LineSpeed(nSpeed);
    cfsetispeed(&newtio, speed);
    cfsetospeed(&newtio, speed);
    if (nStop == 1) newtio.c_cflag &= ~CSTOPB;
    if (nStop == 2) newtio.c_cflag |= CSTOPB;
    newtio.c_cc[VMIN] = 1;
    newtio.c_cc[VTIME] = 0;
    // Bytes received but not yet read are dropped, so that none from before the new settings
    // reaches the first read.
    tcflush(fd, TCIFLUSH);
    if (tcsetattr(fd, TCSANOW, &newtio) != 0) {
        perror("com set error");
        return -1;
    }
    return 0;
}
