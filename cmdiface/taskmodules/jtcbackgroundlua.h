#ifndef CMDIFACE_TASKMODULES_JTCBACKGROUNDLUA_H
#define CMDIFACE_TASKMODULES_JTCBACKGROUNDLUA_H

// Background Lua programs: eight slots, each running one program of the
// background folder in a thread of its own through a generated wrapper that
// repeats the program body and checks pause and delete at the top of every
// pass. Slots are saved in ex_device.config and restarted at start-up. Also
// the 128 user variables shared by all programs.

#include <pthread.h>
#include <stdint.h>

struct lua_State;

#define MAX_THREADS 8
#define USER_VAR_SIZE 128
#define BGLUAFILEPATH "/usr/local/etc/controller/lua/backgroundlua/"

typedef enum ThreadState : int32_t { STOPPED = 0, RUNNING = 1, PAUSED = 2 } ThreadState;

typedef struct BACKGROUND_THREAD_STATE {
    pthread_t thread;
    char name[128];
    ThreadState state;
} BACKGROUND_THREAD_STATE;

extern BACKGROUND_THREAD_STATE bg_thread_state[MAX_THREADS];

// Guards the slots' names: the command thread writes one on a start, a
// program clears its own at its delete point, and both look slots up by name
// meanwhile. The states are shared words of their own.
extern pthread_mutex_t bg_thread_name_mutex;

// 0 started; -1 name refused, already running or paused, or no thread;
// -2 all slots taken.
int jtcBgLuaCreat(const char *name);
// State changes of the first matching slot, saved at once; 0 or -1.
int jtcBgLuaPause(const char *name);
int jtcBgLuaResume(const char *name);
int jtcBgLuaDelete(const char *name);

// User variables 0..127: a read outside gives 0, a write outside -1.
float jtcReadUserVar(int index);
int jtcWriteUserVar(int index, float value);
// size must be 128 (values) or 8 (states); else -1 and nothing copied.
int jtcGetAllUserVar(float *values, int size);
int jtcGetAllThreadState(uint8_t *states, int size);

// Section "BGThread<n>Info" with "BGNAME<n>" and "BGSTATE<n>", n = slot + 1. 0.
int jtcSaveConfig(int index, BACKGROUND_THREAD_STATE *slot);
int jtcGetConfig(void);
// Loads the slots and starts the running and paused ones. 0, or -1.
int jtcThreadInfoInit(void);
int jtcBackgroundLuaInit(void);
int jtcBackgroundLuaFree(void);
void *ThreadFunction(void *arg);

// The wrapper text of a program: the name as an escaped Lua string literal.
// Returns the length written (as snprintf) of the six head lines.
int jtcBgLuaWrapperHead(const char *name, char *out, int size);

#endif
