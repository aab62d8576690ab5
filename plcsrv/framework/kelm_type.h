#ifndef PLCSRV_FRAMEWORK_KELM_TYPE_H
#define PLCSRV_FRAMEWORK_KELM_TYPE_H

// Basic types of the PLC telegram library: the IEC 61131 names its record
// layouts are written in, the framework's own scalars and its two time
// records.

#include <pthread.h>
#include <stdint.h>

// IEC 61131 basic types. Bool is a byte, not C++ bool: telegram bytes other
// than 0 and 1 land in it. SInt is unsigned as the target's plain char is,
// so that 255 never reads as -1 on a machine whose char is signed.
typedef uint8_t Bool;
typedef uint8_t Byte;
typedef uint16_t Word;
typedef uint32_t DWord;
typedef unsigned char SInt;
typedef int16_t Int;
typedef int32_t DInt;
typedef uint8_t USInt;
typedef uint16_t UInt;
typedef uint32_t UDInt;
typedef float Real;
typedef double LReal;
typedef char Char;
typedef int16_t Date;
typedef uint32_t Time_Of_Day;
typedef uint32_t Time;
typedef int64_t LTime;
typedef int64_t Date_And_Time;
typedef int64_t LDT;

// The framework's scalars.
typedef int32_t KELM_INT32;
typedef uint32_t KELM_UINT32;
typedef int64_t KELM_INT64;
typedef long KELM_LONG;
typedef double KELM_DOUBLE;
typedef char KELM_CHAR;
typedef KELM_INT32 KELM_BOOL;      // 0 false, anything else true; 1 when returned
typedef KELM_INT32 KELM_KEY;       // a thread-specific data slot
typedef pthread_t KELM_TID;        // the whole platform thread handle
typedef KELM_INT32 KELM_TIMER_ID;  // 0 is never a timer
typedef KELM_INT32 KELM_PID;
typedef void *KELM_LPVOID;
typedef void *(*KELM_START_ROUTINE)(void *);
typedef KELM_START_ROUTINE thread_func;

// A wall-clock instant (seconds since 1970-01-01 UTC) or a duration.
struct KELM_TIME_VALUE {
    KELM_LONG tm_sec;
    KELM_LONG tm_usec;  // 0 to 999999
};
typedef KELM_TIME_VALUE KELM_timestamp;

// A local calendar time.
struct GFTM_STANDARD_TIME_STRUCT {
    KELM_INT32 year;  // four digits
    KELM_INT32 month;  // 1 to 12
    KELM_INT32 day;
    KELM_INT32 hour;
    KELM_INT32 minute;
    KELM_INT32 second;
    KELM_INT32 week;  // 0 Sunday to 6 Saturday
};

#endif
