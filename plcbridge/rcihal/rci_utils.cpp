/*
 * Small helpers for the bridge: file access under a movable root, text parsing, time sums and
 * start-up pauses. Both file readers, the INI lookup and the SQLite query, first send their system
 * path through BridgePath, so setting ROBOT_ROOT moves them together. The INI lookup works in one
 * static line buffer that the Config helpers point into and cut in place, so two lookups must not
 * overlap. The query table and the split list pass to the caller, who releases them.
 */
#include "plcbridge/rcihal/rci_utils.h"

#include <math.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace plcbridge {

// Trailing slashes of the root are dropped, since absPath brings its own: root "/srv/r/" and
// "/etc/a.ini" give "/srv/r/etc/a.ini". A root of "/" shrinks to nothing and leaves the path as it
// was.
int BridgePath(const char *absPath, char *out, size_t outSize)
{
    if (out == nullptr || outSize == 0) return -1;
    out[0] = '\0';
    if (absPath == nullptr) return -1;
    const char *root = getenv("ROBOT_ROOT");
    if (absPath[0] != '/' || root == nullptr || root[0] == '\0') {
        if (strlen(absPath) + 1 > outSize) return -1;
        strcpy(out, absPath);
        return 0;
    }
    size_t rootLen = strlen(root);
    while (rootLen > 0 && root[rootLen - 1] == '/') --rootLen;
    int n = snprintf(out, outSize, "%.*s%s", static_cast<int>(rootLen), root, absPath);
    // snprintf returns the length it needed, so n >= outSize means a cut path. It is emptied so
    // that no caller opens a wrong file.
    if (n < 0 || static_cast<size_t>(n) >= outSize) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

static bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char *ConfigSkipWhite(char *text)
{
    if (text == nullptr) return nullptr;
    while (IsWhite(*text)) ++text;
    // A comment sign counts only as the first non-white character; a ';' behind a value stays part
    // of the value.
    if (*text == '\0' || *text == ';' || *text == '#') return nullptr;
    return text;
}

char *ConfigFisrtCharAfterEqual(char *text)
{
    if (text == nullptr) return nullptr;
    char *eq = strchr(text, '=');
    if (eq == nullptr) return nullptr;
    char *p = eq + 1;
    while (IsWhite(*p)) ++p;
    return *p == '\0' ? nullptr : p;
}

// Looks at the first carriage return only. One at the very end of the buffer is accepted, as after
// "a=1\r" with no newline following.
int ConfigLineEndingIsOK(const char *line)
{
    const char *cr = strchr(line, '\r');
    if (cr == nullptr) return 1;
    if (cr[1] != '\n' && cr[1] != '\0') {
        printf("config file: error: File contains ambiguous carriage returns.\n");
        return 0;
    }
    printf("config file: warning: File contains DOS-style line endings.\n");
    return 1;
}

// The one line buffer of the reader: lookups run one at a time.
static char s_configLine[LINELEN + 2];

// result carries no size. The value comes from one piece of at most LINELEN characters behind the
// name and '=', so LINELEN bytes hold it with its terminator.
int ConfigFindEntry(const char *fileName, const char *sectionName, const char *entryName, int *lineNumber,
                    char *result)
{
    if (fileName == nullptr || entryName == nullptr || result == nullptr) return 1;
    char path[4096];
    if (BridgePath(fileName, path, sizeof path) != 0) return 1;
    FILE *f = fopen(path, "r");
    if (f == nullptr) return 1;

    char pattern[LINELEN + 2];
    bool inSection = sectionName == nullptr;
    if (sectionName != nullptr) snprintf(pattern, sizeof pattern, "[%s]", sectionName);
    size_t entryLen = strlen(entryName);
    int lineNo = 0;
    int found = 1;

    while (fgets(s_configLine, LINELEN + 1, f) != nullptr) {
        ++lineNo;
        if (!ConfigLineEndingIsOK(s_configLine)) break;
        size_t len = strlen(s_configLine);
        if (len > 0 && s_configLine[len - 1] == '\n') s_configLine[len - 1] = '\0';
        char *p = ConfigSkipWhite(s_configLine);
        if (p == nullptr) continue;
        if (!inSection) {
            // The pattern includes the closing bracket, so "[NET]" does not match a "[NET2]"
            // header.
            inSection = strncmp(p, pattern, strlen(pattern)) == 0;
            continue;
        }
        // The next header ends the lookup, so an entry of the same name in a later section is not
        // taken. Without a section name the headers are no boundary.
        if (sectionName != nullptr && p[0] == '[') break;
        if (entryLen == 0 || strncmp(p, entryName, entryLen) != 0) continue;
        // The name must end here, or a search for "Port" would also take "PortB=5".
        char next = p[entryLen];
        if (next != '\0' && !IsWhite(next) && next != '=') continue;
        char *value = ConfigFisrtCharAfterEqual(p + entryLen);
        // An entry without a value ends the search as not found; a later duplicate is not tried.
        if (value == nullptr) break;
        // This also removes the '\r' that a DOS line ending leaves once the newline is cut.
        size_t vlen = strlen(value);
        while (vlen > 0 && IsWhite(value[vlen - 1])) value[--vlen] = '\0';
        if (lineNumber != nullptr) *lineNumber = lineNo;
        memcpy(result, value, vlen + 1);
        found = 0;
        break;
    }
    if (fclose(f) != 0 && found == 0) printf("Can't close the configure file.\n");
    return found;
}

int select_info_sqlite3(const char *dbName, const char *sql, char ***result, int *nrow, int *ncolumn)
{
    char path[4096];
    if (dbName == nullptr || sql == nullptr || result == nullptr || nrow == nullptr || ncolumn == nullptr ||
        BridgePath(dbName, path, sizeof path) != 0)
        return -1;
    // Read-only: a missing database is an error, never a new empty file.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        fprintf(stderr, " Cannot open database:%s\n", db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        // SQLite can hand back a handle even when opening fails, and closing a null one does
        // nothing.
        sqlite3_close(db);
        return -1;
    }
    char *err = nullptr;
    *result = nullptr;
    if (sqlite3_get_table(db, sql, result, nrow, ncolumn, &err) != SQLITE_OK) {
        fprintf(stderr, "SQL err:%s\n", err != nullptr ? err : "");
        sqlite3_free(err);
        sqlite3_free_table(*result);
        *result = nullptr;
        sqlite3_close(db);
        return -1;
    }
    // An empty answer counts as a failure. The table is released here, so the caller owns one only
    // after a 0.
    if (*nrow <= 0) {
        printf("There is no data!\n");
        sqlite3_free_table(*result);
        *result = nullptr;
        sqlite3_close(db);
        return -1;
    }
    printf("nrow = %d, ncloumn =%d\n", *nrow, *ncolumn);
    // Row 0 holds the column names, hence nrow + 1 rows. With 3 columns, row 2 column 1 is cell 2
    // * 3 + 1 = 7.
    for (int r = 0; r <= *nrow; ++r) {
        for (int c = 0; c < *ncolumn; ++c) {
            const char *cell = (*result)[r * *ncolumn + c];
            printf("%s\t", cell != nullptr ? cell : "NULL");
        }
        printf("\n");
    }
    sqlite3_close(db);
    return 0;
}

int string_to_string_list(const char *text, const char *delim, int *count, char ***list)
{
    if (text == nullptr || delim == nullptr || delim[0] == '\0' || count == nullptr || list == nullptr) {
        printf("[%s:%d] param error...\n", __func__, __LINE__);
        return 0;
    }
    size_t dlen = strlen(delim);
    // One slot more than there are matches: "a,b,,c" gives 4, the third an empty string.
    // Overlapping matches are counted too, so "aaa" split at "aa" gets 3 slots for 2 pieces, and
    // calloc leaves the last one null.
    int slots = 1;
    for (const char *p = text; *p != '\0'; ++p)
        if (strncmp(p, delim, dlen) == 0) ++slots;
    char **out = static_cast<char **>(calloc(static_cast<size_t>(slots), sizeof(char *)));
    if (out == nullptr) {
        printf("[%s:%d] malloc failed...\n", __func__, __LINE__);
        return 0;
    }
    *count = slots;
    *list = out;
    // The caller's pointers are set by now, so string_list_free can release the list even after a
    // failed copy.
    int k = 0;
    const char *pos = text;
    const char *hit;
    while (*pos != '\0' && (hit = strstr(pos, delim)) != nullptr) {
        out[k] = strndup(pos, static_cast<size_t>(hit - pos));
        if (out[k] == nullptr) {
            printf("[%s:%d][Error] malloc failed...\n", __func__, __LINE__);
            break;
        }
        ++k;
        pos = hit + dlen;
    }
    // The rest behind the last delimiter, an empty string when the text is empty or ends with the
    // delimiter.
    out[k] = strdup(pos);
    if (out[k] == nullptr) {
        printf("[%s:%d][Error] malloc failed...\n", __func__, __LINE__);
        return 0;
    }
    return 1;
}

// Null slots are fine for free, and clearing the caller's pointer makes a second call do nothing.
void string_list_free(char ***list, int count)
{
    if (list == nullptr || *list == nullptr) return;
    for (int i = 0; i < count; ++i) {
        free((*list)[i]);
        (*list)[i] = nullptr;
    }
    free(*list);
    *list = nullptr;
}

// The sign counts as well: -120 gives 4.
int get_n_len(int value)
{
    char text[100];
    return snprintf(text, sizeof text, "%d", value);
}

// One carry is enough when both inputs hold less than a second of nanoseconds: 0.7 s + 0.6 s gives
// 1300000000 ns, which becomes 1 s and 300000000 ns.
struct timespec my_timespec_add(struct timespec a, struct timespec b)
{
    struct timespec sum;
    sum.tv_sec = a.tv_sec + b.tv_sec;
    sum.tv_nsec = a.tv_nsec + b.tv_nsec;
    if (sum.tv_nsec > 999999999L) {
        sum.tv_sec += 1;
        sum.tv_nsec -= 1000000000L;
    }
    return sum;
}

// A scale of 0 switches the pauses off, and so does text without a number, because atof gives 0
// for it. Negative and non-finite values fall back to 1.
double BridgeStartWaitScale(void)
{
    const char *env = getenv("ROBOT_START_WAIT_SCALE");
    if (env == nullptr || *env == '\0') return 1.0;
    double scale = atof(env);
    return (scale >= 0 && isfinite(scale)) ? scale : 1.0;
}

// Example: 5000 ms at scale 0.5 is 2500 ms, split into 2 s and 500 * 1e6 ns.
void BridgeStartPause(long ms)
{
    double scaled = static_cast<double>(ms) * BridgeStartWaitScale();
    if (scaled <= 0) return;
    struct timespec t;
    t.tv_sec = static_cast<time_t>(scaled / 1000.0);
    t.tv_nsec = static_cast<long>(fmod(scaled, 1000.0) * 1e6);
    // A signal ends nanosleep early with the remaining time written to t, so the loop sleeps only
    // the rest.
    while (nanosleep(&t, &t) != 0) {
    }
}

}  // namespace plcbridge
