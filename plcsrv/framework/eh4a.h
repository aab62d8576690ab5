#ifndef PLCSRV_FRAMEWORK_EH4A_H
#define PLCSRV_FRAMEWORK_EH4A_H

// Exception reports of the PLC library's framework, written to
// "./Log/EH/EH_exception_log" (the folder is not made), and the signal
// functions over each thread's EHSignalHandler.

#include "plcsrv/framework/ehsg.h"

#define EH4A_EXCEPTION_FILE "./Log/EH/EH_exception_log"
#define EH4A_EXCEPTION_LIMIT 10485760L  // bytes; a larger file is emptied first
#define EH4A_NO_THREAD_HANDLER 0x3F48   // the thread's handler object cannot be had
#define EH4A_MAX_LINKED 10

// When non-zero, each report line is also printed on standard output; 0.
extern int g_print_eh;

// Writes one report: time, source file and line, the code with up to ten
// linked codes (ending at the first 0; null for none) and the detail text.
// 0, or the time service's code when the time text cannot be made.
int EH4A_show_exception(int code, const int *linked, const char *path, int line,
                        const char *format, ...) __attribute__((format(printf, 5, 6)));
// The last report's code and its detail line (512 bytes). 0.
int EH4A_get_exception(int *code, char *text);
// "OK" for 0, else "ER-%05d "; the buffer holds 16 bytes, size is not used.
int error_to_string(int code, char *buffer, int size);
// Does nothing.
int eh4a_get_path(char *text);

// The calling thread's handler object, made on first use: 0, or
// EH4A_NO_THREAD_HANDLER (null for EH4A_current_event) when it cannot be had.
int EH4A_signal_install(void);
int EH4A_signal_uninstall(void);
EH4A_CURR_EVENT *EH4A_current_event(void);
int EH4A_set_nr_sigsegv(int number);
int EH4A_nr_sigsegv(void);
void EH4A_signal_handler(int number, int code);

// The calling thread's handler object when it has one, else null; safe in
// a signal handler (it makes nothing and logs nothing).
EHSignalHandler *EH4A_thread_handler_if_any(void);

#endif
