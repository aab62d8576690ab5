/*
 * Accepts a path name only when it begins with a given folder and the rest names something below
 * it, and returns a pointer to that rest inside the caller's string. checkedLeaf tests the text
 * first and then follows the links on disk; the two public functions differ in the folder and in
 * whether a link in the last component is followed.
 */
#include "basetools/progpath.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "basetools/sysroot.h"

namespace {

// Empty components cover a leading, doubled or trailing slash: "a/b.lua" passes, "a//b" and "a/"
// do not.
bool componentsAreRelative(const char *leaf)
{
    if (*leaf == '\0') return false;
    for (const char *part = leaf;;) {
        const char *end = strchr(part, '/');
        const size_t len = end != nullptr ? (size_t)(end - part) : strlen(part);
        if (len == 0 || (len == 1 && part[0] == '.') || (len == 2 && part[0] == '.' && part[1] == '.')) return false;
        if (end == nullptr) return true;
        part = end + 1;
    }
}

bool hasControlCharacter(const char *text)
{
    // Read as unsigned, so that bytes of 0x80 and above, as in UTF-8 names, do not turn negative
    // and fall below 0x20.
    for (const unsigned char *c = (const unsigned char *)text; *c != '\0'; ++c)
        if (*c < 0x20 || *c == 0x7f) return true;
    return false;
}

// Every link on the way from the folder to the file stays inside the folder;
// withFile: the file itself too.
bool linksStayInside(const char *systemFolder, const char *leaf, bool withFile)
{
    const std::string folder = SysPath(systemFolder);
    char real[PATH_MAX];
    if (realpath(folder.c_str(), real) == nullptr) return true;  // no folder, nothing to follow
    // The closing slash keeps a sibling such as lua2 from matching the folder lua.
    const std::string inside = std::string(real) + "/";
    std::string path = folder;
    for (const char *part = leaf; *part != '\0';) {
        const char *end = strchr(part, '/');
        const size_t len = end != nullptr ? (size_t)(end - part) : strlen(part);
        path.append(part, len);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return true;  // the rest does not exist yet
        if (S_ISLNK(st.st_mode) && (end != nullptr || withFile)) {
            char target[PATH_MAX];
            // A link whose target cannot be resolved is refused.
            if (realpath(path.c_str(), target) == nullptr) return false;
            if (strncmp(target, inside.c_str(), inside.size()) != 0) return false;
        }
        if (end == nullptr) break;
        path += '/';
        part = end + 1;
    }
    return true;
}

const char *checkedLeaf(const char *name, const char *folder, bool withFile)
{
    const size_t len = strlen(folder);
    if (strncmp(name, folder, len) != 0) return nullptr;
    const char *leaf = name + len;
    if (hasControlCharacter(leaf) || !componentsAreRelative(leaf) || !linksStayInside(folder, leaf, withFile))
        return nullptr;
    return leaf;
}

}  // namespace

const char *FolderPathLeaf(const char *name, const char *folder) { return checkedLeaf(name, folder, false); }

const char *ProgramPathLeaf(const char *name) { return checkedLeaf(name, PROGRAM_FOLDER, true); }
