// Component trace modes and trace lines.

#include "plcsrv/framework/log.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "plcsrv/framework/eh4a.h"
#include "plcsrv/framework/gftd.h"
#include "plcsrv/framework/gftm.h"
#include "plcsrv/framework/kelm.h"

int g_sim_mod_ro, g_trace_mod_ro;
int g_sim_mod_ip, g_trace_mod_ip;
int g_sim_mod_re, g_trace_mod_re;
int g_sim_mod_ta, g_trace_mod_ta;
int g_sim_mod_fa, g_trace_mod_fa;
int g_sim_mod_rh, g_trace_mod_rh;
int g_sim_mod_ht, g_trace_mod_ht;
int g_sim_mod_mg, g_trace_mod_mg;
int g_print_tr = 0;

// A macro, so that __FILE__ and __LINE__ name the place that reports. The message format is the
// first of the variable arguments and cannot be left out.
#define LOG_REPORT(code, linked, ...) EH4A_show_exception((code), (linked), __FILE__, __LINE__, __VA_ARGS__)

namespace {

// 1 after a complete read of the mode file. 0 makes the next query read the file again, which is
// how LOG_set_mode brings its change into effect.
int g_init;

KELM_KEY s_key;
// Keeps the outcome of the key creation, because make_key returns nothing. It stays -1 until
// make_key has run.
int s_key_result = -1;
GFTD_ONCE_TYPE s_once = GFTD_ONCE_INIT;
// Only the address of this object is used, as a non-null slot value that differs from thread to
// thread.
thread_local int t_object;

// Ties a component name to the addresses of its two globals, so that access by name and direct
// access to the globals see the same values.
struct Component {
    const char *id;
    int *sim;
    int *trace;
};

// HT is in this table but not in kFileOrder: it can be queried and set by name, yet no line of the
// file carries it.
const Component kComponents[] = {
    {"RO", &g_sim_mod_ro, &g_trace_mod_ro}, {"IP", &g_sim_mod_ip, &g_trace_mod_ip},
    {"RE", &g_sim_mod_re, &g_trace_mod_re}, {"TA", &g_sim_mod_ta, &g_trace_mod_ta},
    {"FA", &g_sim_mod_fa, &g_trace_mod_fa}, {"RH", &g_sim_mod_rh, &g_trace_mod_rh},
    {"HT", &g_sim_mod_ht, &g_trace_mod_ht}, {"MG", &g_sim_mod_mg, &g_trace_mod_mg},
};

// The components of the mode file in its order, trace mode line first.
const char *const kFileOrder[] = {"RO", "IP", "RE", "TA", "FA", "MG", "RH"};
// Two lines for each of the seven names in kFileOrder, so it must change together with that list.
const int kFileLines = 14;

// Exact, case-sensitive match; null and unknown names give a null pointer.
const Component *find_component(const char *comp)
{
    if (comp == nullptr) return nullptr;
    for (const Component &c : kComponents)
        if (strcmp(c.id, comp) == 0) return &c;
    return nullptr;
}

// Runs through GFTD_once_init and also fills the slot of the thread that happens to run it. The
// result of that store is not needed here, since thread_specific looks at the slot again and
// stores when it is null.
void make_key()
{
    s_key_result = GFTD_create_key(&s_key);
    if (s_key_result == 0) GFTD_set_specific_data(s_key, &t_object);
}

// The calling thread's slot object: 0, or the failing code (reported here
// when the once-initialisation fails).
int thread_specific()
{
    int rc = GFTD_once_init(&s_once, make_key);
    if (rc != 0) {
        const int linked[] = {rc, 0};
        LOG_REPORT(LOG_FAILURE, linked, "LOG_thread_specific GFTD_once_init failed.");
        return LOG_FAILURE;
    }
    // A failed key creation is remembered, and s_key must not be used after it.
    if (s_key_result != 0) return LOG_FAILURE;
    void *value = nullptr;
    if (GFTD_get_specific_data(s_key, &value) != 0) return LOG_FAILURE;
    // A null value means that this thread has not stored its object yet, as on the first call of a
    // thread that did not run make_key.
    if (value == nullptr && GFTD_set_specific_data(s_key, &t_object) != 0) return LOG_FAILURE;
    return 0;
}

// Reads two characters without a test, so callers first make sure that comp is not null and has
// length 2. "ro" fails here; "XX" passes and is refused later by find_component.
bool two_upper_letters(const char *comp)
{
    return comp[0] >= 'A' && comp[0] <= 'Z' && comp[1] >= 'A' && comp[1] <= 'Z';
}

// One value of a mode-file line "<label> = <number>"; 0 when it cannot be read.
int line_value(const char *line, const char *label)
{
    // The label must start the line. With the label "Tr_mode RO", the line "Tr_mode RO = 3" leaves
    // " = 3"; the blank and the "=" are passed and strtol reads 3.
    const size_t n = strlen(label);
    if (strncmp(line, label, n) != 0) return 0;
    const char *p = line + n;
    while (*p == ' ' || *p == '\t') p++;
    if (*p++ != '=') return 0;
    errno = 0;
    char *end = nullptr;
    long v = strtol(p, &end, 10);
    // long may be wider than int, so the int range is tested before the cast. Text after the
    // number is ignored: "= 3x" still gives 3.
    if (end == p || errno != 0 || v < -2147483647L - 1 || v > 2147483647L) return 0;
    return (int)v;
}

int read_mode_file()
{
    int fd = KELM_open_file(LOG_MODE_FILE, O_RDONLY, 0, -1);
    FILE *f = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (f == nullptr) {
        // When fdopen fails the descriptor still belongs to this function; after a success fclose
        // closes it along with the stream.
        if (fd >= 0) close(fd);
        LOG_REPORT(LOG_FAILURE, nullptr, "%s file not exist.", LOG_MODE_FILE);
        return LOG_FAILURE;
    }
    // Zeros stand for the lines that a short file does not have.
    int values[kFileLines] = {0};
    char line[256];
    // Lines are matched by position: even i is a trace mode, odd i a simulation mode, so i = 5
    // expects "Sim_mode RE" (5 / 2 = 2). A line in the wrong place fails the label test and counts
    // as 0.
    for (int i = 0; i < kFileLines && fgets(line, sizeof line, f) != nullptr; i++) {
        char label[16];
        snprintf(label, sizeof label, "%s %s", i % 2 == 0 ? "Tr_mode" : "Sim_mode",
                 kFileOrder[i / 2]);
        // The value is taken before the loop below, which reads the rest of a long line into the
        // same buffer.
        values[i] = line_value(line, label);
        // The rest of an over-long line is not a line of its own.
        while (strchr(line, '\n') == nullptr && fgets(line, sizeof line, f) != nullptr) {
        }
    }
    // The globals change only after the reading loop has ended. find_component cannot give null
    // here, because each name in kFileOrder is also in kComponents.
    for (int i = 0; i < kFileLines / 2; i++) {
        const Component *c = find_component(kFileOrder[i]);
        *c->trace = values[2 * i];
        *c->sim = values[2 * i + 1];
    }
    // With no lines in the file, HT goes back to 0 at each read, even after LOG_set_mode stored
    // other values.
    g_sim_mod_ht = g_trace_mod_ht = 0;
    // The globals already hold the new values at this point, but g_init stays 0, so the next query
    // reads the file again.
    if (fclose(f) != 0) {
        LOG_REPORT(LOG_FAILURE, nullptr, "Close %s file failed.", LOG_MODE_FILE);
        return LOG_FAILURE;
    }
    g_init = 1;
    return 0;
}

int write_mode_file()
{
    int fd = KELM_open_file(LOG_MODE_FILE, O_WRONLY, 1, 0);
    if (fd < 0) {
        LOG_REPORT(LOG_FAILURE, nullptr, "%s file not exist.", LOG_MODE_FILE);
        return LOG_FAILURE;
    }
    // The longest pair of lines is 25 + 26 = 51 characters with two eleven-character numbers;
    // seven pairs make 357, so len stays below the buffer size.
    char text[512];
    size_t len = 0;
    // The order and the trace-first pairs must match read_mode_file, which goes by position.
    for (const char *id : kFileOrder) {
        const Component *c = find_component(id);
        len += (size_t)snprintf(text + len, sizeof text - len, "Tr_mode %s = %d\nSim_mode %s = %d\n",
                                id, *c->trace, id, *c->sim);
    }
    KELM_write_text(fd, text, len);
    close(fd);
    return 0;
}

// The query: reads the file when needed, stores the modes, tests their range.
int query(const char *comp, int *simMode, int *traceMode)
{
    if (g_init == 0) {
        int rc = read_mode_file();
        if (rc != 0) return rc;
    }
    const Component *c = find_component(comp);
    if (c == nullptr) {
        LOG_REPORT(LOG_INVALID, nullptr, "invalid component name.");
        return LOG_INVALID;
    }
    *simMode = *c->sim;
    *traceMode = *c->trace;
    // Both outputs are already stored, so a trace mode of 4 reaches the caller together with
    // LOG_INVALID. This refusal makes no exception report.
    if (*simMode < LOG_SIM_DISABLED || *simMode > LOG_SIM_MODE_2) return LOG_INVALID;
    if (*traceMode < LOG_TRACE_DISABLED || *traceMode > LOG_TRACE_INT_EXT) return LOG_INVALID;
    return 0;
}

}  // namespace

int LOG_get_mode(const char *comp, int *simMode, int *traceMode)
{
    if (thread_specific() != 0) {
        LOG_REPORT(LOG_FAILURE, nullptr, "LOG_thread_specific failed.");
        return LOG_FAILURE;
    }
    // The null tests come first because strlen needs a valid pointer.
    if (comp == nullptr || simMode == nullptr || traceMode == nullptr || strlen(comp) != 2) {
        LOG_REPORT(LOG_INVALID, nullptr, "comp_id is null or some mode is null.");
        return LOG_INVALID;
    }
    if (!two_upper_letters(comp)) {
        LOG_REPORT(LOG_INVALID, nullptr, "invalid component name.");
        return LOG_INVALID;
    }
    return query(comp, simMode, traceMode);
}

KELM_BOOL LOG_check_sim_mode(const char *comp, int simMode)
{
    if (thread_specific() != 0) {
        LOG_REPORT(LOG_FAILURE, nullptr, "LOG_thread_specific failed.");
        return 0;
    }
    if (comp == nullptr || strlen(comp) != 2) {
        LOG_REPORT(LOG_INVALID, nullptr, "comp_id = %s is null or some mode is null.",
                   comp != nullptr ? comp : "(null)");
        return 0;
    }
    if (!two_upper_letters(comp)) {
        LOG_REPORT(LOG_INVALID, nullptr, "invalid component name.");
        return 0;
    }
    int sim = 0, trace = 0;
    // The query also fails on a trace mode out of range, so simulation mode 1 with trace mode 9
    // gives 0 even when simMode is 1.
    if (query(comp, &sim, &trace) != 0) return 0;
    return sim == simMode ? 1 : 0;
}

int LOG_set_mode(const char *comp, int simMode, int traceMode)
{
    if (thread_specific() != 0) {
        LOG_REPORT(LOG_FAILURE, nullptr, "LOG_thread_specific failed.");
        return LOG_FAILURE;
    }
    // No separate letter test is needed: a null, short or lower-case name is not in the table and
    // ends in LOG_FAILURE.
    const Component *c = find_component(comp);
    if (c == nullptr) {
        LOG_REPORT(LOG_FAILURE, nullptr, "%s component ID invalid.", comp != nullptr ? comp : "(null)");
        return LOG_FAILURE;
    }
    *c->sim = simMode;
    *c->trace = traceMode;
    int rc = write_mode_file();
    // After a failed write g_init keeps its value, so modes that were already loaded stay in use
    // with the new pair among them.
    if (rc == 0) g_init = 0;
    return rc;
}

void LOG_trace(const char *comp, int direction, const char *function, const char *format, ...)
{
    (void)direction;
    char timeText[32] = "";
    KELM_timestamp now = {0, 0};
    // Without a time the line is still written, with an empty time text.
    if (GFTM_get_timestamp(&now) != 0 || GFTM_time_to_string(now, timeText) != 0) timeText[0] = '\0';

    char name[80] = "";
    char message[1024] = "";
    // A failed thread slot or an empty function name does not stop the trace: the line goes out
    // with name and message empty.
    bool ok = thread_specific() == 0;
    if (ok && (function == nullptr || function[0] == '\0')) {
        LOG_REPORT(LOG_INVALID, nullptr, "Parameter error");
        ok = false;
    }
    if (ok) {
        snprintf(name, sizeof name, "%s", function);
        if (format != nullptr) {
            va_list ap;
            va_start(ap, format);
            vsnprintf(message, sizeof message, format, ap);
            va_end(ap);
        }
    }
    if (g_print_tr != 0) LOG_REPORT(0, nullptr, "path = %s", "");

    int fd = KELM_open_file(LOG_TRACE_FILE, O_RDWR | O_APPEND, 1, LOG_TRACE_LIMIT);
    if (fd < 0) return;
    char line[1280];
    int n = snprintf(line, sizeof line, "%s <%s> %s %s\n", timeText, comp != nullptr ? comp : "",
                     name, message);
    size_t len = n < 0 ? 0 : (size_t)n;
    // snprintf returns the length it wanted, not the length it stored. A cut line has 1279
    // characters, and its last one becomes the newline so that the next entry starts on its own
    // line; the terminator after it stays for fputs.
    if (len >= sizeof line) {
        len = sizeof line - 1;
        line[len - 1] = '\n';
    }
    KELM_write_text(fd, line, len);
    if (g_print_tr != 0) fputs(line, stdout);
    close(fd);
}

int LOG_get_path(char *text)
{
    (void)text;
    return 0;
}

int tr4a_task_control_num(void)
{
    // The numbers are part of the fixed text, so a changed task numbering must be entered here by
    // hand.
    static const char *const kLines[] = {
        "when g_trc=0,task ROMA_main log is open. ",
        "ROMA_main ------- 0: ", "IPMA_main ------- 1: ", "REMA_main ------- 2: ",
        "ROJO_main ------- 3: ", "RHMA_main ------- 4: ", "HTMA_main ------- 5: ",
        "MGMA_main ------- 6: ", "COMM_main ------- 7: ", "TAMA_main ------- 8: ",
        "FAMA_main ------- 9: ",
    };
    for (const char *l : kLines) printf("%s\n", l);
    return 0;
}
