#ifndef BASETOOLS_SYSROOT_H
#define BASETOOLS_SYSROOT_H

#include <stddef.h>
#include <string>

// Every absolute path of the controller (/usr/local/etc/..., /root/robot/...)
// is resolved under one root directory: "/" by default, or the value of the
// environment variable ROBOT_ROOT. Tests point it at a temporary folder.
#define SYSROOT_ENV "ROBOT_ROOT"

// The root directory in force, without a trailing slash ("" for "/").
const char *SysRootDir(void);

// Replaces the root directory for the rest of the process (NULL: back to the
// environment variable). A thread resolving a path at the same time sees the
// old root or the new one, whole; the text returned by SysRootDir stays valid.
void SysRootSet(const char *dir);

// Writes absPath resolved under the root into out. A relative path is copied
// unchanged. Returns 0, or -1 when out is too small (out then holds "").
int SysPath(const char *absPath, char *out, size_t outSize);

// The same, as a string.
std::string SysPath(const char *absPath);

// Creates every missing folder of absFolder under the root with 0755 (the
// process's mask applies); true when the folder exists afterwards.
bool SysMakeFolders(const char *absFolder);

#endif
