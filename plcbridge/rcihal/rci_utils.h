#ifndef PLCBRIDGE_RCIHAL_RCI_UTILS_H
#define PLCBRIDGE_RCIHAL_RCI_UTILS_H

// The bridge's own utility module: path root, INI reader, one-query SQLite
// access, text split, printed int length, time arithmetic and the start-up
// pauses. The bridge links none of the controller's libraries, so these live
// in the bridge's namespace and never bind to the controller's namesakes.

#include <stddef.h>
#include <time.h>

namespace plcbridge {

// Longest piece of a configuration line read at a time.
#define LINELEN 100

// Writes absPath resolved under the root of ROBOT_ROOT ("/" when unset) into
// out. A relative path is copied unchanged. Returns 0, or -1 when out is too
// small (out then holds "").
int BridgePath(const char *absPath, char *out, size_t outSize);

// INI reader: 0 when the entry was found and its value copied into result,
// 1 otherwise. fileName is a system path (resolved under the root).
int ConfigFindEntry(const char *fileName, const char *sectionName, const char *entryName, int *lineNumber,
                    char *result);
int ConfigLineEndingIsOK(const char *line);
char *ConfigSkipWhite(char *text);
char *ConfigFisrtCharAfterEqual(char *text);

// Runs one query in table form; 0 when it gave at least one row (the table
// then belongs to the caller, released with sqlite3_free_table), -1
// otherwise. dbName is a system path.
int select_info_sqlite3(const char *dbName, const char *sql, char ***result, int *nrow, int *ncolumn);

// Splits text at every occurrence of delim into a heap list of *count slots.
// 1 on success, 0 on failure.
int string_to_string_list(const char *text, const char *delim, int *count, char ***list);
void string_list_free(char ***list, int count);

// Characters of value printed with "%d".
int get_n_len(int value);

// Sum of two times with the nanoseconds carried into the seconds.
struct timespec my_timespec_add(struct timespec a, struct timespec b);

// Scale of the start-up pauses, from ROBOT_START_WAIT_SCALE (1 by default).
double BridgeStartWaitScale(void);
// Sleeps ms milliseconds times the start-up scale.
void BridgeStartPause(long ms);

}  // namespace plcbridge

#endif
