#ifndef PERIDRV_SERIAL_H
#define PERIDRV_SERIAL_H

// Serial lines of the peripheral drivers: opening a port (a system path,
// resolved under the root directory) and its line settings.

// The descriptor, read-write, not the controlling terminal and with blocking
// reads; -1 on failure.
int open_port(const char *path);

// Raw mode, the rate (4000000, 3000000, 2000000, 1500000, 115200, 4800 and
// 2400 baud; anything else gives 9600), 7 or 8 bits, parity 'E', 'N' or 'O',
// 1 or 2 stop bits; a read returns as soon as one byte is there. 0 or -1.
int set_opt(int fd, int nSpeed, int nBits, char nEvent, int nStop);

#endif
