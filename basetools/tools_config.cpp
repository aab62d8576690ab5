/*
 * Reads and edits line-based settings files, whose names SysPath first turns into host paths.
 * Lookups scan a file line by line and copy out one value; edits build the whole new content in
 * memory and hand it to replaceFileContent, which swaps it in by rename. ConfigWriteEntry and
 * ConfigWriteString share rewriteEntry with its static row buffer, guarded by configMutex. Two
 * atomics form the door for replacements: ConfigWritersClose refuses new ones and waits for those
 * under way, ConfigWritersOpen admits them again. Leftover temporary files are recognised by the
 * suffix that replaceFileContent gives them.
 */
#include "basetools/tools_config.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "basetools/sysroot.h"
#include "basetools/tools_log.h"

namespace {

// A piece is one line of up to 100 characters plus its line feed; a longer
// line is read as several pieces.
constexpr int kPieceChars = 101;
// Longest value ConfigFindEntry hands out; result buffers need one character more for the
// terminator.
constexpr int kValueChars = 100;
constexpr int kWriterRows = 1024;
// One piece of 101 characters plus its terminator.
constexpr int kWriterRowChars = 102;

// Held by rewriteEntry from the first read to the rename, both because fileLineBuf is shared and
// so that a second call cannot start from content the first is about to replace.
pthread_mutex_t configMutex = PTHREAD_MUTEX_INITIALIZER;
char fileLineBuf[kWriterRows][kWriterRowChars];

// File replacements under way, and whether new ones are still taken: the
// orderly stop closes the door and waits for those inside, so that the
// process never ends between a temporary file and its rename.
std::atomic<int> writersInFlight{0};
std::atomic<int> writersClosed{0};

// Holds one place among the writers in flight for the length of a scope. The destructor gives back
// only a place that was granted, since a refused ConfigWriterEnter has already undone its own
// count.
struct WriterTurn {
    bool admitted;
    WriterTurn() : admitted(ConfigWriterEnter() == 0) {}
    ~WriterTurn()
    {
        if (admitted) ConfigWriterLeave();
    }
};

// Settings folders whose writers leave "<name>.tmpXXXXXX" beside a file.
const char *const kSettingsFolders[] = {
    "/usr/local/etc/controller/",
    "/usr/local/etc/robot/",
    "/usr/local/etc/web/controller/",
    "/usr/local/etc/web/robot/",
};

// "<name>.tmp" and the six letters or digits that mkstemp puts in place of
// the X's, for a name that is not empty; the length of <name>, or 0.
size_t tempFileStem(const char *entry)
{
    // For "a.config.tmpAb12Cd" the length is 18 and the suffix 10, so the stem is 8, the length of
    // "a.config". A bare ".tmpAb12Cd" has no stem and gives 0.
    const size_t len = strlen(entry);
    const size_t suffix = 4 + 6;
    if (len <= suffix || strncmp(entry + len - suffix, ".tmp", 4) != 0) return 0;
    // The cast matters: isalnum is undefined for negative values, which a plain char above 127 can
    // have.
    for (size_t i = len - 6; i < len; ++i)
        if (!isalnum((unsigned char)entry[i])) return 0;
    return len - suffix;
}

bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char *skipBlanks(const char *text)
{
    while (*text != '\0' && isWhite(*text)) {
        ++text;
    }
    return text;
}

// True when the first non-blank text of line is _entry, directly followed by
// a blank, tab, carriage return, line feed or "=".
bool isEntryFor(const char *line, const char *entry)
{
    // NULL here means a blank or comment line, so an entry that is commented out never matches.
    const char *start = ConfigSkipWhite(line);
    if (start == NULL) {
        return false;
    }
    size_t len = strlen(entry);
    if (len == 0 || strncmp(start, entry, len) != 0) {
        return false;
    }
    // The prefix matched, so start[len] is at worst the terminator. Looking at it keeps a key from
    // matching a longer one: "RBLOG_TYPE" does not match "RBLOG_TYPE2 = 1", because the next
    // character is "2".
    char next = start[len];
    return next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '=';
}

bool startsSection(const char *line)
{
    const char *start = ConfigSkipWhite(line);
    return start != NULL && *start == '[';
}

void stripOneLineFeed(char *piece)
{
    size_t len = strlen(piece);
    if (len > 0 && piece[len - 1] == '\n') {
        piece[len - 1] = '\0';
    }
}

// Replaces the file at hostPath by data: written to a temporary file in the
// same folder, forced to storage and renamed over the original, so that a
// crash never leaves a short or empty file. The original's mode and owner
// are kept. Returns 0, or -1 with errno set.
int replaceFileContent(const char *hostPath, const char *data, size_t len)
{
    // Taken before anything touches the disk and, being the first local, released after everything
    // else on each return path. The release only changes an atomic, so the errno set for the
    // caller survives it.
    WriterTurn turn;
    if (!turn.admitted) {
        errno = ECANCELED;
        return -1;
    }
    struct stat st;
    if (stat(hostPath, &st) != 0) {
        return -1;
    }
    // The temporary file must be in the target's own folder, since rename replaces a file in one
    // step only within one file system. tempFileStem looks for this same suffix; change both
    // together.
    std::string tmpl = std::string(hostPath) + ".tmpXXXXXX";
    // mkstemp fills the X's in place, so from here on tmpl is the real name that the error paths
    // unlink.
    int fd = mkstemp(&tmpl[0]);
    if (fd < 0) {
        return -1;
    }
    size_t done = 0;
    while (done < len) {
        // write may take fewer bytes than asked, so the loop goes on from done; a signal before
        // any byte was written is simply retried.
        ssize_t n = write(fd, data + done, len - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // close and unlink may overwrite errno, so the cause is kept aside for the caller,
            // here and in the error paths below.
            int err = errno;
            close(fd);
            unlink(tmpl.c_str());
            errno = err;
            return -1;
        }
        done += (size_t)n;
    }
    // Ownership may not be changeable for an ordinary user; the mode always is.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
        // keep going: the file stays owned by the writer
    }
    // mkstemp creates the file readable by its owner only, so the original mode has to be put
    // back. This follows fchown, because a change of owner may clear the set-user-ID and
    // set-group-ID bits. fsync comes before the rename, so that the name never points at content
    // not yet stored.
    if (fchmod(fd, st.st_mode & 07777) != 0 || fsync(fd) != 0) {
        int err = errno;
        close(fd);
        unlink(tmpl.c_str());
        errno = err;
        return -1;
    }
    // A failed close may report a late write error, so it prevents the rename and the original
    // stays in place.
    if (close(fd) != 0 || rename(tmpl.c_str(), hostPath) != 0) {
        int err = errno;
        unlink(tmpl.c_str());
        errno = err;
        return -1;
    }
    std::string dir(hostPath);
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
    // Syncing the folder makes the rename itself durable. A failure is ignored, because the new
    // file is already in place under its name.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return 0;
}

enum WriterKind { kWriteEntry, kWriteString };

// Shared body of the two writers: read the file into the row buffer, replace
// the first entry row of the key and write all rows back.
int rewriteEntry(WriterKind kind, const char *filename, const char *entry, const char *newLine)
{
    pthread_mutex_lock(&configMutex);
    memset(fileLineBuf, 0, sizeof fileLineBuf);

    std::string host = SysPath(filename);
    // Nothing is written through fp; "r+" makes the open fail unless the file exists and may be
    // written, which the rename alone would not check.
    FILE *fp = fopen(host.c_str(), "r+");
    if (fp == NULL) {
        if (kind == kWriteEntry) {
            Write_Log(LOG_WARN, "ConfigWriteEntry:fopen:%s", strerror(errno));
        }
        pthread_mutex_unlock(&configMutex);
        return 1;
    }
    int rows = 0;
    bool overflow = false;
    char piece[kWriterRowChars];
    // fgets reads at most one character less than it is told, here 101, so a piece with its
    // terminator exactly fills a row.
    while (fgets(piece, kPieceChars + 1, fp) != NULL) {
        if (rows >= kWriterRows) {
            overflow = true;
            break;
        }
        memcpy(fileLineBuf[rows], piece, strlen(piece) + 1);
        ++rows;
    }
    // The two writers differ here: the float writer logs the failed close and goes on with the
    // rows it read, the string writer gives up.
    if (fclose(fp) != 0) {
        if (kind == kWriteEntry) {
            Write_Log(LOG_INFO, "write entry:can't close the configure file.1");
        } else {
            // The literal is split because a hex escape takes as many hex digits as follow, and
            // the "c" of "can't" would be read as part of \x9A.
            Write_Log(LOG_INFO, "write string\xEF\xBC\x9A" "can't close the configure file.1");
            pthread_mutex_unlock(&configMutex);
            return 1;
        }
    }
    // A file larger than the row buffer, or a replacement that does not fit a
    // row, is refused rather than truncated.
    if (overflow || strlen(newLine) > (size_t)kPieceChars) {
        Write_Log(LOG_WARN, "config file %s: entry %s not written: file or line too long", filename, entry);
        pthread_mutex_unlock(&configMutex);
        return 1;
    }
    // The search covers all rows whatever their section, and stops at the first match, so later
    // entries of the same key keep their values.
    for (int i = 0; i < rows; ++i) {
        if (isEntryFor(fileLineBuf[i], entry)) {
            snprintf(fileLineBuf[i], kWriterRowChars, "%s", newLine);
            break;
        }
    }
    // Rows still carry their line feeds, so joining them gives back the file exactly, apart from
    // the replaced row. Pieces of an overlong line join up again in the same way.
    std::string content;
    for (int i = 0; i < rows; ++i) {
        content += fileLineBuf[i];
    }
    if (replaceFileContent(host.c_str(), content.data(), content.size()) != 0) {
        if (kind == kWriteEntry) {
            Write_Log(LOG_WARN, "ConfigWriteEntry:fopen:%s", strerror(errno));
        } else {
            Write_Log(LOG_INFO, "write string:can't close the configure file.2");
        }
        pthread_mutex_unlock(&configMutex);
        return 1;
    }
    pthread_mutex_unlock(&configMutex);
    return 0;
}

}  // namespace

// Judges a piece by its first carriage return. Returns 1 when there is none or when it ends the
// line, and 0 when text follows it, which makes ConfigFindEntry stop reading.
int ConfigLineEndingIsOK(const char *line)
{
    const char *cr = strchr(line, '\r');
    if (cr == NULL) {
        return 1;
    }
    // The terminator is accepted too: a piece may end between the carriage return and its line
    // feed, or the file may end there.
    if (cr[1] == '\n' || cr[1] == '\0') {
        Write_Log(LOG_INFO, "config file: warning: File contains DOS-style line endings.");
        return 1;
    }
    Write_Log(LOG_INFO, "config file: error: File contains ambiguous carriage returns.");
    return 0;
}

// Returns the first non-blank character, or NULL when the line is empty, blank or a comment
// starting with ";" or "#". Callers use the NULL as their test for a line without content.
const char *ConfigSkipWhite(const char *text)
{
    if (text == NULL) {
        return NULL;
    }
    const char *p = skipBlanks(text);
    if (*p == '\0' || *p == ';' || *p == '#') {
        return NULL;
    }
    return p;
}

const char *ConfigFisrtCharAfterEqual(const char *text)
{
    if (text == NULL) {
        return NULL;
    }
    const char *eq = strchr(text, '=');
    if (eq == NULL) {
        return NULL;
    }
    // skipBlanks rather than ConfigSkipWhite, so a value may itself begin with "#" or ";". Nothing
    // but blanks after the "=" counts as no value and gives NULL.
    const char *p = skipBlanks(eq + 1);
    return *p == '\0' ? NULL : p;
}

// Works in two passes over one open file: first forward to the section header, if one is asked
// for, then on to the first matching entry before the next header. result and lineno are written
// only once a value has been found.
int ConfigFindEntry(const char *filename, const char *_section, const char *_entry, int *lineno,
                    char *result)
{
    if (filename == NULL || _entry == NULL || result == NULL) {
        return 1;
    }
    std::string host = SysPath(filename);
    FILE *fp = fopen(host.c_str(), "r");
    if (fp == NULL) {
        return 1;
    }
    char piece[kPieceChars + 1];
    int count = 0;
    // Reads the next piece that is neither blank nor a comment; false at the
    // end of the file or on an ambiguous carriage return.
    auto nextPiece = [&]() -> bool {
        for (;;) {
            if (fgets(piece, sizeof piece, fp) == NULL) {
                return false;
            }
            if (!ConfigLineEndingIsOK(piece)) {
                return false;
            }
            // Blank lines and comments are counted as well, so that lineno is a position in the
            // file. The count is of pieces: a line longer than 101 characters counts more than
            // once.
            ++count;
            stripOneLineFeed(piece);
            if (ConfigSkipWhite(piece) != NULL) {
                return true;
            }
        }
    };

    if (_section != NULL) {
        char bracketed[104];
        snprintf(bracketed, sizeof bracketed, "[%s]", _section);
        size_t blen = strlen(bracketed);
        for (;;) {
            if (!nextPiece()) {
                fclose(fp);
                return 1;
            }
            // ConfigSkipWhite cannot return NULL here, as nextPiece only stops at pieces with
            // content. Text after the closing bracket does not matter.
            if (strncmp(ConfigSkipWhite(piece), bracketed, blen) == 0) {
                break;
            }
        }
    }
    for (;;) {
        if (!nextPiece()) {
            fclose(fp);
            return 1;
        }
        // The next header ends the search, so a key of the same name in a later section is not
        // taken. Without a section, headers are passed over and the whole file is searched.
        if (_section != NULL && startsSection(piece)) {
            fclose(fp);
            return 1;
        }
        if (!isEntryFor(piece, _entry)) {
            continue;
        }
        const char *afterKey = ConfigSkipWhite(piece) + strlen(_entry);
        const char *value = ConfigFisrtCharAfterEqual(afterKey);
        if (value == NULL) {
            fclose(fp);
            return 1;
        }
        size_t len = strlen(value);
        // Also removes the carriage return of a DOS-style line, since nextPiece strips only the
        // line feed.
        while (len > 0 && isWhite(value[len - 1])) {
            --len;
        }
        if (len > (size_t)kValueChars) {
            len = kValueChars;
        }
        if (lineno != NULL) {
            *lineno = count;
        }
        memcpy(result, value, len);
        result[len] = '\0';
        return fclose(fp) == 0 ? 0 : 1;
    }
}

int ConfigWriteEntry(const char *filename, const char *_section, const char *_entry, float value)
{
    (void)_section;
    if (filename == NULL || _entry == NULL) {
        return 1;
    }
    char line[256];
    // Whole numbers get decimals too: 2 becomes "key = 2.000000", which atoi still reads as 2. A
    // key long enough to be cut off here yields a line over 101 characters, which rewriteEntry
    // refuses.
    snprintf(line, sizeof line, "%s = %f\n", _entry, (double)value);
    return rewriteEntry(kWriteEntry, filename, _entry, line);
}

int ConfigWriteString(const char *filename, const char *_section, const char *_entry,
                      const char *value)
{
    (void)_section;
    if (filename == NULL || _entry == NULL || value == NULL) {
        return 1;
    }
    // Key, " = " and value may take 100 characters together, the line feed being the 101st: with
    // an 11-character key the value may have 86. Anything longer is refused by rewriteEntry.
    std::string line = std::string(_entry) + " = " + value + "\n";
    return rewriteEntry(kWriteString, filename, _entry, line.c_str());
}

// Returns 0 when found, 1 when the section does not occur, -2 when the file ends inside the
// section without the key, and -1 on a bad argument, a failed open or a following line with "["
// reached first. Section and key are matched as text anywhere in a line, so the section may be
// given with or without its brackets.
int GetPrivateProfileString(const char *section, const char *key, char *retval, int size,
                            const char *filePath)
{
    if (section == NULL || key == NULL || retval == NULL || filePath == NULL || size <= 0) {
        return -1;
    }
    std::string host = SysPath(filePath);
    FILE *fp = fopen(host.c_str(), "r");
    if (fp == NULL) {
        perror("fopen");
        return -1;
    }
    char line[1024];
    bool inSection = false;
    while (fgets(line, sizeof line, fp) != NULL) {
        if (!inSection) {
            inSection = strstr(line, section) != NULL;
            continue;
        }
        if (strchr(line, '[') != NULL) {
            fclose(fp);
            return -1;
        }
        if (strstr(line, key) == NULL) {
            continue;
        }
        const char *eq = strchr(line, '=');
        // A matching line without "=" gives an empty value. Blanks around the value are kept: "k=
        // v" gives " v".
        const char *value = eq != NULL ? eq + 1 : "";
        size_t len = strcspn(value, "\r\n");
        if (len > (size_t)size) {
            len = (size_t)size;
        }
        // The caller's buffer holds size characters and the terminator.
        memcpy(retval, value, len);
        retval[len] = '\0';
        fclose(fp);
        return 0;
    }
    fclose(fp);
    return inSection ? -2 : 1;
}

// Returns 0 when the file already holds val and is left alone, 1 after a rewrite, -1 on failure. A
// key that does not occur in the section is not added, and the result is still 1.
int WritePrivateProfileString(const char *section, const char *key, const char *val,
                              const char *filePath)
{
    if (section == NULL || key == NULL || val == NULL || filePath == NULL) {
        return -1;
    }
    // Room for the 20 characters asked for and the terminator. A val longer than that never
    // compares equal, so it always leads to a rewrite.
    char current[21];
    if (GetPrivateProfileString(section, key, current, 20, filePath) == 0 &&
        strcmp(current, val) == 0) {
        return 0;
    }
    std::string host = SysPath(filePath);
    FILE *fp = fopen(host.c_str(), "r");
    if (fp == NULL) {
        perror("fopen");
        return -1;
    }
    char buf[4096];
    size_t n = fread(buf, 1, sizeof buf - 1, fp);
    buf[n] = '\0';
    fclose(fp);

    std::string out;
    bool inSection = false;
    int lines = 0;
    // strtok treats a run of carriage returns and line feeds as one separator, so blank lines
    // disappear and each kept line is written back with a DOS-style ending. A token is never
    // empty, which makes line[0] below a real character.
    for (char *tok = strtok(buf, "\r\n"); tok != NULL && lines < 511; tok = strtok(NULL, "\r\n"), ++lines) {
        std::string line(tok);
        if (inSection && line[0] == '[') {
            inSection = false;
        }
        if (inSection && line.find(key) != std::string::npos) {
            line = std::string(key) + "=" + val;
        }
        // Tested after the key replacement, so the line that opens the section is not itself
        // replaced when it happens to contain the key.
        if (line.find(section) != std::string::npos) {
            inSection = true;
        }
        out += line + "\r\n";
    }
    // The controller keeps running when the file cannot be rewritten.
    if (replaceFileContent(host.c_str(), out.data(), out.size()) != 0) {
        perror("fopen");
        return -1;
    }
    return 1;
}

// Returns 1 once the file is rewritten, even if nothing was dropped, 2 when the replacement fails
// and -1 on a bad argument or a failed open. Sections are not looked at: each matching line in the
// file goes.
int DeleteConfig(const char *conf_path, const char *conf_name)
{
    if (conf_path == NULL || conf_name == NULL) {
        return -1;
    }
    std::string host = SysPath(conf_path);
    FILE *fp = fopen(host.c_str(), "r");
    if (fp == NULL) {
        printf("OPEN CONFIG FALID");
        return -1;
    }
    std::string kept;
    char line[256];
    size_t nameLen = strlen(conf_name);
    while (fgets(line, sizeof line, fp) != NULL) {
        const char *eq = strchr(line, '=');
        // The name must start the line and touch the "=": for "speed", the line "speed=5" has its
        // "=" at offset 5 and is dropped, while "speed =5" has it at 6 and stays.
        bool drop = strlen(line) >= 3 && eq != NULL && (size_t)(eq - line) == nameLen &&
                    strncmp(line, conf_name, nameLen) == 0;
        if (!drop) {
            kept += line;
        }
    }
    fclose(fp);
    printf("---sum_buf---->%s<----------\n", kept.c_str());
    if (replaceFileContent(host.c_str(), kept.data(), kept.size()) != 0) {
        printf("OPEN CONFIG FALID");
        return 2;
    }
    return 1;
}

// Copies with strcpy, so the two buffers must not overlap and szOutput must hold the rest of the
// text with its terminator.
char *ltrim(char *szOutput, const char *szInput)
{
    while (*szInput != '\0' && isspace((unsigned char)*szInput)) {
        ++szInput;
    }
    return strcpy(szOutput, szInput);
}

// Finds the end first and copies only that much, so text of blanks alone gives an empty string.
// The buffers must not overlap.
char *r_trim(char *szOutput, const char *szInput)
{
    size_t len = strlen(szInput);
    while (len > 0 && isspace((unsigned char)szInput[len - 1])) {
        --len;
    }
    memcpy(szOutput, szInput, len);
    szOutput[len] = '\0';
    return szOutput;
}

char *a_trim(char *szOutput, const char *szInput)
{
    while (*szInput != '\0' && isspace((unsigned char)*szInput)) {
        ++szInput;
    }
    return r_trim(szOutput, szInput);
}

// Only prints the entry when it is found; the result is 0 either way, so callers cannot tell from
// it whether the file was readable.
int ConfigLoad(const char *filename)
{
    printf("Loading......\n");
    printf("//********** Here are the KPA master global section. **********//");
    char value[kValueChars + 1];
    int line = 0;
    if (ConfigFindEntry(filename, "RAZUZAZ", "CYCLE_TIME_PLANNER", &line, value) == 0) {
        printf("The line number is :%d. The return value string is :%s.\n\n", line, value);
    }
    return 0;
}

int ConfigWriterEnter(void)
{
    // Counted before the door is looked at: a closing stop either sees this
    // writer in flight or the writer sees the door closed.
    writersInFlight.fetch_add(1);
    if (writersClosed.load() == 0) {
        return 0;
    }
    // Undoes the count at once, which is why a refused caller must not call ConfigWriterLeave.
    writersInFlight.fetch_sub(1);
    errno = ECANCELED;
    return -1;
}

void ConfigWriterLeave(void) { writersInFlight.fetch_sub(1); }

// The door stays closed after a timeout too, until ConfigWritersOpen. With boundMs 0 it does not
// wait and just reports the count, which may for a moment include a writer that is being refused.
int ConfigWritersClose(int boundMs)
{
    writersClosed.store(1);
    for (int ms = 0; ms < boundMs && writersInFlight.load() != 0; ++ms) usleep(1000);
    return writersInFlight.load();
}

void ConfigWritersOpen(void) { writersClosed.store(0); }

// Run it while no replacement is under way in folder: a temporary file still being written has the
// same kind of name and would be removed as well. A folder that cannot be opened counts as nothing
// to remove.
int ConfigRemoveStaleTemps(const char *folder)
{
    std::string host = SysPath(folder);
    DIR *dir = opendir(host.c_str());
    if (dir == NULL) {
        return 0;
    }
    int removed = 0;
    // Belongs to dir and is closed by closedir. Names are looked up relative to it, so they need
    // no path in front.
    const int dfd = dirfd(dir);
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        const size_t stem = tempFileStem(entry->d_name);
        if (stem == 0) {
            continue;
        }
        // Only beside the settings file it was to replace.
        std::string original(entry->d_name, stem);
        struct stat tmpStat, origStat;
        // Links are not followed: both the temporary name and the original must themselves be
        // regular files, otherwise the entry is left alone.
        if (fstatat(dfd, entry->d_name, &tmpStat, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(tmpStat.st_mode) ||
            fstatat(dfd, original.c_str(), &origStat, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(origStat.st_mode)) {
            continue;
        }
        if (unlinkat(dfd, entry->d_name, 0) == 0) {
            Write_Log(LOG_INFO, "removed %s%s, left by a settings write that did not finish", folder, entry->d_name);
            ++removed;
        }
    }
    closedir(dir);
    return removed;
}

int ConfigRemoveStaleTempFiles(void)
{
    int removed = 0;
    for (const char *folder : kSettingsFolders) {
        removed += ConfigRemoveStaleTemps(folder);
    }
    return removed;
}
