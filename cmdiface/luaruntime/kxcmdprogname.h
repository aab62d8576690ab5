#ifndef CMDIFACE_LUARUNTIME_KXCMDPROGNAME_H
#define CMDIFACE_LUARUNTIME_KXCMDPROGNAME_H

// The folder of the robot programs.
extern const char kLuaProgramFolder[];

// True when name is the program folder followed by a relative path inside it
// (sub-folders allowed): no control character, no empty, "." or ".."
// component, and no symbolic link under the path root that leads out of the
// folder. Names of programs a start or a loader will run pass this first.
bool LuaProgramNameInFolder(const char *name);

#endif
