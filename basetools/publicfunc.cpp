/*
 * Builds and takes apart the text frames that commands travel in, which run from "/f/b" to "/b/f"
 * with III between the fields, and adds hex, list and timing helpers. MakeData_Command writes one
 * frame; ParseStickData separates several that arrived together by means of strsplit, which
 * collects heap strings through appendElement. The caller owns and frees what ParseStickData and
 * strsplit hand back.
 */
#include "basetools/publicfunc.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

namespace {

const char kFrameHead[] = "/f/b";
const char kFrameTail[] = "/b/f";
const char kJoinedFrames[] = "/b/f/f/b";

void freeElements(char **elements, int count)
{
    for (int i = 0; i < count; ++i) {
        free(elements[i]);
    }
    free(elements);
}

// Appends a copy of text[0..len) to *elements; false when memory runs out.
bool appendElement(char ***elements, int *count, const char *text, size_t len)
{
    char *copy = static_cast<char *>(malloc(len + 1));
    if (copy == NULL) {
        return false;
    }
    memcpy(copy, text, len);
    copy[len] = '\0';
    // On failure realloc leaves the old array valid, so the caller can still free it and its
    // elements.
    char **grown = static_cast<char **>(realloc(*elements, sizeof(char *) * (*count + 1)));
    if (grown == NULL) {
        free(copy);
        return false;
    }
    grown[*count] = copy;
    *elements = grown;
    *count += 1;
    return true;
}

}  // namespace

void MakeData_Command(const COMMAND_INTERACTION *cmdst, char *data)
{
    if (cmdst == NULL || data == NULL) {
        return;
    }
    // The record may come from a peer: bound every text by its field.
    char content[MAXDATASIZE];
    size_t contentLen = strnlen(cmdst->msgcontent, sizeof cmdst->msgcontent - 1);
    memcpy(content, cmdst->msgcontent, contentLen);
    content[contentLen] = '\0';
    // An empty text is replaced by the state in decimal: head "ABC", type 5 and state 12 give
    // "/f/bIIIABCIII5III2III12III/b/f", where 2 is the length of "12".
    if (contentLen == 0) {
        snprintf(content, sizeof content, "%d", cmdst->nState);
        contentLen = strlen(content);
    }
    snprintf(data, FRAME_TEXT_SIZE, "/f/bIII%.8sIII%dIII%luIII%sIII/b/f", cmdst->msghead,
             cmdst->nType, (unsigned long)contentLen, content);
}

// The split removes the marks where two frames meet: "/f/bA/b/f/f/bB/b/f" gives "/f/bA" and
// "B/b/f", and each piece gets its lost tail or head back. pSrc must be terminated, as nSrcLen is
// only tested for being positive. Below 1 the outputs stay untouched.
void ParseStickData(const char *pSrc, int nSrcLen, char ***pDst, int *nDstNum)
{
    if (nSrcLen < 1) {
        return;
    }
    const char *separators[] = {kJoinedFrames};
    char **pieces = NULL;
    int count = 0;
    if (strsplit(&pieces, &count, pSrc, separators, 1, 1, 0) != 0) {
        count = 0;
    }
    char **frames = count > 0 ? static_cast<char **>(calloc(count, sizeof(char *))) : NULL;
    int made = 0;
    for (int i = 0; frames != NULL && i < count; ++i) {
        char *frame = static_cast<char *>(calloc(1, MAXDATASIZE));
        if (frame == NULL) {
            break;
        }
        const char *head = (count > 1 && i > 0) ? kFrameHead : "";
        const char *tail = (count > 1 && i < count - 1) ? kFrameTail : "";
        // A frame too long for its buffer is cut; the caller's frame check
        // then rejects it.
        snprintf(frame, MAXDATASIZE, "%s%s%s", head, pieces[i], tail);
        frames[made++] = frame;
    }
    freeElements(pieces, count);
    *pDst = frames;
    *nDstNum = made;
}

// Splitting "a,,b" at "," gives a, an empty string and b, or just a and b with compress_separator
// set; keep_separator adds each separator found as an element of its own. Returns 0, -1 for
// unusable arguments or -2 when memory runs out; after -2, *count is 0 and *dest null.
int strsplit(char ***dest, int *count, const char *s_str, const char **separator,
             int number_separators, int compress_separator, int keep_separator)
{
    if (count != NULL) {
        *count = 0;
    }
    if (dest != NULL) {
        *dest = NULL;
    }
    if (dest == NULL || count == NULL || s_str == NULL || separator == NULL || s_str[0] == '\0' ||
        number_separators <= 0 || compress_separator < 0 || keep_separator < 0) {
        return -1;
    }
    for (int i = 0; i < number_separators; ++i) {
        // An empty separator would match at pos without moving it, and the loop below would not
        // end.
        if (separator[i] == NULL || separator[i][0] == '\0') {
            return -1;
        }
    }

    char **elements = NULL;
    int n = 0;
    const char *pos = s_str;
    while (*pos != '\0') {
        // Earliest separator; at one place the first listed wins.
        const char *found = NULL;
        size_t foundLen = 0;
        for (int i = 0; i < number_separators; ++i) {
            const char *at = strstr(pos, separator[i]);
            if (at != NULL && (found == NULL || at < found)) {
                found = at;
                foundLen = strlen(separator[i]);
            }
        }
        if (found == NULL) {
            found = pos + strlen(pos);
            foundLen = 0;
        }
        size_t pieceLen = (size_t)(found - pos);
        bool ok = true;
        if (pieceLen > 0 || compress_separator == 0) {
            ok = appendElement(&elements, &n, pos, pieceLen);
        }
        if (ok && keep_separator > 0) {
            ok = appendElement(&elements, &n, found, foundLen);
        }
        if (!ok) {
            freeElements(elements, n);
            return -2;
        }
        pos = found + foundLen;
    }
    *dest = elements;
    *count = n;
    return 0;
}

// Writes three characters a byte, so pDst needs 3 * nSrcLength + 1: the bytes 0x1F, 0xA0 become
// "1F A0 ". The result, 4 here, counts the hex digits without the spaces, as StringToBytes expects
// its length.
int BytesToString(const uint8_t *pSrc, char *pDst, int nSrcLength)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < nSrcLength; ++i) {
        pDst[3 * i] = digits[pSrc[i] >> 4];
        pDst[3 * i + 1] = digits[pSrc[i] & 0x0F];
        pDst[3 * i + 2] = ' ';
    }
    pDst[nSrcLength > 0 ? 3 * nSrcLength : 0] = '\0';
    return nSrcLength * 2;
}

int Arrayu8ToString(const uint8_t *array, int arrSize, char *string, int stringSize)
{
    if (stringSize <= 0) {
        return 0;
    }
    memset(string, 0, (size_t)stringSize);
    if (arrSize <= 0) {
        snprintf(string, (size_t)stringSize, "0");
        return 0;
    }
    size_t used = 0;
    for (int i = 0; i < arrSize && used < (size_t)stringSize; ++i) {
        int n = snprintf(string + used, (size_t)stringSize - used, i + 1 < arrSize ? "%u," : "%u",
                         (unsigned)array[i]);
        if (n < 0) {
            break;
        }
        // snprintf returns the length it wanted, so a cut number brings used to stringSize or
        // beyond and ends the loop.
        used += (size_t)n;
    }
    return 0;
}

int findsubstring(const char *str1, const char *str2)
{
    int count = 0;
    const char *p = str1;
    while (*p != '\0') {
        const char *q = str2;
        if (*p == *q) {
            while (*p != '\0' && *q != '\0' && *p == *q) {
                ++p;
                ++q;
            }
        } else {
            ++p;
        }
        if (*q == '\0') {
            ++count;
        }
    }
    return count;
}

void SetupSignal(void)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    // A write to a closed connection then fails with EPIPE instead of ending the process.
    sa.sa_handler = SIG_IGN;
    sa.sa_flags = 0;
    if (sigemptyset(&sa.sa_mask) != 0 || sigaction(SIGPIPE, &sa, NULL) != 0) {
        exit(255);
    }
}

// strtok_r writes terminators into str and skips empty pieces; each character of spl separates on
// its own. dst needs a row for each piece, and a piece is cut to 499 characters.
int split(char dst[][500], char *str, const char *spl)
{
    int n = 0;
    char *save = NULL;
    for (char *piece = strtok_r(str, spl, &save); piece != NULL; piece = strtok_r(NULL, spl, &save)) {
        snprintf(dst[n], sizeof dst[n], "%s", piece);
        ++n;
    }
    return n;
}

int StringToBytes(const char *pSrc, uint8_t *pDst, int nSrcLength)
{
    auto digitValue = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'Z') {
            // 55 is 'A' - 10 and 87 is 'a' - 10, so 'F' (70) gives 15.
            return c - 55;
        }
        return c - 87;
    };
    // nSrcLength counts hex digits; the step of three passes over the space after each pair.
    for (int i = 0; i < (nSrcLength + 1) / 2; ++i) {
        int high = digitValue(pSrc[3 * i]);
        int low = digitValue(pSrc[3 * i + 1]);
        pDst[i] = (uint8_t)((high * 16) | low);
    }
    return nSrcLength;
}

// A second call within the same second blocks until the clock moves on. Writes num digits and no
// terminator.
void randomstring(char *random, int num)
{
    static time_t lastSecond = 0;
    time_t now = time(NULL);
    // Reseed only with a second not used before, so two calls never repeat.
    while (now == lastSecond) {
        SLEEP(10);
        now = time(NULL);
    }
    srand((unsigned)now);
    for (int i = 0; i < num; ++i) {
        random[i] = (char)('0' + rand() % 10);
    }
    lastSecond = now;
}

void SLEEP(int ms)
{
    struct timeval tv;
    tv.tv_sec = 0;
    tv.tv_usec = (suseconds_t)ms * 1000;
    // Without descriptors select only waits; a handled signal can end the wait early.
    select(0, NULL, NULL, NULL, &tv);
}

int GetStateInfo(const void *data)
{
    return data != NULL ? 1 : 0;
}

void printinfo(const char *strinfo)
{
    (void)strinfo;
}
