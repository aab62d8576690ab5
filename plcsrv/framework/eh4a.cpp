// Exception reports and the per-thread signal functions.

#include "plcsrv/framework/eh4a.h"

#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "plcsrv/framework/gftd.h"
#include "plcsrv/framework/gftm.h"
#include "plcsrv/framework/kelm.h"

// Builds exception reports and ties each thread to its own signal recovery object. A report is
// gathered line by line in one string and handed to the log file in a single call, while its code
// and detail line stay behind for EH4A_get_exception. The signal functions fetch the thread's
// object through a pthread key made once per process, then leave the work to EHSignalHandler.
int g_print_eh = 0;

namespace {

int g_error_code;
char g_error_text[512];

KELM_KEY s_key;
int s_key_result = -1;
// Set only once s_key exists, so that a signal arriving earlier does not make
// EH4A_thread_handler_if_any read a key not yet created.
volatile sig_atomic_t s_key_ready;
GFTD_ONCE_TYPE s_once = GFTD_ONCE_INIT;
// Thread-local storage starts zeroed, so current_event is null until signal_install although the
// constructor sets nothing.
thread_local EHSignalHandler t_handler;

void make_key()
{
    s_key_result = GFTD_create_key(&s_key);
    if (s_key_result != 0) return;
    s_key_ready = 1;
    GFTD_set_specific_data(s_key, &t_handler);
}

// The key is made once, so a failure in make_key stays in s_key_result and every later call
// returns null. A thread that finds no value under the key stores its own t_handler there.
EHSignalHandler *thread_handler()
{
    int rc = GFTD_once_init(&s_once, make_key);
    if (rc != 0) {
        KELM_logging(EH4A_NO_THREAD_HANDLER, __FILE__, __LINE__, " GFTD_once_init failed.");
        return nullptr;
    }
    rc = s_key_result;
    void *value = nullptr;
    if (rc == 0) rc = GFTD_get_specific_data(s_key, &value);
    if (rc == 0 && value == nullptr) {
        rc = GFTD_set_specific_data(s_key, &t_handler);
        value = &t_handler;
    }
    if (rc != 0) {
        KELM_logging(EH4A_NO_THREAD_HANDLER, __FILE__, __LINE__, "thread spefic failed:0x%x", rc);
        return nullptr;
    }
    return (EHSignalHandler *)value;
}

void emit(std::string &out, const char *line)
{
    out += line;
    out += '\n';
    if (g_print_eh != 0) printf("%s\n", line);
}

}  // namespace

// The width is a minimum: 5 gives "ER-00005 ", and -2147483648 gives 15 characters, which with the
// end byte just fill the 16-byte buffer.
int error_to_string(int code, char *buffer, int size)
{
    (void)size;
    if (code == 0)
        sprintf(buffer, "OK");
    else
        sprintf(buffer, "ER-%05d ", code);
    return 0;
}

int eh4a_get_path(char *text)
{
    (void)text;
    return 0;
}

int EH4A_show_exception(int code, const int *linked, const char *path, int line,
                        const char *format, ...)
{
    KELM_timestamp now = {0, 0};
    char timeText[32] = "";
    int rc = GFTM_get_timestamp(&now);
    if (rc == 0) rc = GFTM_time_to_string(now, timeText);
    if (rc != 0) {
        printf("fd open error!\n");
        return rc;
    }
    int fd = KELM_open_file(EH4A_EXCEPTION_FILE, O_RDWR | O_APPEND, 1, EH4A_EXCEPTION_LIMIT);
    if (fd < 0) {
        printf("fd open error!\n");
        return 0;
    }

    std::string report;
    char buf[600];
    snprintf(buf, sizeof buf, "TIME        : %s ", timeText);
    emit(report, buf);
    const char *name = path != nullptr ? path : "";
    const char *slash = strrchr(name, '/');
    snprintf(buf, sizeof buf, "FILE_INFO   : %s: %d", slash != nullptr ? slash + 1 : name, line);
    emit(report, buf);
    if (code != 0) {
        char codeText[16];
        error_to_string(code, codeText, sizeof codeText);
        std::string err = std::string("SYSTEM_ERROR: ") + codeText;
        // With code 12 and linked codes 5, 7, 0 the line reads "SYSTEM_ERROR: ER-00012 ( linked to
        // ER-00005 ER-00007 )".
        if (linked != nullptr) {
            err += "( linked to ";
            for (int i = 0; i < EH4A_MAX_LINKED && linked[i] != 0; i++) {
                error_to_string(linked[i], codeText, sizeof codeText);
                err += codeText;
            }
            err += ")";
        }
        emit(report, err.c_str());
    } else {
        emit(report, "SYSTEM_EVENT: OK");
    }
    char message[1024] = "";
    if (format != nullptr) {
        va_list ap;
        va_start(ap, format);
        vsnprintf(message, sizeof message, format, ap);
        va_end(ap);
    }
    // Holds 256 characters, 14 of them the label, so a longer message is cut to its first 242.
    char detail[257];
    snprintf(detail, sizeof detail, "DETAIL      : %s", message);
    emit(report, detail);
    g_error_code = code;
    snprintf(g_error_text, sizeof g_error_text, "%s", detail);
    emit(report, std::string(57, '-').c_str());

    KELM_write_text(fd, report.data(), report.size());
    close(fd);
    return 0;
}

int EH4A_get_exception(int *code, char *text)
{
    if (code != nullptr) *code = g_error_code;
    if (text != nullptr) snprintf(text, sizeof g_error_text, "%s", g_error_text);
    return 0;
}

// Reads the key directly, because the GFTD call can log. The result is also null when the key
// exists but this thread has not yet been through thread_handler.
EHSignalHandler *EH4A_thread_handler_if_any(void)
{
    if (!s_key_ready) return nullptr;
    return (EHSignalHandler *)pthread_getspecific((pthread_key_t)s_key);
}

int EH4A_signal_install(void)
{
    EHSignalHandler *h = thread_handler();
    return h != nullptr ? h->signal_install() : EH4A_NO_THREAD_HANDLER;
}

int EH4A_signal_uninstall(void)
{
    EHSignalHandler *h = thread_handler();
    return h != nullptr ? h->signal_uninstall() : EH4A_NO_THREAD_HANDLER;
}

EH4A_CURR_EVENT *EH4A_current_event(void)
{
    EHSignalHandler *h = thread_handler();
    return h != nullptr ? h->get_current_event() : nullptr;
}

// The number is one static value for the whole process; the thread's object only has to exist.
int EH4A_set_nr_sigsegv(int number)
{
    if (thread_handler() == nullptr) return EH4A_NO_THREAD_HANDLER;
    EHSignalHandler::set_signal_number(number);
    return 0;
}

int EH4A_nr_sigsegv(void)
{
    if (thread_handler() == nullptr) return EH4A_NO_THREAD_HANDLER;
    return EHSignalHandler::get_signal_number();
}

// Makes the thread's object if needed. With a recovery point set, singnal_handler jumps there and
// this call does not return.
void EH4A_signal_handler(int number, int code)
{
    (void)code;
    if (thread_handler() == nullptr) return;
    EHSignalHandler::singnal_handler(number);
}
