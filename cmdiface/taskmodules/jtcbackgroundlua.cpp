/*
 * Runs user Lua programs in threads of their own and steers them through one state word per slot.
 * A start claims a stopped slot, stores name and state, and creates a thread that writes a looping
 * wrapper around the program and runs that wrapper. Pause, resume and delete do not touch the
 * thread: they change the word, which the wrapper looks at between passes, so a pass in progress
 * runs to its end. Successful changes are written to the configuration, from which start-up
 * refills the slots. The user variables are separate, held in memory behind a read-write lock.
 */
#include "cmdiface/taskmodules/jtcbackgroundlua.h"
#include "cmdiface/taskmodules/jtcbackgroundlua_testhooks.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <lua5.2/lua.hpp>
#include <string>

#include "basetools/sharedword.h"
#include "basetools/sysroot.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/taskmodules/jtcpointtable.h"

// Static storage starts zeroed, so before the configuration is loaded each slot is STOPPED with an
// empty name. Threads hold pointers to their elements, so the array must stay in place.
BACKGROUND_THREAD_STATE bg_thread_state[MAX_THREADS];
pthread_mutex_t bg_thread_name_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

const char kConfig[] = "/usr/local/etc/controller/ex_device.config";

// The variables start at 0 and are not part of the saved configuration, so unlike the slots they
// are lost when the process ends.
float user_var[USER_VAR_SIZE];
pthread_rwlock_t user_var_rwlock = PTHREAD_RWLOCK_INITIALIZER;
BgLuaStateHook stateHook = nullptr;

ThreadState stateOf(int i) { return SharedLoad(bg_thread_state[i].state); }
void setState(int i, ThreadState s) { SharedStore(bg_thread_state[i].state, s); }

// Section and keys of a slot in the configuration, numbered from 1.
struct SlotKeys {
    char section[32], name[32], state[32];
};
SlotKeys slotKeys(int index)
{
    SlotKeys k;
    snprintf(k.section, sizeof k.section, "BGThread%dInfo", index + 1);
    snprintf(k.name, sizeof k.name, "BGNAME%d", index + 1);
    snprintf(k.state, sizeof k.state, "BGSTATE%d", index + 1);
    return k;
}

// First slot of the name whose state passes the test, or -1.
template <typename Test>
int findSlot(const char *name, Test test)
{
    // The result doubles as the loop condition, so the lowest matching slot wins and there is a
    // single unlock. The test runs with the mutex held and must not take it again.
    int found = -1;
    pthread_mutex_lock(&bg_thread_name_mutex);
    for (int i = 0; i < MAX_THREADS && found < 0; i++)
        if (strcmp(bg_thread_state[i].name, name) == 0 && test(stateOf(i))) found = i;
    pthread_mutex_unlock(&bg_thread_name_mutex);
    return found;
}

void setName(int i, const char *name)
{
    pthread_mutex_lock(&bg_thread_name_mutex);
    // Clearing the whole field first leaves no tail of a longer earlier name behind the new one.
    memset(bg_thread_state[i].name, 0, sizeof bg_thread_state[i].name);
    snprintf(bg_thread_state[i].name, sizeof bg_thread_state[i].name, "%s", name);
    pthread_mutex_unlock(&bg_thread_name_mutex);
}

// Copies the name out under the mutex, so callers can print it or write files without holding the
// lock.
void copyName(const BACKGROUND_THREAD_STATE *slot, char *out, size_t size)
{
    pthread_mutex_lock(&bg_thread_name_mutex);
    snprintf(out, size, "%s", slot->name);
    pthread_mutex_unlock(&bg_thread_name_mutex);
}

// Name and state must be set before this call, because the new thread reads the name from the slot
// as soon as it runs.
int startSlot(int i)
{
    if (SysThreadCreate(&bg_thread_state[i].thread, "bglua", 1, 21, 1, ThreadFunction, &bg_thread_state[i]) != 0)
        return -1;
    return 0;
}

// Lua string literal of a name: backslash, quote and control characters
// escaped, so any name reads back unchanged.
void appendLiteral(std::string &out, const char *name)
{
    out += '"';
    // The bytes are read as unsigned so that those from 0x80 up, as in UTF-8 names, are not
    // negative and do not fall into the control character branch.
    for (const unsigned char *p = (const unsigned char *)name; *p != '\0'; p++) {
        if (*p == '\\' || *p == '"') {
            out += '\\';
            out += (char)*p;
        } else if (*p < 0x20 || *p == 0x7f) {
            char esc[8];
            // Three digits are needed because Lua reads up to three after a backslash. A newline
            // followed by the digit 1 becomes \0101, which reads back as byte 10 and then 1; a
            // shorter \101 would be the letter e.
            snprintf(esc, sizeof esc, "\\%03u", (unsigned)*p);
            out += esc;
        } else {
            out += (char)*p;
        }
    }
    out += '"';
}

// Polls once a millisecond instead of blocking in the lock call, and waits without a limit until
// the lock is obtained.
void lockRead(void)
{
    while (pthread_rwlock_tryrdlock(&user_var_rwlock) != 0) usleep(1000);
}

void lockWrite(void)
{
    while (pthread_rwlock_trywrlock(&user_var_rwlock) != 0) usleep(1000);
}

// The first slot of the name in state from goes to state to and is saved.
int moveState(const char *name, ThreadState from, ThreadState to, const char *done, const char *refused)
{
    const int i = findSlot(name, [from](ThreadState s) { return s == from; });
    if (i < 0) {
        // The text is used as a printf format, so both message arguments need exactly one %s.
        printf(refused, name);
        return -1;
    }
    // The state is stored before the save because jtcSaveConfig reads it back from the slot.
    setState(i, to);
    printf(done, name);
    jtcSaveConfig(i, &bg_thread_state[i]);
    return 0;
}

}  // namespace

// The pause call stands ahead of the delete check, so the delete state is read after a wait has
// ended and before the body runs again. The result is the full length needed, so a value of size
// or more means the text was cut.
int jtcBgLuaWrapperHead(const char *name, char *out, int size)
{
    std::string text = "while(1) do\nBackgroundLuaPause(";
    appendLiteral(text, name);
    text += ")\nlocal lua_stop = BackgroundLuaDelete(";
    appendLiteral(text, name);
    text += ")\nif(lua_stop == 1) then\nbreak\nend\n";
    return snprintf(out, (size_t)size, "%s", text.c_str());
}

int jtcBgLuaCreat(const char *name)
{
    if (!jtcPlainFileName(name) || strlen(name) > 123) return -1;  // "bak_" + name fits a file name
    // A paused program counts as started too and has to be resumed instead. This also keeps two
    // slots from using the same wrapper file.
    if (findSlot(name, [](ThreadState s) { return s != STOPPED; }) >= 0) {
        printf("Thread %s has started.\n", name);
        return -1;
    }
    // Only the state decides whether a slot is free; the name left by a stopped program is
    // overwritten.
    int slot = -1;
    for (int i = 0; i < MAX_THREADS && slot < 0; i++)
        if (stateOf(i) == STOPPED) slot = i;
    if (slot < 0) {
        printf("Over max threads limit,start failed");
        return -2;
    }
    setName(slot, name);
    setState(slot, RUNNING);
    if (startSlot(slot) != 0) {
        printf("Thread %s start failed.\n", name);
        return -1;
    }
    printf("Thread %s started.\n", name);
    jtcSaveConfig(slot, &bg_thread_state[slot]);
    return 0;
}

// The saved state is PAUSED, so after a restart the program gets its thread again but is still
// paused.
int jtcBgLuaPause(const char *name)
{
    return moveState(name, RUNNING, PAUSED, "Thread %s paused.\n", "Thread %s not found or not running.\n");
}

int jtcBgLuaResume(const char *name)
{
    return moveState(name, PAUSED, RUNNING, "Thread %s resumed.\n", "Thread %s not found or not paused.\n");
}

int jtcBgLuaDelete(const char *name)
{
    const int i = findSlot(name, [](ThreadState s) { return s != STOPPED; });
    if (i < 0) {
        printf("Thread %s not found or already stopped.\n", name);
        return -1;
    }
    // The thread is not joined: it leaves its loop when the wrapper next checks for the delete.
    setState(i, STOPPED);
    // This path must be built in the same way as in ThreadFunction, or the wrapper would stay on
    // disk.
    const std::string wrapper = SysPath((std::string(BGLUAFILEPATH) + "bak_" + name).c_str());
    // A failed removal is only reported, since the slot is already stopped.
    if (remove(wrapper.c_str()) != 0) fprintf(stderr, "Delete luaFilePathBak failed\n: %s\n", strerror(errno));
    printf("Thread %s deleted.\n", name);
    jtcSaveConfig(i, &bg_thread_state[i]);
    return 0;
}

float jtcReadUserVar(int index)
{
    if (index < 0 || index >= USER_VAR_SIZE) return 0.0f;
    lockRead();
    const float v = user_var[index];
    pthread_rwlock_unlock(&user_var_rwlock);
    return v;
}

int jtcWriteUserVar(int index, float value)
{
    if (index < 0 || index >= USER_VAR_SIZE) return -1;
    lockWrite();
    user_var[index] = value;
    pthread_rwlock_unlock(&user_var_rwlock);
    return 0;
}

// The size counts elements, not bytes: 128 is accepted and 512 is refused. One lock spans the
// copy, so the values belong to one moment.
int jtcGetAllUserVar(float *values, int size)
{
    if (size != USER_VAR_SIZE) {
        printf("Error user var size.");
        return -1;
    }
    lockRead();
    memcpy(values, user_var, sizeof user_var);
    pthread_rwlock_unlock(&user_var_rwlock);
    return 0;
}

// The states are loaded one by one without a common lock, so a change during the loop may show in
// later slots only.
int jtcGetAllThreadState(uint8_t *states, int size)
{
    if (size != MAX_THREADS) {
        printf("Error thread info size.");
        return -1;
    }
    for (int i = 0; i < MAX_THREADS; i++) states[i] = (uint8_t)stateOf(i);
    return 0;
}

// Index and slot must belong together, as one picks the keys and the other the values. Write
// results are only printed; the return value is 0 even when a write fails.
int jtcSaveConfig(int index, BACKGROUND_THREAD_STATE *slot)
{
    char name[sizeof slot->name];
    copyName(slot, name, sizeof name);
    const ThreadState state = SharedLoad(slot->state);
    printf("index : %d, info name is %s, state is %d\n", index, name, (int)state);
    SlotKeys k = slotKeys(index);
    printf("ConfigWrite NAME ,ret = %d\n", ConfigWriteString(kConfig, k.section, k.name, name));
    printf("ConfigWrite STATE ,ret = %d\n", ConfigWriteEntry(kConfig, k.section, k.state, (float)state));
    return 0;
}

int jtcGetConfig(void)
{
    for (int i = 0; i < MAX_THREADS; i++) {
        SlotKeys k = slotKeys(i);
        char name[256] = "";
        char value[256] = "";
        int line = 0;
        ThreadState state = STOPPED;
        if (ConfigFindEntry(kConfig, k.section, k.name, &line, value) != 0) value[0] = '\0';
        // Cut to 127 characters, the most a slot's name field can hold.
        snprintf(name, 128, "%s", value);
        value[0] = '\0';
        if (ConfigFindEntry(kConfig, k.section, k.state, &line, value) == 0) {
            // Text that is not a number gives 0, and a number such as 7 matches neither state, so
            // both leave the slot STOPPED.
            const int s = atoi(value);
            if (s == RUNNING || s == PAUSED) state = (ThreadState)s;
        }
        setName(i, name);
        setState(i, state);
        Write_Log(2, "index : %d, info name is %s, state is %d", i, name, (int)state);
    }
    return 0;
}

int jtcThreadInfoInit(void)
{
    jtcGetConfig();
    for (int i = 0; i < MAX_THREADS; i++) {
        const ThreadState s = stateOf(i);
        if (s != RUNNING && s != PAUSED) continue;
        // Names from the file pass the same check as a start.
        if (!jtcPlainFileName(bg_thread_state[i].name) || strlen(bg_thread_state[i].name) > 123) {
            Write_Log(3, "background program slot %d: name \"%s\" refused, not restarted", i + 1,
                      bg_thread_state[i].name);
            setState(i, STOPPED);
            continue;
        }
        if (startSlot(i) != 0) {
            printf("Thread %s start failed.\n", bg_thread_state[i].name);
            return -1;
        }
        // Spaces the starts 100 ms apart, which holds up the caller for up to 0.8 s with eight
        // programs.
        usleep(100000);
    }
    return 0;
}

int jtcBackgroundLuaInit(void)
{
    printf("jtcBackgroundLuaInit ");
    // A failure is only logged, so start-up goes on without the background programs.
    if (jtcThreadInfoInit() < 0) Write_Log(2, "jtcThreadInfoInit failed");
    return 0;
}

// Call it after the last access to a user variable, because the lock cannot be used once
// destroyed. It does not stop the program threads.
int jtcBackgroundLuaFree(void)
{
    pthread_rwlock_destroy(&user_var_rwlock);
    return 0;
}

// The pointer has no lock and is read when a thread has built its Lua state, so set it before
// starting a slot.
void jtcBgLuaSetStateHookForTest(BgLuaStateHook hook) { stateHook = hook; }

void *ThreadFunction(void *arg)
{
    BACKGROUND_THREAD_STATE *slot = (BACKGROUND_THREAD_STATE *)arg;
    Write_Log(2, "BACKGROUND_THREAD is %d", (int)syscall(SYS_gettid));
    char name[128];
    copyName(slot, name, sizeof name);
    const std::string folder = SysPath(BGLUAFILEPATH);
    const std::string programPath = folder + name;
    const std::string wrapperPath = folder + "bak_" + name;
    FILE *program = fopen(programPath.c_str(), "r");
    if (program == nullptr) {
        printf("Failed to open old file");
        return nullptr;
    }
    FILE *wrapper = fopen(wrapperPath.c_str(), "w");
    if (wrapper == nullptr) {
        printf("Failed to open new file");
        fclose(program);
        return nullptr;
    }
    // A stored name has at most 127 bytes, each escaped to at most four characters. Two copies
    // take 1016 characters at most, which with the fixed text fits easily.
    char head[4096];
    jtcBgLuaWrapperHead(name, head, sizeof head);
    fputs(head, wrapper);
    // Program lines are copied in pieces of up to 1023 characters.
    char line[1024];
    while (fgets(line, sizeof line, program) != nullptr) fputs(line, wrapper);
    // The leading newline keeps a last program line without a line end, or one ending in a
    // comment, from swallowing the closing lines. The delay stops an empty program from spinning.
    fputs("\nDelayMS(1)\nend\n", wrapper);
    fclose(program);
    // Closing writes out the buffered text, which must happen before Lua loads the file.
    fclose(wrapper);
    printf("load lua file name is %s\n", wrapperPath.c_str());

    lua_State *L = InitLuaEnv(nullptr);
    if (stateHook != nullptr) stateHook(L);
    // The file is compiled completely before it runs, so deleting it later does not disturb the
    // running program. The call encloses the whole loop, so a run-time error ends the program
    // instead of starting another pass.
    if (luaL_loadfile(L, wrapperPath.c_str()) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
        printf("lua run error : %s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    LuaClose(L);
    return nullptr;
}
