#ifndef PLCSRV_FRAMEWORK_LOG_H
#define PLCSRV_FRAMEWORK_LOG_H

// Component trace of the PLC library's framework: a simulation mode and a
// trace mode for each two-letter component, kept in "./Log/LOG.cfg", and
// trace lines in "./Log/defaultLOG.log". Refusals are exception reports.

#include "plcsrv/framework/kelm_type.h"

#define LOG_MODE_FILE "./Log/LOG.cfg"
#define LOG_TRACE_FILE "./Log/defaultLOG.log"
#define LOG_TRACE_LIMIT 5242880L  // bytes; a larger trace file is emptied first
#define LOG_FAILURE 16100         // file, thread slot, unknown component on setting
#define LOG_INVALID 16102         // invalid parameter or component

enum LOG_SIM_MODE_ENUM {
    LOG_SIM_MODE_MIN = -1,
    LOG_SIM_DISABLED = 0,
    LOG_SIM_MODE_1 = 1,
    LOG_SIM_MODE_2 = 2,
    LOG_SIM_MODE_MAX = 3
};

enum LOG_TRACE_MODE_ENUM {
    LOG_TRACE_MODE_MIN = -1,
    LOG_TRACE_DISABLED = 0,
    LOG_TRACE_INT = 1,
    LOG_TRACE_EXT = 2,
    LOG_TRACE_INT_EXT = 3,
    LOG_TRACE_MODE_MAX = 4
};

// The components' settings; HT has no lines in the mode file.
extern int g_sim_mod_ro, g_trace_mod_ro;
extern int g_sim_mod_ip, g_trace_mod_ip;
extern int g_sim_mod_re, g_trace_mod_re;
extern int g_sim_mod_ta, g_trace_mod_ta;
extern int g_sim_mod_fa, g_trace_mod_fa;
extern int g_sim_mod_rh, g_trace_mod_rh;
extern int g_sim_mod_ht, g_trace_mod_ht;
extern int g_sim_mod_mg, g_trace_mod_mg;

// When non-zero, trace lines are also printed and the trace path reported; 0.
extern int g_print_tr;

// The component's modes (stored also when their range is then refused):
// 0, LOG_FAILURE or LOG_INVALID.
int LOG_get_mode(const char *comp, int *simMode, int *traceMode);
// 1 when the component's simulation mode is simMode; 0 otherwise and on
// every refusal.
KELM_BOOL LOG_check_sim_mode(const char *comp, int simMode);
// Stores both modes without a range test and rewrites the mode file.
int LOG_set_mode(const char *comp, int simMode, int traceMode);
// Appends "<time> <comp> <function> <message>"; the modes do not matter.
void LOG_trace(const char *comp, int direction, const char *function, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
// Does nothing; 0.
int LOG_get_path(char *text);
// Prints the task numbers; 0.
int tr4a_task_control_num(void);

#endif
