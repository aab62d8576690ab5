#include "basetools/sysroot.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

char g_rootDir[1024];
bool g_rootKnown = false;

void storeRoot(const char *dir)
{
    g_rootDir[0] = '\0';
    if (dir != NULL) {
        snprintf(g_rootDir, sizeof g_rootDir, "%s", dir);
    }
    // "/" and "" both mean the real root; keep no trailing slash so that an
    // absolute path can be appended directly.
    size_t len = strlen(g_rootDir);
    while (len > 0 && g_rootDir[len - 1] == '/') {
        g_rootDir[--len] = '\0';
    }
    g_rootKnown = true;
}

}  // namespace

const char *SysRootDir(void)
{
    if (!g_rootKnown) {
        storeRoot(getenv(SYSROOT_ENV));
    }
    return g_rootDir;
}

void SysRootSet(const char *dir)
{
    storeRoot(dir != NULL ? dir : getenv(SYSROOT_ENV));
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
