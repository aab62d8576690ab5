#ifndef CMDIFACE_TASKMODULES_KXCMDLUAMAINTAIN_H
#define CMDIFACE_TASKMODULES_KXCMDLUAMAINTAIN_H

// Maintenance commands: the seams the tests replace, and the checks of the
// names the commands take from clients.

#include <stdint.h>
#include <time.h>

#include <string>

// Sets the system clock (clock_settime by default). 0 or -1.
typedef int (*SystemClockSetter)(const struct timespec *when);
void kxMaintainSetClockFunction(SystemClockSetter fn);

// Parses "YYYY-MM-DD" and "HH:MM:SS" as local time; false for any other
// text or a day that does not exist.
bool kxMaintainParseDateTime(const char *date, const char *time, struct timespec *out);

// A transfer file for a slave: a plain name in /tmp/, given bare or with
// that folder. Host path into out; false for any other name.
bool kxMaintainSlaveFilePath(const char *name, std::string *out);

// "GetControlBoxNetMacAddr" has no lookup wired in: 0, address untouched.
int GetCtrlBoxNetMacAddress(uint8_t port, char *address);

#endif
