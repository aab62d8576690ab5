#ifndef CMDIFACE_LUARUNTIME_KXCMDPROGNAME_H
#define CMDIFACE_LUARUNTIME_KXCMDPROGNAME_H

#include <string>

// The folder of the robot programs.
extern const char kLuaProgramFolder[];

// True when name is the program folder followed by a relative path inside it
// (sub-folders allowed): no control character, no empty, "." or ".."
// component, and no symbolic link under the path root that leads out of the
// folder. Names of programs a start or a loader will run pass this first.
bool LuaProgramNameInFolder(const char *name);

// The same test for a file about to be written, whose last component may be
// replaced but is not followed: true when the name is sound and its folder
// lies inside the program folder; folder (with its trailing slash) and leaf
// then hold the two parts.
bool LuaProgramFileInFolder(const char *name, std::string *folder, std::string *leaf);

#endif
