#include "basetools/sysroot.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// Every root ever set stays in this list for the life of the process, so that
// a thread that took the pointer of an earlier root (a log writer in the
// middle of a path) never reads a buffer that is being rewritten. The list
// grows only by roots not seen before.
struct RootEntry {
    RootEntry *next;
    char dir[1024];
};

pthread_mutex_t g_rootMutex = PTHREAD_MUTEX_INITIALIZER;
RootEntry *g_rootList = NULL;
const char *g_root = NULL;  // published with __atomic loads and stores

// The entry of dir ("/" and "" both mean the real root; kept without a
// trailing slash so that an absolute path can be appended directly).
const char *internRoot(const char *dir)
{
    char clean[sizeof g_rootList->dir];
    snprintf(clean, sizeof clean, "%s", dir != NULL ? dir : "");
    size_t len = strlen(clean);
    while (len > 0 && clean[len - 1] == '/') {
        clean[--len] = '\0';
    }
    for (RootEntry *e = g_rootList; e != NULL; e = e->next) {
        if (strcmp(e->dir, clean) == 0) {
            return e->dir;
        }
    }
    RootEntry *e = (RootEntry *)calloc(1, sizeof *e);
    if (e == NULL) {
        return "";
    }
    memcpy(e->dir, clean, len + 1);
    e->next = g_rootList;
    g_rootList = e;
    return e->dir;
}

void storeRoot(const char *dir, bool onlyIfUnset)
{
    pthread_mutex_lock(&g_rootMutex);
    if (!onlyIfUnset || __atomic_load_n(&g_root, __ATOMIC_ACQUIRE) == NULL) {
        __atomic_store_n(&g_root, internRoot(dir), __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&g_rootMutex);
}

}  // namespace

const char *SysRootDir(void)
{
    const char *root = __atomic_load_n(&g_root, __ATOMIC_ACQUIRE);
    if (root == NULL) {
        storeRoot(getenv(SYSROOT_ENV), true);
        root = __atomic_load_n(&g_root, __ATOMIC_ACQUIRE);
    }
    return root;
}

void SysRootSet(const char *dir)
{
    storeRoot(dir != NULL ? dir : getenv(SYSROOT_ENV), false);
}

int SysPath(const char *absPath, char *out, size_t outSize)
{
    if (out == NULL || outSize == 0) {
        return -1;
    }
    out[0] = '\0';
    if (absPath == NULL) {
        return -1;
    }
    const char *root = absPath[0] == '/' ? SysRootDir() : "";
    int n = snprintf(out, outSize, "%s%s", root, absPath);
    if (n < 0 || (size_t)n >= outSize) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

std::string SysPath(const char *absPath)
{
    if (absPath == NULL) {
        return std::string();
    }
    if (absPath[0] != '/') {
        return std::string(absPath);
    }
    return std::string(SysRootDir()) + absPath;
}

bool SysMakeFolders(const char *absFolder)
{
    const std::string path = SysPath(absFolder);
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            const std::string part = path.substr(0, pos);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
