// Checks names of robot programs before they are stored or run.

#include "cmdiface/luaruntime/kxcmdprogname.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "basetools/sysroot.h"

// The closing slash matters: it stops a sibling folder such as "lua2" from matching the prefix.
const char kLuaProgramFolder[] = "/usr/local/etc/controller/lua/";

namespace {

bool componentsAreSound(const char *rest)
{
    if (*rest == '\0') return false;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 names, are not negative and
    // mistaken for control characters.
    for (const unsigned char *c = (const unsigned char *)rest; *c != '\0'; ++c)
        if (*c < 0x20 || *c == 0x7f) return false;
    std::string path(rest);
    size_t start = 0;
    // The <= lets a trailing slash be seen: for "a/" start becomes 2, equal to the size, and the
    // empty last part is refused.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// True when whatever exists of path resolves inside the program folder.
bool resolvesInside(const std::string &path)
{
    char folder[PATH_MAX];
    if (realpath(SysPath(kLuaProgramFolder).c_str(), folder) == nullptr) return true;  // nothing to follow
    std::string probe = SysPath(path.c_str());
    char resolved[PATH_MAX];
    // Drops trailing components until the rest exists, so a file not yet created is judged by its
    // nearest existing parent.
    while (realpath(probe.c_str(), resolved) == nullptr) {
        const size_t slash = probe.rfind('/');
        if (slash == std::string::npos || slash == 0) return false;
        probe.resize(slash);
    }
    const size_t flen = strlen(folder);
    // The character after the prefix must end the path or be a slash, otherwise "lua2" would count
    // as inside "lua".
    return strncmp(resolved, folder, flen) == 0 && (resolved[flen] == '\0' || resolved[flen] == '/');
}

bool soundName(const char *name)
{
    const size_t len = strlen(kLuaProgramFolder);
    return name != nullptr && strncmp(name, kLuaProgramFolder, len) == 0 && componentsAreSound(name + len);
}

}  // namespace

bool LuaProgramNameInFolder(const char *name) { return soundName(name) && resolvesInside(name); }

// Resolves only the parent, so a link at the leaf is not followed. The outputs are written only on
// success.
bool LuaProgramFileInFolder(const char *name, std::string *folder, std::string *leaf)
{
    if (!soundName(name)) return false;
    const char *slash = strrchr(name, '/');
    const std::string parent(name, slash + 1 - name);
    if (!resolvesInside(parent)) return false;
    *folder = parent;
    *leaf = slash + 1;
    return true;
}
